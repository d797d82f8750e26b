#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's Prometheus scrapes two lumivex-exporters on two lab sites.
#   prometheus_lab_test.sh EXPORTER SIM ALERT_RULES
#
#   prom  10.78.1.1 <-> site1 10.78.1.2    site1 10.77.1.1 <-> lan1 10.77.1.2 (3 simulated devices)
#   prom  10.78.2.1 <-> site2 10.78.2.2    site2 10.77.2.1 <-> lan2 10.77.2.2 (2 simulated devices)
#
# Each site namespace runs an exporter that broadcasts into its LAN (site1's
# with basic authentication); Prometheus runs in a namespace of its own that
# reaches both exporters, and nothing else. Through Prometheus's HTTP API:
# every device of both sites is up; `promtool check metrics` passes on real
# scrapes; a wrong password gets 401; lan2's simulator stopped, its devices
# read 0 within two periods (each with its 2 s search) plus a scrape, and the
# test copy of LumivexDeviceDown (for: 3s) fires; started again, they read 1.
# Exits 77 (skipped) without root, namespaces, prometheus, promtool or curl.
set -uo pipefail
exporter="$1"
sim="$2"
rules="$3"
readonly Period=5

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/labsites.sh"
lab_needs prometheus promtool curl python3 ip
lab_start "lvxp$$"

prom="$tag-prom"
for ns in prom s1 s2 l1 l2; do
    add_namespace "$tag-$ns"
done
link "$prom" "${tag}p1" 10.78.1.1/24 "$tag-s1" "${tag}u1" 10.78.1.2/24
link "$prom" "${tag}p2" 10.78.2.1/24 "$tag-s2" "${tag}u2" 10.78.2.2/24
link "$tag-s1" "${tag}d1" 10.77.1.1/24 "$tag-l1" "${tag}v1" 10.77.1.2/24
link "$tag-s2" "${tag}d2" 10.77.2.1/24 "$tag-l2" "${tag}v2" 10.77.2.2/24

declare -A sim_pid
# start_sim INDEX DEVICE...: a simulator in lan INDEX, ready when it says so.
start_sim() {
    local index="$1"
    shift
    local args=() device
    for device in "$@"; do
        args+=(--device "$device")
    done
    : >"$work/sim$index.out"
    ip netns exec "$tag-l$index" "$sim" "${args[@]}" --quiet >"$work/sim$index.out" 2>>"$work/sim$index.log" </dev/null &
    sim_pid[$index]=$!
    pids+=("${sim_pid[$index]}")
    wait_ready "$work/sim$index.out" "simulator $index"
}
lan1_devices=("Roof-AP,10.77.1.20" "Barn,10.77.1.21" 'Mast "north",10.77.1.22')
lan2_devices=("Shed,10.77.2.20" "Silo,10.77.2.21")
start_sim 1 "${lan1_devices[@]}"
start_sim 2 "${lan2_devices[@]}"

# Site 1 asks for a password: user prometheus, password "lab secret".
hash="$(python3 -c 'import crypt; print(crypt.crypt("lab secret", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))' 2>/dev/null)"
printf 'basic_auth_users:\n  prometheus: %s\n' "$hash" >"$work/web.yml"
printf 'lab secret' >"$work/password"

start_exporter() {
    local index="$1"
    shift
    ip netns exec "$tag-s$index" "$exporter" --interface "${tag}d$index" --watch $Period \
        --web.listen-address "10.78.$index.2:19410" "$@" 2>"$work/exporter$index.log" </dev/null &
    pids+=($!)
}
start_exporter 1 --web.config.file "$work/web.yml"
start_exporter 2

quick_rules "$rules" 3
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $work/rules.yml
scrape_configs:
  - job_name: lumivex-site1
    basic_auth:
      username: prometheus
      password_file: $work/password
    static_configs:
      - targets: ["10.78.1.2:19410"]
        labels:
          site: "1"
  - job_name: lumivex-site2
    static_configs:
      - targets: ["10.78.2.2:19410"]
        labels:
          site: "2"
EOF
start_prometheus "$prom"

in_prom() {
    ip netns exec "$prom" "$@"
}

# query EXPRESSION: the value of the one sample of an instant query, "none"
# when the result is empty.
query() {
    prometheus_value "$prom" "$1"
}

# until_value SECONDS EXPRESSION VALUE: polls until the query reads VALUE;
# prints how long it took, and fails with what it last read.
until_value() {
    local deadline=$((SECONDS + $1)) start=$SECONDS value
    for (( ; ; )); do
        value="$(query "$2")"
        [[ "$value" == "$3" ]] && { echo "$((SECONDS - start))"; return 0; }
        ((SECONDS < deadline)) || { echo "last read '$value'"; return 1; }
        sleep 0.5
    done
}

