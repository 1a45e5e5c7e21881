#!/usr/bin/env bash
# What Orca, the desktop's screen reader, says while a reader works the main window with the
# keyboard. Orca speaks through speech-dispatcher, whose only output module is a script of ours
# that appends every phrase to a file; the steps below press keys with xdotool and read back what
# was spoken since. Everything runs in a private D-Bus session with its own accessibility bus, on a
# private Xvfb display, with private home and configuration folders.
#   orca_speech.sh BRIVANE
# Exits 77 (skipped) when a package it needs is missing, except under CI=true, where that fails.
# ORCA_SPEECH_KEEP=1 keeps the work folder (Orca's debug log, speech-dispatcher's log) for study.
set -euo pipefail

if [[ ${1:-} == --in-session ]]; then
    in_session=1
    work=$2 brivane=$3
else
    in_session=""
    brivane=$1
fi
here=$(cd "$(dirname "$0")" && pwd)

STEP_SECONDS=10  # how long one key's speech may take to arrive
START_SECONDS=40 # Orca, or the window, coming up

# --- inside the private D-Bus session: the programs and the steps --------------------------------
if [[ -n $in_session ]]; then
    spoken=$work/spoken.txt
    pids=()
    launcher_group=""
    # end TARGET...: asks each process (or "-GROUP") to end, and kills what is left after a while:
    # Orca may take long to shut down once its bus is going.
    end() {
        local target deadline=$((SECONDS + 5))
        kill "$@" 2>/dev/null
        for target in "$@"; do
            while kill -0 "$target" 2>/dev/null && ((SECONDS < deadline)); do
                sleep 0.1
            done
            kill -KILL "$target" 2>/dev/null
        done
        { wait "$@"; } 2>/dev/null
    }
    end_programs() {
        set +e
        end "${pids[@]}"
        # The bus launcher, the bus daemon and the registry it started share its process group.
        [[ -n $launcher_group ]] && end -- "-$launcher_group"
        wait 2>/dev/null
    }
    trap end_programs EXIT

    failures=0
    mark=0
    # Normalised speech: lower case, words and numbers only, one space between them.
    words() { tr '[:upper:]' '[:lower:]' | tr -c '[:alnum:]' ' ' | tr -s ' '; }
    since_mark() { tail -c "+$((mark + 1))" "$spoken" 2>/dev/null || true; }
    # Everything spoken from now on counts for the next expectation.
    next_step() { mark=$(stat -c %s "$spoken" 2>/dev/null || echo 0); }
    # True when every phrase was spoken since the mark, in this order.
    heard_in_order() {
        local heard rest phrase
        heard=" $(since_mark | words) "
        rest=$heard
        for phrase in "$@"; do
            phrase=" $(printf '%s' "$phrase" | words) "
            phrase=${phrase//  / }
            [[ $rest == *"$phrase"* ]] || return 1
            rest=" ${rest#*"$phrase"}"
        done
    }
    # expect TITLE PHRASE...: waits until the phrases were spoken in order since the last step.
    expect() {
        local title=$1
        shift
        local deadline=$((SECONDS + STEP_SECONDS))
        until heard_in_order "$@"; do
            if ((SECONDS >= deadline)); then
                echo "FAIL $title: expected to hear, in this order: $(printf '"%s" ' "$@")"
                echo "     heard: \"$(since_mark | tr '\n' ' ' | tr -s ' ')\""
                failures=$((failures + 1))
                return 0
            fi
            sleep 0.1
        done
        echo "PASS $title: \"$(since_mark | tr '\n' ' ' | tr -s ' ' | cut -c1-300)\""
    }
    # refuse TITLE PHRASE: fails when the phrase was spoken since the last step. Runs after an
    # expect of the same step, so the speech it looks at is complete.
    refuse() {
        if heard_in_order "$2"; then
            echo "FAIL $1: \"$2\" was spoken; heard: \"$(since_mark | tr '\n' ' ' | cut -c1-600)\""
            failures=$((failures + 1))
        else
            echo "PASS $1"
        fi
    }
    press() {
        next_step
        xdotool key --clearmodifiers "$@"
    }
    type_text() {
        next_step
        xdotool type --delay 30 "$1"
    }

    # focus_window_other_than WINDOW...: waits until brivane shows one window that is none of
    # these, and gives it the input focus as a window manager would (Xvfb has none); without
    # WINDOW, until it shows its main window alone, and focuses that.
    focus_window_other_than() {
        local deadline=$((SECONDS + STEP_SECONDS)) shown id
        shown_window=""
        while ((SECONDS < deadline)); do
            shown=$(xdotool search --onlyvisible --pid "$brivane_pid" 2>/dev/null || true)
            if (($# == 0)); then
                [[ $shown == "$window" ]] && shown_window=$window
            else
                for id in $shown; do
                    [[ " $* " == *" $id "* ]] || shown_window=$id
                done
            fi
            [[ -n $shown_window ]] && break
            sleep 0.1
        done
        if [[ -z $shown_window ]]; then
            echo "FAIL no such window of brivane appeared; its windows: $shown"
            failures=$((failures + 1))
            return 0
        fi
        # Qt gives a dialog the focus itself; a focus given while it does so would come early.
        deadline=$((SECONDS + 2))
        while [[ $(xdotool getwindowfocus 2>/dev/null) != "$shown_window" ]] &&
            ((SECONDS < deadline)); do
            sleep 0.1
        done
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$shown_window" ]] ||
            xdotool windowfocus --sync "$shown_window"
    }

    # The accessibility bus, marked as having a screen reader so that Qt offers its tree.
    setsid "$launcher" --launch-immediately --screen-reader=1 >"$work/launcher.log" 2>&1 &
    launcher_group=$!
    speech-dispatcher --run-single --config-dir "$work/speechd" --timeout 0 \
        >"$work/speechd.out" 2>&1 &
    pids+=($!)
    orca --user-prefs "$work/orca" --debug-file="$work/orca-debug.out" >"$work/orca.out" 2>&1 &
    pids+=($!)
    next_step
    expect "Orca starts and speaks through the capture module" "screen reader on"
    if ((failures > 0)); then
        echo "--- Orca's output"
        tail -n 20 "$work/orca.out"
        echo "--- speech-dispatcher's log"
        tail -n 20 "$work/speech-dispatcher.log" 2>/dev/null
        exit 1
    fi

    next_step
    "$brivane" >"$work/brivane.log" 2>&1 &
    brivane_pid=$!
    pids=("$brivane_pid" "${pids[@]}")
    # A window manager would give the new window the input focus; Xvfb has none.
    window=$(timeout "$START_SECONDS" xdotool search --sync --onlyvisible --pid "$brivane_pid" |
        head -n 1)
    if [[ -z $window ]]; then
        echo "FAIL brivane showed no window; its output:"
        cat "$work/brivane.log"
        exit 1
    fi
    xdotool windowfocus --sync "$window"
    STEP_SECONDS=$START_SECONDS expect "the window's caption, then the focused button" \
        "Questionnaire" "Quillmere 23 June 2022" "Load Questions push button"

    press ctrl+o
    focus_window_other_than "$window"
    expect "Ctrl+O: the Open dialog" "Open Questions dialog" "Questions from"
    # A server's address where nothing listens: the window reads from it, fails, and says why
    # on its status line.
    type_text "http://127.0.0.1:9/fhir/Questionnaire/missing"
    press Return
    focus_window_other_than
    STEP_SECONDS=$START_SECONDS expect "a failed Open: the status line's message" \
        "notification Could not read the questionnaire" "127 0 0 1" "refused the connection"
    expect "the dialog closed: back on the button" "Load Questions push button"

    press F5
    expect "F5 before anything is loaded: the status line's message" \
        "notification Nothing to reload the questions are compiled in"

    press space
    expect "Load Questions: the first question's header, its question and its state" \
        "Question 1 10" "What was the duration of the attack" "expanded"
    refuse "Load Questions: not the other questions of the section" \
        "What was the level of motor control"

    press Tab
    expect "Tab: the answers, named by their question, and the focused answer" \
        "What was the duration of the attack" "list with 4 items" "30 sec" "1 of 4"

    press Right
    expect "Right: the next answer and its place" "1 5 min" "2 of 4"

    press space
    expect "Space on an answer: chosen, and its comment" "selected" \
        "If measured epileptic seizure more likely than syncope"

    press shift+Tab
    expect "Shift+Tab: the previous answer" "30 sec" "1 of 4"
    press shift+Tab
    expect "Shift+Tab on the first answer: back on the header" "Question 1 10" "expanded"
    press space
    expect "Space on the header folds the question" "collapsed"
    press space
    expect "Space on the header unfolds it again" "expanded"

    press ctrl+f
    type_text "attack"
    press Return
    expect "Enter in the find field: where the reader is among the matches" "2 of 6"
    press F3
    expect "F3: the next match" "3 of 6"
    press Escape

    kill "$brivane_pid" 2>/dev/null || true
    if ((failures > 0)); then
        echo "--- everything spoken"
        cat "$spoken"
        echo "--- brivane's output"
        tail -n 30 "$work/brivane.log"
        exit 1
    fi
    exit 0
fi

# --- outside: the tools, the configuration, the display and the session --------------------------
source "$here/accessibility-bus.sh"
launcher=$(atspi_bus_launcher)
generic_module=""
for candidate in /usr/lib/speech-dispatcher-modules/sd_generic \
    /usr/lib/*/speech-dispatcher-modules/sd_generic; do
    [[ -x $candidate ]] && { generic_module=$candidate; break; }
done
missing=()
command -v Xvfb >/dev/null || missing+=("Xvfb (xvfb)")
command -v xdotool >/dev/null || missing+=("xdotool")
command -v dbus-run-session >/dev/null || missing+=("dbus-run-session (dbus-daemon)")
[[ -n $launcher ]] || missing+=("at-spi-bus-launcher (at-spi2-core)")
command -v orca >/dev/null || missing+=("orca")
command -v speech-dispatcher >/dev/null || missing+=("speech-dispatcher")
[[ -n $generic_module ]] || missing+=("sd_generic (speech-dispatcher)")
require_tools "${missing[@]}"
export launcher

work=$(mktemp -d "${TMPDIR:-/tmp}/brivane-orca.XXXXXX")
xvfb_pid="" session_pid=""
cleanup() {
    local status=$?
    set +e
    if [[ -n $session_pid ]]; then
        kill "$session_pid" 2>/dev/null
        wait "$session_pid" 2>/dev/null
    fi
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    if [[ -n ${ORCA_SPEECH_KEEP:-} ]]; then
        echo "kept: $work"
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT

# speech-dispatcher: one output module, sd_generic running our capture script for each phrase.
# Audio goes to ALSA's null device: sd_generic opens an audio device even though the script plays
# nothing. No symbol dictionary: what is captured is Orca's words, not their spelled-out
# punctuation.
mkdir -p "$work/speechd/modules" "$work/orca" "$work/home" "$work/config" "$work/data" \
    "$work/cache" "$work/run"
chmod 700 "$work/run"
cat >"$work/capture" <<'EOF'
#!/bin/sh
# capture FILE TEXT: one spoken phrase, appended to FILE.
printf '%s\n' "$2" >>"$1"
EOF
chmod +x "$work/capture"
cat >"$work/speechd/speechd.conf" <<EOF
LogLevel 3
LogDir "$work"
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "capture" "$generic_module" "capture.conf"
DefaultModule capture
DefaultLanguage "en"
EOF
cat >"$work/speechd/modules/capture.conf" <<EOF
GenericExecuteSynth "'$work/capture' '$work/spoken.txt' \\'\$DATA\\'"
GenericMaxChunkLength 100000
AddVoice "en" "MALE1" "capture"
GenericLanguage "en" "en" "utf-8"
EOF
# Orca: speech through speech-dispatcher, no braille, no sounds, no echo of the keys pressed.
cat >"$work/orca/user-settings.conf" <<'EOF'
{
  "general": {
    "speechServerFactory": "speechdispatcherfactory",
    "enableSpeech": true,
    "enableKeyEcho": false,
    "enableEchoByCharacter": false,
    "enableEchoByWord": false,
    "enableBraille": false,
    "enableSound": false,
    "enableTutorialMessages": false,
    "firstStart": false,
    "startingProfile": ["Default", "default"],
    "activeProfile": ["Default", "default"]
  },
  "profiles": {
    "default": {"profile": ["Default", "default"]}
  },
  "pronunciations": {},
  "keybindings": {}
}
EOF

source "$here/xvfb.sh"
start_xvfb "$work" || exit 1

export DISPLAY=:$display QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 HOME=$work/home \
    XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data \
    XDG_CACHE_HOME=$work/cache GSETTINGS_BACKEND=memory
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY

dbus-run-session -- bash "$0" --in-session "$work" "$brivane" &
session_pid=$!
status=0
wait "$session_pid" || status=$?
session_pid=""
exit "$status"
