# Sourced by the tests that run the program on a private X server.
# start_xvfb WORKDIR: starts Xvfb on a free display and sets xvfb_pid and display once a client
# can connect to it. When no client can (a stale socket of a server gone, or another server
# starting at the same moment), it tries again on a display picked at random above 100.
start_xvfb() {
    local work=$1 attempt chosen=()
    for attempt in 1 2 3; do
        [[ $attempt -gt 1 ]] && chosen=(":$((100 + RANDOM % 800))")
        rm -f "$work/xvfb.display"
        mkfifo "$work/xvfb.display"
        # Xvfb picks a free display and writes its number once it accepts clients.
        Xvfb "${chosen[@]}" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/xvfb.display" \
            2>"$work/xvfb.log" &
        xvfb_pid=$!
        display=""
        read -r -t 30 display <"$work/xvfb.display" || true
        if [[ -n $display ]] && DISPLAY=:$display xdotool getdisplaygeometry >/dev/null 2>&1; then
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    echo "Xvfb did not start:"
    cat "$work/xvfb.log"
    return 1
}