# Both sites' devices, up, as Prometheus sees them.
if took="$(until_value 40 'count(lumivex_device_up == 1)' 5)"; then
    echo "ok: Prometheus sees the 5 devices of both sites up (after ${took} s)"
else
    echo "FAIL: Prometheus sees the devices of both sites: $took"
    cat "$work"/exporter*.log "$work/prometheus.log"
    exit 1
fi
check "site 1 devices" 3 "$(query 'count(lumivex_device_up{site="1"} == 1)')"
check "site 2 devices" 2 "$(query 'count(lumivex_device_up{site="2"} == 1)')"
check "both targets up" 2 "$(query 'sum(up)')"
check "a name with quotes arrives whole" 1 "$(query 'lumivex_device_up{name="Mast \"north\"",address="10.77.1.22"}')"
check "searches succeed" 2 "$(query 'sum(lumivex_search_success)')"
check "build info" 2 "$(query 'count(lumivex_exporter_build_info)')"

# Authentication: none or a wrong password gets 401, the right one the metrics.
status() {
    in_prom curl -s -o /dev/null -w '%{http_code}' --max-time 2 "$@"
}
check "no password: 401" 401 "$(status http://10.78.1.2:19410/metrics)"
check "wrong password: 401" 401 "$(status -u prometheus:wrong http://10.78.1.2:19410/metrics)"
check "unknown user: 401" 401 "$(status -u someone:'lab secret' http://10.78.1.2:19410/metrics)"
check "right password: 200" 200 "$(status -u 'prometheus:lab secret' http://10.78.1.2:19410/metrics)"
check "the page at / asks too" 401 "$(status http://10.78.1.2:19410/)"
check "site 2 needs none" 200 "$(status http://10.78.2.2:19410/metrics)"
check "the page at /" 200 "$(status http://10.78.2.2:19410/)"
check "another path: 404" 404 "$(status http://10.78.2.2:19410/other)"

# promtool on real scrapes: no finding.
for site in 1 2; do
    in_prom curl -s --max-time 2 -u 'prometheus:lab secret' "http://10.78.$site.2:19410/metrics" >"$work/scrape$site.txt"
    if findings="$(promtool check metrics <"$work/scrape$site.txt" 2>&1)"; then
        check "promtool check metrics, site $site: no finding" "" "$findings"
    else
        echo "FAIL: promtool check metrics, site $site: $findings"
        failures=$((failures + 1))
    fi
done

# lan2's devices stop answering: they read 0, and the alert fires.
kill -TERM "${sim_pid[2]}"
wait "${sim_pid[2]}" 2>/dev/null
# Two periods, each followed by its search (2 s), a scrape (1 s) and a
# second of slack for the evaluation.
limit=$((2 * (Period + 2) + 1 + 1))
if took="$(until_value $((limit + 10)) 'count(lumivex_device_up{site="2"} == 0)' 2)"; then
    if ((took <= limit)); then
        echo "ok: the stopped devices read 0 after ${took} s (at most ${limit} s)"
    else
        echo "FAIL: the stopped devices read 0 only after ${took} s (more than ${limit} s)"
        failures=$((failures + 1))
    fi
else
    echo "FAIL: the stopped devices never read 0: $took"
    failures=$((failures + 1))
fi
check "site 1 stays up" 3 "$(query 'count(lumivex_device_up{site="1"} == 1)')"
if took="$(until_value 15 'count(ALERTS{alertname="LumivexDeviceDown",alertstate="firing",site="2"})' 2)"; then
    echo "ok: LumivexDeviceDown fires for both stopped devices (after ${took} s more)"
else
    echo "FAIL: LumivexDeviceDown does not fire: $took"
    failures=$((failures + 1))
fi
check "no alert for site 1" none "$(query 'count(ALERTS{alertname="LumivexDeviceDown",site="1"})')"
check "the lost devices' states" 2 "$(query 'lumivex_devices{site="2",state="lost"}')"

# Started again: they read 1.
start_sim 2 "${lan2_devices[@]}"
if took="$(until_value $((Period + 2 + 1 + 10)) 'count(lumivex_device_up{site="2"} == 1)' 2)"; then
    echo "ok: the devices read 1 again after ${took} s"
else
    echo "FAIL: the devices do not come back: $took"
    failures=$((failures + 1))
fi

# The events went to stderr (no journal here): found, lost, found again.
check "site 2 events" "found Shed
found Silo
lost Shed
lost Silo
found Shed
found Silo" "$(sed -nE 's/.* device (found|lost): ([A-Za-z]+) .*/\1 \2/p' "$work/exporter2.log")"
[[ $failures -eq 0 ]] || { cat "$work"/exporter*.log; }
[[ $failures -eq 0 ]]
