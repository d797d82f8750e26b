#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How long after a device's reply leaves the simulator its line is on the
# tool's stdout: with --stream, and in a plain run, which prints at the end
# of the search. Runs inside the network lab, so the broadcast never leaves
# this machine. Needs root.
#
#   bench/streamlatency.sh BUILD_DIR [RUNS] [DELAY_MS]
#
# One simulated device in LAN1 answers DELAY_MS (default 1500) after the
# request, past the tool's 1 s pause: a plain run then prints about 1000 ms
# after the reply, when a second has passed without another. With DELAY_MS 0
# the reply comes during the pause and a plain run prints about 2000 ms after
# it; a streamed line comes at once either way, as replies are stored as they
# are read, during the pause too.
#
# The simulator writes "answered ..." to stderr right after its send, and the
# tool writes the device's line right after storing the reply; both go
# through a pipe into the same bash read loop, which stamps each line with
# $EPOCHREALTIME. The loop's own cost is in both stamps alike.
set -euo pipefail
build=$(cd "${1:?usage: streamlatency.sh BUILD_DIR [RUNS] [DELAY_MS]}" && pwd)
runs=${2:-10}
delay=${3:-1500}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"
export LC_ALL=C  # $EPOCHREALTIME with a decimal point

if [[ "${STREAMLATENCY_INSIDE:-}" != 1 ]]; then
    # The lab's own simulator listens on a port no request goes to: the one
    # measured here is started below, its stderr on a pipe rather than in
    # the lab's log file.
    exec env STREAMLATENCY_INSIDE=1 "$lab" --sim "$build/tools/lumivex-sim" \
        --lan1 '--port 10009 --quiet --device Idle,10.77.1.9' -- "$0" "$build" "$runs" "$delay"
fi

work=$(mktemp -d)
sim_pid=""
finish() {
    [[ -n "$sim_pid" ]] && kill -TERM "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

stamp() {
    local line
    while IFS= read -r line; do
        printf '%s %s\n' "$EPOCHREALTIME" "$line"
    done
}

ip netns exec "$LAB_LAN1_NS" "$build/tools/lumivex-sim" --device Bench-AP,10.77.1.50 --delay "$delay" \
    >"$work/sim.out" 2> >(stamp >"$work/answered") </dev/null &
sim_pid=$!
for _ in $(seq 200); do grep -q '^ready ' "$work/sim.out" && break; sleep 0.05; done
grep -q '^ready ' "$work/sim.out" || { echo "streamlatency.sh: the simulator did not start" >&2; exit 1; }

answers() { grep -c ' answered ' "$work/answered" || true; }

# One search; prints "REPLY_TO_LINE_MS REPLY_TO_END_MS".
measure() {
    local before answered printed ended
    before=$(answers)
    "$build/tools/lumivex-discover" "$@" | stamp >"$work/out"
    ended=$EPOCHREALTIME
    for _ in $(seq 100); do (($(answers) > before)) && break; sleep 0.01; done
    answered=$(grep ' answered ' "$work/answered" | sed -n "$((before + 1))p" | cut -d' ' -f1)
    read -r printed line <"$work/out" || true  # nothing printed: said below
    if [[ -z "$answered" || "$line" != "Bench-AP 10.77.1.50" ]]; then
        echo "streamlatency.sh: no reply or no device line ('$line')" >&2
        exit 1
    fi
    awk -v a="$answered" -v p="$printed" -v e="$ended" 'BEGIN { printf "%.3f %.3f\n", (p - a) * 1000, (e - a) * 1000 }'
}

nth_column() { cut -d' ' -f"$1" "$2" | sort -n; }
median() { awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
maximum() { tail -n 1; }

summary() {  # summary LABEL FILE
    printf '%-9s reply to line: median %8s ms, max %8s ms;  reply to exit: median %9s ms\n' "$1" \
        "$(nth_column 1 "$2" | median)" "$(nth_column 1 "$2" | maximum)" "$(nth_column 2 "$2" | median)"
}

: >"$work/stream"
: >"$work/plain"
for _ in $(seq "$runs"); do
    measure --stream >>"$work/stream"
    measure >>"$work/plain"
done
echo "one device answering ${delay} ms after the request, $runs runs"
summary "--stream" "$work/stream"
summary "plain" "$work/plain"
