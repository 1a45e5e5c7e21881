#!/usr/bin/env bash
# The main window's caption as the X11 window system receives it (_NET_WM_NAME), read back with
# xdotool on a private Xvfb server: exactly the designed caption, with nothing appended by Qt.
#   window_caption.sh BRIVANE
set -euo pipefail
brivane=$1
expected='Questionnaire • Quillmere (23 June 2022)'

work=$(mktemp -d "${TMPDIR:-/tmp}/brivane-caption.XXXXXX")
xvfb_pid="" app_pid=""
cleanup() {
    local status=$?
    set +e
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$(dirname "$0")/xvfb.sh"
start_xvfb "$work" || exit 1

export DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work LC_ALL=C.UTF-8
mkdir -p "$work/config"
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data "$brivane" >"$work/brivane.log" 2>&1 &
app_pid=$!
# --sync waits until the window is mapped.
window=$(timeout 60 xdotool search --sync --onlyvisible --name 'Questionnaire' | head -n 1) || {
    echo "the window did not appear:"; cat "$work/brivane.log"; exit 1; }
caption=$(xdotool getwindowname "$window")
if [[ $caption != "$expected" ]]; then
    echo "the window system shows the caption \"$caption\", not \"$expected\""
    exit 1
fi
echo "caption: $caption"
