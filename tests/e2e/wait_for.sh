# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# How the shell tests wait for something to happen: by polling for the event
# that proves it, never by sleeping for a guessed time. Sourced by
# tests/support/checks.sh and tests/e2e/e2e.sh, and by the scripts that
# source neither (lab.sh, command_line_test.sh).
#
#   wait_until SECONDS WHAT COMMAND...
#       polls COMMAND (its output dropped) until it succeeds. When SECONDS
#       pass first, the test fails: "gave up after SECONDS s waiting for
#       WHAT" goes to the script's fail function when it has one (the
#       end-to-end scripts' one shows their logs), else to stderr after
#       "FAIL: ", and the script exits 1. Call it from the script's own shell,
#       not from a subshell ($(...), a pipe), whose exit would not end the test.
#   wait_for SECONDS COMMAND...
#       the same poll, for a caller that goes on either way and checks the
#       answer itself (has a program ended, which of two things came first):
#       false when SECONDS pass first.

wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

wait_until() {
    local seconds="$1" what="$2"
    shift 2
    wait_for "$seconds" "$@" && return 0
    local message="gave up after $seconds s waiting for $what"
    if declare -F fail >/dev/null; then
        fail "$message"
    else
        echo "FAIL: $message" >&2
    fi
    exit 1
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
