#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lumivex-exporter beside node_exporter: for 20, 1000 and 5000 simulated
# devices on 127.0.0.1, and (as root) 65,536 devices in a lab of network
# namespaces, the time of a scrape (median of SCRAPES), its series and cost
# per series, the exporter's resident memory between scrapes (VmRSS before
# them), the peak of the scrapes (VmHWM, reset just before them), the peak of
# its life and its CPU per search; then the same scrape measures on Debian's
# prometheus-node-exporter (default collectors) as the yardstick, and each
# size's cost per series as a share of node_exporter's.
#
# 65,536 devices are more than one simulator answers (60,000), so two answer
# behind a bridge: the exporter in a namespace of its own broadcasts into
# it, one simulator generates 60,000 devices and the other lists 5,536 more.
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
namespaces=()
cleanup() {
    local pid ns
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Commands that reach the exporter run under $via (empty, or
# "ip netns exec NAMESPACE" for the lab).
via=()

# scrape_stats URL: "MEDIAN_MS SERIES BYTES" over $scrapes scrapes, one at a time.
scrape_stats() {
    local url=$1 i
    for ((i = 0; i < scrapes; ++i)); do
        "${via[@]}" curl -s -o /dev/null -w '%{time_total}\n' "$url"
    done | sort -n | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] * 1000 }'
    "${via[@]}" curl -s "$url" >"$work/scrape.txt"
    printf ' %s %s\n' "$(grep -vc '^#' "$work/scrape.txt")" "$(wc -c <"$work/scrape.txt")"
}

