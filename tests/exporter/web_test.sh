#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The exporter's web side through the real program, on 127.0.0.1 and ::1 (or
# in a private network namespace): where it listens (IPv6, repeated, the
# dual-stack default).
#   web_test.sh EXPORTER SIM
# Exits 77 (skipped) without python3 or curl.
set -uo pipefail
exporter="$1"
sim="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
for tool in python3 curl; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done

# In a private network namespace (its own lo): the default address, every
# IPv4 and IPv6 address, answers on both 127.0.0.1 and ::1.
if [[ "${3:-}" == inside-namespace ]]; then
    ip link set lo up || exit 77
    work="$4"
    "$sim" --listen 127.0.0.1 --port 0 --devices 2 --quiet >"$work/ns-sim.out" 2>/dev/null &
    sim_pid=$!
    wait_ready "$work/ns-sim.out" "the namespace's simulator"
    "$exporter" --host 127.0.0.1 --port "$ready_port" --web.listen-address :19410 2>"$work/ns-exporter.log" &
    exporter_pid=$!
    wait_until 10 "the exporter to listen" curl -s -o /dev/null http://127.0.0.1:19410/
    for url in http://127.0.0.1:19410/metrics 'http://[::1]:19410/metrics'; do
        curl -s --max-time 5 -o /dev/null -w "$url %{http_code}\n" "$url"
    done >"$work/dual.txt"
    kill -TERM "$exporter_pid" "$sim_pid"
    wait "$exporter_pid" "$sim_pid"
    exit 0
fi

failures=0
scratch_area  # $work, and $pids ended on exit

"$sim" --listen 127.0.0.1 --port 0 --devices 3 --quiet >"$work/sim.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"
sim_port="$ready_port"

# start_exporter LOG ARGS...: an exporter toward the simulator, its pid in
# $exporter_pid, its standard error in LOG.
start_exporter() {
    local log="$1"
    shift
    "$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 "$@" 2>"$log" &
    exporter_pid=$!
    pids+=("$exporter_pid")
}
# status URL [CURL_ARGS...]: the HTTP status of a GET, 000 when none came.
status() {
    local url="$1"
    shift
    curl -s --max-time 5 -o /dev/null -w '%{http_code}' "$@" "$url"
}

# listen: IPv6 and IPv4 addresses at once, repeated.
port4="$(free_port)"
port6="$(free_port)"
start_exporter "$work/listen.log" --web.listen-address "127.0.0.1:$port4" --web.listen-address "[::1]:$port6"
wait_until 10 "the exporter to listen on ::1" curl -s -o /dev/null "http://[::1]:$port6/"
check "[::1]:PORT serves the metrics" 200 "$(status "http://[::1]:$port6/metrics")"
check "127.0.0.1:PORT beside it too" 200 "$(status "http://127.0.0.1:$port4/metrics")"
check "[::1]:PORT is IPv6 only" 000 "$(status "http://127.0.0.1:$port6/metrics")"
check "it names both" "lumivex-exporter: listening on 127.0.0.1:$port4, [::1]:$port6, metrics at /metrics, searching every 5 s" \
    "$(head -n 1 "$work/listen.log")"
kill -TERM "$exporter_pid"
wait "$exporter_pid"
check "SIGTERM ends it with 0" 0 "$?"

if unshare --net true 2>/dev/null; then
    unshare --net "$0" "$exporter" "$sim" inside-namespace "$work"
    check "the default listens on IPv4 and IPv6" "http://127.0.0.1:19410/metrics 200
http://[::1]:19410/metrics 200" "$(cat "$work/dual.txt" 2>/dev/null)"
else
    echo "skipped: the dual-stack default needs a private network namespace (root)"
fi

[[ $failures -eq 0 ]]
