# SPDX-License-Identifier: MIT
# start_xvfb: starts Xvfb on a display number no other X server on this
# machine holds, exports DISPLAY and sets xvfb_pid; its log goes to
# $work/xvfb.log. Sourced by the end-to-end scripts after wait_for.sh; needs
# their fail().
#
# A free-looking number is only a guess: another test may start its server
# on it between the look and the start. Of two servers, the one that did not
# get the lock file ends at once, but until then a client can reach the other
# one (through the socket file, from any network namespace), and the test
# would show its window on a server that goes when the other test ends. So
# the server counts as started only once the lock file names it; else the
# next number is tried.
start_xvfb() {
    local n
    for n in $(seq $((100 + $$ % 400)) 600); do
        [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
        # -noreset: a server that resets when its first client leaves refuses the next one for a moment.
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        export DISPLAY=":$n"
        wait_for 30 xvfb_settled "$n" || fail "Xvfb did not start within 30 s: $(tail -n 3 "$work/xvfb.log")"
        xvfb_serves "$n" && return 0
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
        grep -q "already active" "$work/xvfb.log" || fail "Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
    done
    fail "no free X display number"
}

# xvfb_settled N: the server started last has ended, or serves display N.
xvfb_settled() {
    ! kill -0 "$xvfb_pid" 2>/dev/null || xvfb_serves "$1"
}

# xvfb_serves N: the server started last holds display N and answers.
xvfb_serves() {
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    [[ "$(tr -d ' \n' <"/tmp/.X$1-lock" 2>/dev/null)" == "$xvfb_pid" ]] || return 1
    xdpyinfo >/dev/null 2>&1
}
