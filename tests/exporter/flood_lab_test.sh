#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A flood of forged replies at a watching lumivex-exporter, beside real devices.
#   flood_lab_test.sh EXPORTER SIM
#
#   site 10.77.1.1 <-> lan   10.77.1.2 (lumivex-sim, 20 devices)
#   site 10.77.2.1 <-> flood 10.77.2.2 (tests/support/replyflood.py)
#
# The exporter (--watch 5, listening on 127.0.0.1 in the site namespace)
# broadcasts out of both links. Once its first search has listed the real
# devices, the flooder starts: from the next request it hears it streams
# valid replies, each a new random name (seeded), to the request's source at
# 10,000 a second for 30 s. Checked, each against its figure:
#   - every scrape during the flood answers within 2 s;
#   - the real devices read lumivex_device_up 1 in every scrape;
#   - within three searches after the flood a scrape has as many series as
#     before it (give or take a few);
#   - lumivex_devices_forgotten_total{reason="unconfirmed"} counted at least
#     the flood devices a scrape showed, and stderr holds fewer than 50 lines
#     (no line per flood device);
#   - the exporter's peak RSS (VmHWM) stays under 150 MB;
#   - SIGTERM ends it within 1 s.
# Exits 77 (skipped) without root, namespaces, curl or python3.
set -uo pipefail
exporter="$1"
sim="$2"
readonly Period=5
readonly RealDevices=20
readonly FloodRate=10000
readonly FloodSeconds=30
readonly FloodSeed=20261214
readonly MaxScrapeSeconds=2
readonly SearchesToRecover=3
readonly SeriesMargin=5
readonly MaxRssKiB=$((150 * 1024))
readonly MaxStderrLines=50
readonly MaxStopMs=1000
readonly Port=19410

here="$(dirname "${BASH_SOURCE[0]}")"
source "$here/../support/checks.sh"
failures=0

source "$here/labsites.sh"
lab_needs curl python3 ip
lab_start "lvxf$$"
site="$tag-site"
for ns in site lan flood; do
    add_namespace "$tag-$ns"
done
link "$site" "${tag}d" 10.77.1.1/24 "$tag-lan" "${tag}l" 10.77.1.2/24
link "$site" "${tag}f" 10.77.2.1/24 "$tag-flood" "${tag}g" 10.77.2.2/24

ip netns exec "$tag-lan" "$sim" --devices $RealDevices --quiet >"$work/sim.out" 2>"$work/sim.log" </dev/null &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"

ip netns exec "$site" "$exporter" --interface "${tag}d" --interface "${tag}f" --watch $Period \
    --web.listen-address "127.0.0.1:$Port" 2>"$work/exporter.log" </dev/null &
exporter_pid=$!
pids+=("$exporter_pid")

fail() {
    echo "FAIL: $1"
    tail -n 5 "$work/exporter.log" "$work/sim.log" "$work/flood.out" 2>/dev/null
    exit 1
}

# scrape: the metrics into $work/scrape, the seconds it took in $scrape_seconds;
# false when no scrape came.
scrape() {
    scrape_seconds="$(ip netns exec "$site" curl -s --max-time 20 -o "$work/scrape" -w '%{time_total}' \
        "http://127.0.0.1:$Port/metrics")" && [[ -s "$work/scrape" ]]
}
# value METRIC: the value of a sample (with its labels as written) in the last scrape.
value() {
    awk -v name="$1" '$1 == name { print $2 }' "$work/scrape"
}
series() {
    grep -vc '^#' "$work/scrape"
}
device_series() {
    grep -c '^lumivex_device_up{' "$work/scrape"
}
real_up() {
    grep -c '^lumivex_device_up{name="Sim-AP-[0-9]*",.*} 1$' "$work/scrape"
}
searches_at_least() {
    scrape && (($(value lumivex_searches_total) >= $1))
}
searches_now() {
    scrape && value lumivex_searches_total
}

# Before the flood: the real devices, listed.
wait_until 30 "the first search to end" searches_at_least 1
check "before the flood: the real devices are up" $RealDevices "$(real_up)"
series_before="$(series)"
echo "before the flood: $series_before series, $(device_series) devices"

# The flood, from the exporter's next request on.
ip netns exec "$tag-flood" python3 "$here/../support/replyflood.py" --rate $FloodRate --seconds $FloodSeconds \
    --seed $FloodSeed >"$work/flood.out" 2>"$work/flood.log" </dev/null &
flooder_pid=$!
pids+=("$flooder_pid")
wait_until 10 "the flooder to be ready" grep -q '^ready ' "$work/flood.out"
wait_until $((Period + 5)) "the exporter's request to reach the flooder" grep -q '^flooding ' "$work/flood.out"
flood_began=$SECONDS

# During the flood: a scrape every half second, each timed.
scrapes=0
slowest=0
slowest_at=0
peak_devices=0
real_down=0
while ! grep -q '^sent ' "$work/flood.out"; do
    ((SECONDS - flood_began < FloodSeconds + 15)) || fail "the flood did not end within $((FloodSeconds + 15)) s"
    if ! scrape; then
        echo "FAIL: a scrape $((SECONDS - flood_began)) s into the flood got no answer within 20 s"
        failures=$((failures + 1))
        continue
    fi
    scrapes=$((scrapes + 1))
    if awk -v this="$scrape_seconds" -v slowest="$slowest" 'BEGIN { exit !(this > slowest) }'; then
        slowest=$scrape_seconds
        slowest_at=$((SECONDS - flood_began))
    fi
    devices="$(device_series)"
    ((devices > peak_devices)) && peak_devices=$devices
    if [[ "$(real_up)" != "$RealDevices" ]]; then
        real_down=$((real_down + 1))
        echo "FAIL: $((SECONDS - flood_began)) s into the flood only $(real_up) of the $RealDevices real devices read 1"
    fi
    sleep 0.5
