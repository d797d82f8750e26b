# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the shell tests of the tools share. Sourced; the sourcing script sets
# failures=0 and ends with it. Brings wait_until and wait_for (wait_for.sh).

# The shell's own tools (sort and comm, character ranges, $'\u...') work
# alike whatever the caller's locale, none included.
export LC_ALL=C.UTF-8
unset LANGUAGE

# check NAME EXPECTED ACTUAL: "ok: NAME", or "FAIL: NAME" with the difference
# (its first check_diff_lines lines when that is set) and one more failure.
check() {
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1"
        if [[ -n "${check_diff_lines:-}" ]]; then
            diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -n "$check_diff_lines"
        else
            diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
        fi
        failures=$((failures + 1))
    fi
}

# no_time: stdin to stdout with the times that vary from run to run: the
# time of answer as N (in JSON objects and at the end of CSV rows), and an
# event's RFC 3339 time as T.
no_time() {
    sed -E 's/"answeredMs": [0-9]+/"answeredMs": N/; s/,[0-9]+\r$/,N\r/; s/"time": "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"/"time": "T"/'
}

# scratch_area: a scratch folder in $work and a list $pids of background
# processes, ended (SIGTERM, then waited for) and removed when the script
# exits.
scratch_area() {
    work="$(mktemp -d)"
    pids=()
    trap end_scratch_area EXIT
}
end_scratch_area() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}

# wait_ready FILE WHAT: until FILE, the standard output of a lumivex-sim
# called WHAT, holds its ready line (wait_until: 10 s, else the test fails);
# then its port is in $ready_port.
wait_ready() {
    wait_until 10 "$2 to print its ready line" grep -q '^ready ' "$1"
    ready_port="$(sed -nE 's/^ready .*:([0-9]+)$/\1/p' "$1")"
}

# free_port: a TCP port of 127.0.0.1 that nothing listens on just now.
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../e2e/wait_for.sh"
