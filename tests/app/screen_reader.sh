#!/usr/bin/env bash
# What a screen reader is offered of the main window, read through the AT-SPI accessibility bus
# with pyatspi (screen_reader.py), as Orca reads a Qt program: on a private Xvfb server, in a
# private D-Bus session with its own accessibility bus.
#   screen_reader.sh BRIVANE [CLIENT]
# CLIENT is the pyatspi script that works the window (screen_reader.py by default;
# screen_reader_long.py for a long section).
# Exits 77 (skipped) when a package it needs is missing, except under CI=true, where that fails.
set -euo pipefail
brivane=$1
here=$(cd "$(dirname "$0")" && pwd)
client=${2:-$here/screen_reader.py}

# Debian's interpreter: python3-pyatspi is installed for it, and another python3 earlier on PATH
# cannot import it.
python=/usr/bin/python3
source "$here/accessibility-bus.sh"
launcher=$(atspi_bus_launcher)
missing=()
command -v Xvfb >/dev/null || missing+=("Xvfb (xvfb)")
command -v xdotool >/dev/null || missing+=("xdotool")
command -v dbus-run-session >/dev/null || missing+=("dbus-run-session (dbus-daemon)")
[[ -n $launcher ]] || missing+=("at-spi-bus-launcher (at-spi2-core)")
"$python" -c 'import pyatspi' 2>/dev/null || missing+=("pyatspi for $python (python3-pyatspi)")
require_tools "${missing[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/brivane-screenreader.XXXXXX")
xvfb_pid="" session_pid=""
cleanup() {
    local status=$?
    set +e
    # The client ends the programs it started; the session bus ends with the client.
    if [[ -n $session_pid ]]; then
        [[ -s $work/client.pid ]] && kill "$(cat "$work/client.pid")" 2>/dev/null
        wait "$session_pid" 2>/dev/null
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

source "$here/xvfb.sh"
start_xvfb "$work" || exit 1

# Private runtime, configuration and data folders: the accessibility bus puts its socket in the
# runtime folder, brivane its settings in the configuration folder; GSettings stays in memory.
mkdir -p "$work/config" "$work/data" "$work/cache"
export DISPLAY=:$display QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work \
    XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY

dbus-run-session -- bash -c 'echo $$ >"$1/client.pid"; exec "${@:2}"' _ "$work" \
    "$python" -u "$client" --launcher "$launcher" --log "$work/brivane.log" \
    "$brivane" &
session_pid=$!
status=0
wait "$session_pid" || status=$?
session_pid=""
exit "$status"