done
searches_at_flood_end="$(value lumivex_searches_total)"
echo "the flooder: $(sed -n 's/^sent //p' "$work/flood.out"); $scrapes scrapes during the flood," \
    "the slowest $slowest s ($slowest_at s in), at most $peak_devices devices in one"
if awk -v slowest="$slowest" -v most=$MaxScrapeSeconds 'BEGIN { exit !(slowest <= most) }'; then
    echo "ok: every scrape during the flood answered within $MaxScrapeSeconds s (the slowest $slowest s)"
else
    echo "FAIL: a scrape during the flood took $slowest s ($slowest_at s in; at most $MaxScrapeSeconds s)"
    failures=$((failures + 1))
fi
check "the real devices read 1 in every scrape during the flood (scrapes where some did not)" 0 "$real_down"

# After the flood: back to the size before it within three searches.
back_after=""
for ((n = 1; n <= SearchesToRecover; n++)); do
    wait_until $((3 * Period + 20)) "search $n after the flood" searches_at_least $((searches_at_flood_end + n))
    now="$(series)"
    echo "search $n after the flood: $now series, $(device_series) devices," \
        "forgotten $(value 'lumivex_devices_forgotten_total{reason="unconfirmed"}') unconfirmed"
    check "search $n after the flood: the real devices are up" $RealDevices "$(real_up)"
    if [[ -z "$back_after" ]] && ((now >= series_before - SeriesMargin && now <= series_before + SeriesMargin)); then
        back_after=$n
    fi
done
if [[ -n "$back_after" ]]; then
    echo "ok: the scrape is back to its size before the flood ($series_before series) after search $back_after"
else
    echo "FAIL: the scrape is not back to its size before the flood ($series_before series, give or take" \
        "$SeriesMargin) within $SearchesToRecover searches: $(series) series, $(device_series) devices"
    failures=$((failures + 1))
fi

forgotten="$(value 'lumivex_devices_forgotten_total{reason="unconfirmed"}')"
flood_devices=$((peak_devices - RealDevices))
if [[ -z "$forgotten" ]]; then
    echo "FAIL: no lumivex_devices_forgotten_total{reason=\"unconfirmed\"} in the scrape"
    failures=$((failures + 1))
elif ((${forgotten%.*} < flood_devices || ${forgotten%.*} == 0)); then
    echo "FAIL: lumivex_devices_forgotten_total{reason=\"unconfirmed\"} is $forgotten, fewer than the" \
        "$flood_devices flood devices a scrape showed"
    failures=$((failures + 1))
else
    echo "ok: lumivex_devices_forgotten_total{reason=\"unconfirmed\"} $forgotten (a scrape showed $flood_devices flood devices)"
fi
stderr_lines="$(wc -l <"$work/exporter.log")"
if ((stderr_lines < MaxStderrLines)); then
    echo "ok: the exporter's stderr holds $stderr_lines lines (fewer than $MaxStderrLines)"
else
    echo "FAIL: the exporter's stderr holds $stderr_lines lines, a line per flood device (fewer than" \
        "$MaxStderrLines expected); the first:"
    head -n 3 "$work/exporter.log"
    failures=$((failures + 1))
fi

rss_kib="$(awk '$1 == "VmHWM:" { print $2 }' "/proc/$exporter_pid/status")"
if [[ -n "$rss_kib" ]] && ((rss_kib < MaxRssKiB)); then
    echo "ok: the exporter's peak RSS is $((rss_kib / 1024)) MB (under $((MaxRssKiB / 1024)) MB)"
else
    echo "FAIL: the exporter's peak RSS is $((${rss_kib:-0} / 1024)) MB (at most $((MaxRssKiB / 1024)) MB)"
    failures=$((failures + 1))
fi

# SIGTERM: from the kill to its exit (a guard ends it after 10 s, status 137).
(sleep 10 && kill -KILL "$exporter_pid") >/dev/null 2>&1 </dev/null &
guard_pid=$!
sent_at=$EPOCHREALTIME
kill -TERM "$exporter_pid"
wait "$exporter_pid"
status=$?
stop_ms=$(((${EPOCHREALTIME/./} - ${sent_at/./}) / 1000))
kill "$guard_pid" 2>/dev/null
wait "$guard_pid" 2>/dev/null
check "SIGTERM: exit status 0" 0 "$status"
if ((stop_ms <= MaxStopMs)); then
    echo "ok: SIGTERM ended the exporter in $stop_ms ms (at most $MaxStopMs ms)"
else
    echo "FAIL: SIGTERM ended the exporter only after $stop_ms ms (at most $MaxStopMs ms)"
    failures=$((failures + 1))
fi
echo "wall time: $SECONDS s"
[[ $failures -eq 0 ]] || tail -n 5 "$work/exporter.log"
[[ $failures -eq 0 ]]