cpu_ticks() {  # utime + stime of a process, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

status_kb() {  # status_kb PID FIELD: VmRSS or VmHWM in kB
    sed -nE "s/^$2:\s+([0-9]+) kB/\1/p" "/proc/$1/status"
}

metric() {
    "${via[@]}" curl -s "$1" | sed -nE "s/^$2 ([0-9.e+]+)$/\1/p"
}

row() {
    printf '%-22s %10s %8s %10s %12s %10s %10s %8s %10s %14s\n' "$@"
}

# measure LABEL EXPORTER_PID URL: one row for an exporter whose first search
# is under way or done.
measure() {
    local label=$1 exporter_pid=$2 url=$3
    until [[ "$(metric "$url" lumivex_searches_total)" == 1 ]]; do sleep 0.2; done
    local searches_before rss_between scrape_peak searches_during
    searches_before=$(metric "$url" lumivex_searches_total)
    # The scrapes' own peak: VmHWM reset to VmRSS (clear_refs 5) just before
    # them. A search that ran meanwhile is marked with a *.
    rss_between=$(status_kb "$exporter_pid" VmRSS)
    echo 5 >"/proc/$exporter_pid/clear_refs"
    read -r median series bytes < <(scrape_stats "$url")
    scrape_peak=$(status_kb "$exporter_pid" VmHWM)
    searches_during=$(metric "$url" lumivex_searches_total)
    [[ "$searches_during" == "$searches_before" ]] || scrape_peak="$scrape_peak*"
    # CPU per search: over three more searches, less what the scrapes took
    # (measured apart: the scrapes above, then none during these searches).
    local ticks_mid ticks_after searches_after hz cpu_ms
    ticks_mid=$(cpu_ticks "$exporter_pid")
    until (($(metric "$url" lumivex_searches_total | cut -d. -f1) >= ${searches_during%.*} + 3)); do sleep 0.5; done
    ticks_after=$(cpu_ticks "$exporter_pid")
    searches_after=$(metric "$url" lumivex_searches_total)
    hz=$(getconf CLK_TCK)
    cpu_ms=$(awk -v t="$((ticks_after - ticks_mid))" -v n="$(awk -v a="$searches_after" -v b="$searches_during" 'BEGIN { print a - b }')" -v hz="$hz" \
        'BEGIN { printf "%.1f", t * 1000 / hz / n }')
    local peak per_series ratio
    peak=$(status_kb "$exporter_pid" VmHWM)
    per_series=$(awk -v m="$median" -v s="$series" 'BEGIN { printf "%.3f", m * 1000 / s }')
    ratio=$(awk -v p="${scrape_peak%\*}" -v r="$rss_between" 'BEGIN { printf "%.2f", p / r }')
    row "$label" "$median" "$series" "$bytes" "$per_series" "$rss_between" "$scrape_peak" "$ratio" "$peak" "$cpu_ms"
    echo "$label $per_series" >>"$work/per_series"
}

row program scrape_ms series bytes us_per_series rss_kb scrape_peak peak/rss life_peak cpu_ms_search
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
    measure "lumivex ($devices)" "$exporter_pid" "http://127.0.0.1:$port/metrics"
    kill -TERM "$exporter_pid" "$sim_pid"
    wait "$exporter_pid" "$sim_pid" 2>/dev/null || true
done

# 65,536 devices: exporter (e) <-> bridge (b) <-> simulators (s1, s2).
if [[ $(id -u) -eq 0 ]]; then
    tag="lvxb$$"
    for ns in e b s1 s2; do
        ip netns add "$tag-$ns"
        namespaces+=("$tag-$ns")
        ip -n "$tag-$ns" link set lo up
    done
    ip -n "$tag-b" link add br0 type bridge
    ip -n "$tag-b" link set br0 up
    ip link add "${tag}e" netns "$tag-e" type veth peer name pe netns "$tag-b"
    ip -n "$tag-e" addr add 10.79.0.1/16 broadcast + dev "${tag}e"
    ip -n "$tag-e" link set "${tag}e" up
    index=2
    for ns in s1 s2; do
        ip link add "${tag}$ns" netns "$tag-$ns" type veth peer name "p$ns" netns "$tag-b"
        ip -n "$tag-$ns" addr add "10.79.0.$index/16" broadcast + dev "${tag}$ns"
        ip -n "$tag-$ns" link set "${tag}$ns" up
        index=$((index + 1))
    done
    for port in pe ps1 ps2; do
        ip -n "$tag-b" link set "$port" master br0
        ip -n "$tag-b" link set "$port" up
    done
    sleep 2  # the bridge's ports forward once up
    ip netns exec "$tag-s1" "$sim" --devices 60000 --quiet >"$work/sim1.out" 2>/dev/null &
    pids+=($!)
    more=()
    for ((i = 0; i < 5536; ++i)); do
        more+=(--device "Bench-$i,10.99.$((i / 250)).$((i % 250 + 1))")
    done
    ip netns exec "$tag-s2" "$sim" "${more[@]}" --quiet >"$work/sim2.out" 2>/dev/null &
    pids+=($!)
    for out in sim1 sim2; do
        for _ in $(seq 200); do grep -q '^ready ' "$work/$out.out" && break; sleep 0.05; done
    done
    via=(ip netns exec "$tag-e")
    "${via[@]}" "$exporter" --interface "${tag}e" --watch 5 --web.listen-address 127.0.0.1:19410 2>/dev/null &
    exporter_pid=$!
    pids+=("$exporter_pid")
    measure "lumivex (65536, lab)" "$exporter_pid" "http://127.0.0.1:19410/metrics"
    echo "devices found at 65,536: $(metric http://127.0.0.1:19410/metrics 'lumivex_devices\{state="answering"\}')"
    via=()
else
    echo "not root: no lab for 65,536 devices"
fi

if [[ -n "$node_exporter" ]]; then
    port=$(free_port)
    "$node_exporter" --web.listen-address="127.0.0.1:$port" >/dev/null 2>&1 &
    node_pid=$!
    pids+=("$node_pid")
    until curl -s -o /dev/null "http://127.0.0.1:$port/metrics"; do sleep 0.2; done
    rss_between=$(status_kb "$node_pid" VmRSS)
    echo 5 >"/proc/$node_pid/clear_refs"
    read -r median series bytes < <(scrape_stats "http://127.0.0.1:$port/metrics")
    scrape_peak=$(status_kb "$node_pid" VmHWM)
    per_series=$(awk -v m="$median" -v s="$series" 'BEGIN { printf "%.3f", m * 1000 / s }')
    ratio=$(awk -v p="$scrape_peak" -v r="$rss_between" 'BEGIN { printf "%.2f", p / r }')
    row "node_exporter" "$median" "$series" "$bytes" "$per_series" "$rss_between" "$scrape_peak" "$ratio" "$scrape_peak" "-"
    echo "cost per series as a share of node_exporter's (goal 0.2 or less):"
    awk -v node="$per_series" '{ label = $0; sub(/ [^ ]+$/, "", label); printf "  %-22s %.3f\n", label, $NF / node }' "$work/per_series"
else
    echo "no prometheus-node-exporter: the yardstick is missing (scripts/install-packages.sh bench)"
fi
