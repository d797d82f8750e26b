# SPDX-License-Identifier: MIT
# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; false when
# SECONDS pass first. Sourced by the end-to-end scripts.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# ended_with_zero PID_VARIABLE: waits up to 10 s for the program whose id the
# named variable holds, a child of this shell, to end; then reaps it and
# empties the variable, so that no clean-up signals a reused id. Leaves its
# exit status in ended_status, empty when it still runs. True when that is 0.
ended_with_zero() {
    local -n ended_pid="$1"
    ended_status=""
    wait_for 10 sh -c "! kill -0 $ended_pid" || return 1
    wait "$ended_pid"
    ended_status=$?
    ended_pid=""
    ((ended_status == 0))
}
