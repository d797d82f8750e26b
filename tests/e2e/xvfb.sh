# SPDX-License-Identifier: MIT
# start_xvfb: starts Xvfb on a display number no other X server on this
# machine holds, exports DISPLAY and sets xvfb_pid; its log goes to
# $work/xvfb.log. Sourced by the end-to-end scripts after wait_for.sh; needs
# their fail().
start_xvfb() {
    local display="" n
    for n in $(seq $((100 + $$ % 400)) 600); do
        if [[ ! -e "/tmp/.X$n-lock" && ! -e "/tmp/.X11-unix/X$n" ]]; then display=":$n"; break; fi
    done
    [[ -n "$display" ]] || fail "no free X display number"
    # -noreset: a server that resets when its first client leaves refuses the next one for a moment.
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY="$display"
    wait_for 20 xdpyinfo || fail "Xvfb did not start"
}
