#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# 5,000 simulated devices on one lab link, watched by two lumivex-exporters
# with real broadcast: one keeps every device, the other --device-limit 4000.
#   many_devices_lab_test.sh EXPORTER SIM ALERT_RULES
#
#   site 10.77.1.1 <-> lan 10.77.1.2 (lumivex-sim --devices 5000)
#
# Both exporters run in the site namespace (default --requests 3, --watch 5),
# listening on 127.0.0.1 there. Over several searches the full one lists
# every device (5,000 answering, 5,000 lumivex_device_up series, each 1) and
# lumivex_device_list_incomplete stays 0: the socket drops replies of the
# burst, and the repeated requests make up for them (the drops are printed).
# The limited one reads lumivex_device_limit_reached and
# lumivex_device_list_incomplete 1. Debian's Prometheus, beside them with
# the shipped rules (for: 2s), fires LumivexDeviceListIncomplete for the
# limited exporter and not for the full one.
# Exits 77 (skipped) without root, namespaces, prometheus, promtool or curl.
set -uo pipefail
exporter="$1"
sim="$2"
rules="$3"
readonly Devices=5000
readonly Limit=4000
readonly Period=5
readonly Searches=3 # checked in a row
readonly FullPort=19410
readonly LimitedPort=19411

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/labsites.sh"
lab_needs prometheus promtool curl python3 ip
lab_start "lvxm$$"
site="$tag-site"
add_namespace "$site"
add_namespace "$tag-lan"
link "$site" "${tag}s" 10.77.1.1/24 "$tag-lan" "${tag}l" 10.77.1.2/24

ip netns exec "$tag-lan" "$sim" --devices $Devices --quiet >"$work/sim.out" 2>"$work/sim.log" </dev/null &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"

# start_exporter PORT ARGS...: an exporter broadcasting into the lab link.
start_exporter() {
    local port="$1"
    shift
    ip netns exec "$site" "$exporter" --interface "${tag}s" --watch $Period \
        --web.listen-address "127.0.0.1:$port" "$@" 2>"$work/exporter$port.log" </dev/null &
    pids+=($!)
}
start_exporter $FullPort
start_exporter $LimitedPort --device-limit $Limit

fail() {
    echo "FAIL: $1"
    tail -n 5 "$work"/exporter*.log "$work/sim.log"
    exit 1
}

# scrape PORT: the exporter's metrics into $work/scrape.PORT.
scrape() {
    ip netns exec "$site" curl -s --max-time 5 "http://127.0.0.1:$1/metrics" >"$work/scrape.$1"
}
# value PORT METRIC: the value of a sample without labels, or with the labels
# given in METRIC, in the last scrape of PORT.
value() {
    awk -v name="$2" '$1 == name { print $2 }' "$work/scrape.$1"
}
searches_at_least() {
    scrape "$1" && (($(value "$1" lumivex_searches_total) >= $2))
}

# The first search of each has ended: the one that follows is each check's.
wait_until 30 "the full exporter's first search to end" searches_at_least $FullPort 1
wait_until 30 "the limited exporter's first search to end" searches_at_least $LimitedPort 1
previous_dropped="$(value $FullPort lumivex_dropped_datagrams_total)"
echo "search $(value $FullPort lumivex_searches_total) of the full exporter: dropped $previous_dropped replies" \
    "(the first search: $Devices new devices, 3 requests)"

# The full exporter, after each of its next searches.
for ((n = 2; n < 2 + Searches; n++)); do
    wait_until $((2 * Period + 5)) "search $n of the full exporter" searches_at_least $FullPort $n
    searches="$(value $FullPort lumivex_searches_total)"
    dropped="$(value $FullPort lumivex_dropped_datagrams_total)"
    up_series="$(grep -c '^lumivex_device_up{' "$work/scrape.$FullPort")"
    up_ones="$(grep -c '^lumivex_device_up{.*} 1$' "$work/scrape.$FullPort")"
    echo "search $searches: $up_ones of $up_series lumivex_device_up series 1;" \
        "dropped $((dropped - previous_dropped)) replies (lumivex_dropped_datagrams_total $dropped);" \
        "took $(value $FullPort lumivex_search_last_duration_seconds) s"
    previous_dropped="$dropped"
    check "search $searches: $Devices answering" $Devices "$(value $FullPort 'lumivex_devices{state="answering"}')"
    check "search $searches: none missing" 0 "$(value $FullPort 'lumivex_devices{state="missing"}')"
    check "search $searches: $Devices lumivex_device_up series" $Devices "$up_series"
    check "search $searches: every device up" $Devices "$up_ones"
    check "search $searches: the device limit is not reached" 0 "$(value $FullPort lumivex_device_limit_reached)"
    check "search $searches: the list is complete (lumivex_device_list_incomplete)" 0 \
        "$(value $FullPort lumivex_device_list_incomplete)"
done

# The limited exporter: its limit's worth of devices, and the list incomplete.
scrape $LimitedPort
check "--device-limit $Limit: $Limit devices kept" $Limit "$(grep -c '^lumivex_device_up{' "$work/scrape.$LimitedPort")"
check "--device-limit $Limit: lumivex_device_limit_reached" 1 "$(value $LimitedPort lumivex_device_limit_reached)"
check "--device-limit $Limit: lumivex_device_list_incomplete" 1 "$(value $LimitedPort lumivex_device_list_incomplete)"

# Prometheus beside them, with the shipped rules: the alert fires for the
# limited exporter only.
quick_rules "$rules"
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $work/rules.yml
scrape_configs:
  - job_name: lumivex
    static_configs:
      - targets: ["127.0.0.1:$FullPort", "127.0.0.1:$LimitedPort"]
EOF
start_prometheus "$site"

# query EXPRESSION: the instances of an instant query's result, sorted, one a line.
query() {
    ip netns exec "$site" curl -s --max-time 2 --get --data-urlencode "query=$1" http://127.0.0.1:9090/api/v1/query |
        python3 -c 'import json, sys
print("\n".join(sorted(sample["metric"].get("instance", "") for sample in json.load(sys.stdin)["data"]["result"])))' \
            2>/dev/null
}
firing='ALERTS{alertname="LumivexDeviceListIncomplete",alertstate="firing"}'
fires_for_limited_alone() {
    [[ "$(query "$firing")" == "127.0.0.1:$LimitedPort" ]]
}
if wait_for 30 fires_for_limited_alone; then
    echo "ok: LumivexDeviceListIncomplete fires for the limited exporter"
else
    echo "FAIL: LumivexDeviceListIncomplete does not fire for the limited exporter alone: firing for '$(query "$firing")'"
    tail -n 5 "$work/prometheus.log"
    failures=$((failures + 1))
fi
check "Prometheus scrapes both exporters" "127.0.0.1:$FullPort
127.0.0.1:$LimitedPort" "$(query 'up == 1')"
check "Prometheus sees every device of the full exporter" $Devices \
    "$(query "lumivex_device_up{instance=\"127.0.0.1:$FullPort\"} == 1" | wc -l)"
check "no alert at all for the full exporter" "" "$(query "ALERTS{instance=\"127.0.0.1:$FullPort\"}")"
[[ $failures -eq 0 ]] || tail -n 20 "$work"/exporter*.log
[[ $failures -eq 0 ]]
