#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lumivex-exporter beside node_exporter, on 127.0.0.1: for 20, 1000 and 5000
# simulated devices, the time of a scrape (median of SCRAPES), its series and
# cost per series, the exporter's resident memory (after the scrapes, and its
# peak) and its CPU per search; then the same scrape measures on Debian's
# prometheus-node-exporter (default collectors) as the yardstick.
#
#   bench/exporter_bench.sh BUILD_DIR [SCRAPES]
# Needs curl and prometheus-node-exporter (scripts/install-packages.sh bench).
set -euo pipefail
build=$(cd "${1:?usage: exporter_bench.sh BUILD_DIR [SCRAPES]}" && pwd)
scrapes=${2:-30}
exporter="$build/exporter/lumivex-exporter"
sim="$build/tools/lumivex-sim"
node_exporter=$(command -v prometheus-node-exporter || true)
work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# scrape_stats URL: "MEDIAN_MS SERIES BYTES" over $scrapes scrapes, one at a time.
scrape_stats() {
    local url=$1 i
    for ((i = 0; i < scrapes; ++i)); do
        curl -s -o /dev/null -w '%{time_total}\n' "$url"
    done | sort -n | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] * 1000 }'
    curl -s "$url" >"$work/scrape.txt"
    printf ' %s %s\n' "$(grep -vc '^#' "$work/scrape.txt")" "$(wc -c <"$work/scrape.txt")"
}

cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

metric() {
    curl -s "$1" | sed -nE "s/^$2 ([0-9.e+]+)$/\1/p"
}

printf '%-22s %10s %8s %10s %12s %10s %10s %14s\n' program scrape_ms series bytes us_per_series rss_kb peak_kb cpu_ms_search
for devices in 20 1000 5000; do
    "$sim" --listen 127.0.0.1 --port 0 --devices "$devices" --quiet >"$work/sim.out" 2>/dev/null &
    sim_pid=$!
    pids+=("$sim_pid")
    for _ in $(seq 100); do grep -q '^ready ' "$work/sim.out" && break; sleep 0.05; done
    sim_port=$(sed -nE 's/^ready .*:([0-9]+)$/\1/p' "$work/sim.out")
    port=$(free_port)
    "$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 --web.listen-address "127.0.0.1:$port" 2>/dev/null &
    exporter_pid=$!
    pids+=("$exporter_pid")
    url="http://127.0.0.1:$port/metrics"
    until [[ "$(metric "$url" lumivex_searches_total)" == 1 ]]; do sleep 0.2; done
    searches_before=$(metric "$url" lumivex_searches_total)
    read -r median series bytes < <(scrape_stats "$url")
    # CPU per search: over three more searches, less what the scrapes took
    # (measured apart: the scrapes above, then none during these searches).
    ticks_mid=$(cpu_ticks "$exporter_pid")
    until (($(metric "$url" lumivex_searches_total | cut -d. -f1) >= ${searches_before%.*} + 3)); do sleep 0.5; done
    ticks_after=$(cpu_ticks "$exporter_pid")
    searches_after=$(metric "$url" lumivex_searches_total)
    hz=$(getconf CLK_TCK)
    cpu_ms=$(awk -v t="$((ticks_after - ticks_mid))" -v n="$(awk -v a="$searches_after" -v b="$searches_before" 'BEGIN { print a - b }')" -v hz="$hz" \
        'BEGIN { printf "%.1f", t * 1000 / hz / n }')
    rss=$(sed -nE 's/^VmRSS:\s+([0-9]+) kB/\1/p' "/proc/$exporter_pid/status")
    peak=$(sed -nE 's/^VmHWM:\s+([0-9]+) kB/\1/p' "/proc/$exporter_pid/status")
    per_series=$(awk -v m="$median" -v s="$series" 'BEGIN { printf "%.2f", m * 1000 / s }')
    printf '%-22s %10s %8s %10s %12s %10s %10s %14s\n' "lumivex ($devices)" "$median" "$series" "$bytes" "$per_series" "$rss" "$peak" "$cpu_ms"
    kill -TERM "$exporter_pid" "$sim_pid"
    wait "$exporter_pid" "$sim_pid" 2>/dev/null || true
done

if [[ -n "$node_exporter" ]]; then
    port=$(free_port)
    "$node_exporter" --web.listen-address="127.0.0.1:$port" >/dev/null 2>&1 &
    node_pid=$!
    pids+=("$node_pid")
    until curl -s -o /dev/null "http://127.0.0.1:$port/metrics"; do sleep 0.2; done
    read -r median series bytes < <(scrape_stats "http://127.0.0.1:$port/metrics")
    per_series=$(awk -v m="$median" -v s="$series" 'BEGIN { printf "%.2f", m * 1000 / s }')
    rss=$(sed -nE 's/^VmRSS:\s+([0-9]+) kB/\1/p' "/proc/$node_pid/status")
    peak=$(sed -nE 's/^VmHWM:\s+([0-9]+) kB/\1/p' "/proc/$node_pid/status")
    printf '%-22s %10s %8s %10s %12s %10s %10s %14s\n' "node_exporter" "$median" "$series" "$bytes" "$per_series" "$rss" "$peak" "-"
else
    echo "no prometheus-node-exporter: the yardstick is missing (scripts/install-packages.sh bench)"
fi
