#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The shipped alert rules and Alertmanager example, end to end: Debian's
# Prometheus scrapes three lab sites and sends their alerts to Debian's
# Alertmanager, which posts its notifications to a webhook written here.
#   prometheus_alerts_lab_test.sh EXPORTER SIM ALERT_RULES ALERTMANAGER_EXAMPLE SCRAPE_EXAMPLE
#
#   prom 10.78.N.1 <-> siteN 10.78.N.2, each with an exporter on 10.78.N.2:19410
#   site1 10.77.1.1 <-> lan1  10.77.1.2 (5 simulated devices)
#   site1 10.76.1.1 <-> barn1 10.76.1.2 (Barn, a simulator of its own)
#   site2 10.77.2.1 <-> lan2  10.77.2.2 (30 simulated devices)
#   site3 10.77.3.1 <-> lan3  10.77.3.2 (1 simulated device)
#
# Prometheus, Alertmanager and the webhook run in the prom namespace. Once
# every device is up, three outages start at once: Barn's simulator stops
# (one device of six down), lan2's stops (a site of 30 goes dark) and site3's
# exporter stops. The webhook gets LumivexDeviceDown for Barn, LumivexSiteDown
# for site2 and LumivexExporterDown for site3, and nothing else: no site alert
# for site1, and none of site2's 30 LumivexDeviceDown, which fire in
# Prometheus and reach Alertmanager but are held back by the site alert.
#
# The rules' `for: 5m` and the example's group_wait and group_interval are
# minutes; the test loads copies with every `for:` at 2 s and the grouping
# times at 1 s (sed), and scrapes and evaluates every second. Everything else
# is the shipped files as they are, the scrape job's name included.
# Exits 77 (skipped) without root.
set -uo pipefail
exporter="$1"
sim="$2"
rules="$3"
alertmanager_example="$4"
scrape_example="$5"
readonly Period=5

source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/labsites.sh"
lab_needs
lab_start "lvxa$$"

prom="$tag-prom"
for ns in prom s1 l1 b1 s2 l2 s3 l3; do
    add_namespace "$tag-$ns"
done
for site in 1 2 3; do
    link "$prom" "${tag}p$site" "10.78.$site.1/24" "$tag-s$site" "${tag}u$site" "10.78.$site.2/24"
    link "$tag-s$site" "${tag}d$site" "10.77.$site.1/24" "$tag-l$site" "${tag}v$site" "10.77.$site.2/24"
done
link "$tag-s1" "${tag}e1" 10.76.1.1/24 "$tag-b1" "${tag}w1" 10.76.1.2/24

# in_prom COMMAND...: COMMAND in the prom namespace, in the foreground. What
# runs in the background is started with ip netns exec itself, so that $!
# is the program's own id, which the clean-up ends.
in_prom() {
    ip netns exec "$prom" "$@"
}

# fail MESSAGE: what wait_until calls when it gives up; shows the logs.
fail() {
    echo "FAIL: $1"
    tail -n 20 "$work"/*.log
    exit 1
}

declare -A sim_pid
# start_sim NAME NAMESPACE ARGS...: a simulator, ready when it says so.
start_sim() {
    local name="$1" ns="$2"
    shift 2
    ip netns exec "$ns" "$sim" "$@" --quiet >"$work/sim-$name.out" 2>>"$work/sim-$name.log" </dev/null &
    sim_pid[$name]=$!
    pids+=("${sim_pid[$name]}")
    wait_ready "$work/sim-$name.out" "simulator $name"
}
start_sim lan1 "$tag-l1" --devices 5
start_sim barn "$tag-b1" --device Barn,10.76.1.20
start_sim lan2 "$tag-l2" --devices 30
start_sim lan3 "$tag-l3" --device Shed,10.77.3.20

declare -A exporter_pid
# start_exporter SITE INTERFACE...: the site's exporter, losing a device at
# its first missed search.
start_exporter() {
    local site="$1" interface args=()
    shift
    for interface in "$@"; do
        args+=(--interface "$interface")
    done
    ip netns exec "$tag-s$site" "$exporter" "${args[@]}" --watch $Period --lost-after 1 \
        --web.listen-address "10.78.$site.2:19410" 2>"$work/exporter$site.log" </dev/null &
    exporter_pid[$site]=$!
    pids+=("${exporter_pid[$site]}")
}
start_exporter 1 "${tag}d1" "${tag}e1"
start_exporter 2 "${tag}d2"
start_exporter 3 "${tag}d3"

# The webhook: each notification's body in a file of its own, whole once it
# has its name.
mkdir "$work/hooks"
cat >"$work/webhook.py" <<'EOF'
import http.server, os, sys

class Hook(http.server.BaseHTTPRequestHandler):
    received = 0

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        Hook.received += 1
        path = os.path.join(sys.argv[1], "%04d.json" % Hook.received)
        with open(path + ".part", "wb") as part:
            part.write(body)
        os.rename(path + ".part", path)
        self.send_response(200)
        self.end_headers()

    def log_message(self, *arguments):
        pass

server = http.server.HTTPServer(("127.0.0.1", 5001), Hook)
print("ready", flush=True)
server.serve_forever()
EOF
ip netns exec "$prom" python3 "$work/webhook.py" "$work/hooks" >"$work/webhook.out" 2>"$work/webhook.log" </dev/null &
pids+=($!)

# The shipped Alertmanager example, its receiver pointed at the webhook.
sed -E 's/^( *group_(wait|interval):).*/\1 1s/; s/^( *repeat_interval:).*/\1 1h/; s#^( *- url:).*#\1 http://127.0.0.1:5001/#' \
    "$alertmanager_example" >"$work/alertmanager.yml"
# Debug logging: the dispatcher names each group it flushes, with its alerts.
ip netns exec "$prom" prometheus-alertmanager --config.file="$work/alertmanager.yml" --storage.path="$work/alertmanager" \
    --web.listen-address=127.0.0.1:9093 --cluster.listen-address= --log.level=debug \
    >"$work/alertmanager.log" 2>&1 </dev/null &
pids+=($!)

# The shipped rules with every `for:` shortened, and the example's job name.
quick_rules "$rules"
job="$(sed -nE 's/^ *- job_name: *([^ ]+).*/\1/p' "$scrape_example")"
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
  evaluation_interval: 1s
rule_files:
  - $work/rules.yml
alerting:
  alertmanagers:
    - static_configs:
        - targets: ["127.0.0.1:9093"]
scrape_configs:
  - job_name: $job
    static_configs:
      - targets: ["10.78.1.2:19410"]
        labels: {site: "1"}
      - targets: ["10.78.2.2:19410"]
        labels: {site: "2"}
      - targets: ["10.78.3.2:19410"]
        labels: {site: "3"}
EOF
start_prometheus "$prom"

# query EXPRESSION: the value of the one sample of an instant query, "none"
# when the result is empty.
query() {
    prometheus_value "$prom" "$1"
}
reads() {
    [[ "$(query "$1")" == "$2" ]]
}

# delivered: every alert the webhook got, one line each, sorted and without
# repeats: its status, name, site and device name ("-" for none).
delivered() {
    python3 - "$work/hooks" <<'EOF'
import glob, json, os, sys
lines = set()
for path in glob.glob(os.path.join(sys.argv[1], "*.json")):
    with open(path) as body:
        for alert in json.load(body)["alerts"]:
            labels = alert["labels"]
            lines.add(" ".join([alert["status"], labels["alertname"], labels.get("site", "-"), labels.get("name", "-")]))
print("\n".join(sorted(lines)))
EOF
}
was_delivered() {
    delivered | grep -qxF "$1"
}

# held_back SITE ALERTNAME: how many of the site's alerts of that name
# Alertmanager holds and marks suppressed by an inhibition.
held_back() {
    in_prom curl -s --max-time 2 --get --data-urlencode "filter=site=\"$1\"" --data-urlencode "filter=alertname=\"$2\"" \
        http://127.0.0.1:9093/api/v2/alerts | python3 -c 'import json, sys
print(sum(1 for alert in json.load(sys.stdin) if alert["status"]["state"] == "suppressed" and alert["status"]["inhibitedBy"]))'
}

wait_until 20 "the webhook" grep -qx ready "$work/webhook.out"
wait_until 30 "Alertmanager to be ready" in_prom curl -sf --max-time 2 http://127.0.0.1:9093/-/ready
wait_until 60 "Prometheus to see the three exporters" reads "count(up{job=\"$job\"} == 1)" 3
wait_until 30 "Prometheus to see all 37 devices up" reads 'count(lumivex_device_up == 1)' 37
check "site 1's devices" 6 "$(query 'count(lumivex_device_up{site="1"} == 1)')"
check "site 2's devices" 30 "$(query 'count(lumivex_device_up{site="2"} == 1)')"
check "site 3's device" 1 "$(query 'count(lumivex_device_up{site="3"} == 1)')"

# Three outages at once.
started=$SECONDS
kill -TERM "${sim_pid[barn]}" "${sim_pid[lan2]}" "${exporter_pid[3]}"
# A search missed (at most a period and its 2 s search), a scrape, the
# shortened `for:` over evaluations a second apart, Alertmanager's group_wait:
# some 15 s; the rest is slack for a busy machine. The outages run side by
# side, so the second and third are due by the time the first is.
wait_until 60 "Barn's LumivexDeviceDown at the webhook" was_delivered "firing LumivexDeviceDown 1 Barn"
echo "ok: one device down: its LumivexDeviceDown is delivered ($((SECONDS - started)) s)"
wait_until 30 "site 2's LumivexSiteDown at the webhook" was_delivered "firing LumivexSiteDown 2 -"
echo "ok: a site of 30 dark: LumivexSiteDown is delivered ($((SECONDS - started)) s)"
wait_until 30 "site 3's LumivexExporterDown at the webhook" was_delivered "firing LumivexExporterDown 3 -"
echo "ok: an exporter stopped: LumivexExporterDown is delivered ($((SECONDS - started)) s)"

# Site 2's device alerts fire in Prometheus and reach Alertmanager, which
# holds them back. Two flushes of a group that holds them prove that they
# went through a whole notification (the second flush starts only when the
# first one's notification is done): had they not been held back, that
# notification would have delivered them.
check "site 2's devices fire in Prometheus" 30 \
    "$(query 'count(ALERTS{alertname="LumivexDeviceDown",alertstate="firing",site="2"})')"
# flushes_with_site2_devices: how many times Alertmanager has flushed a group
# that holds LumivexDeviceDown alerts of site 2 (its debug log).
flushes_with_site2_devices() {
    grep 'msg=flushing' "$work/alertmanager.log" | grep -F '10.78.2.2:19410' | grep -c 'LumivexDeviceDown\['
}
flushed_twice() {
    (($(flushes_with_site2_devices) >= 2))
}
wait_until 30 "two flushes of site 2's device alerts" flushed_twice
check "Alertmanager holds back site 2's 30 LumivexDeviceDown" 30 "$(held_back 2 LumivexDeviceDown)"

# What the webhook got, all of it: the three outages, each once, at its level.
# But LumivexExporterTargetsAbsent: with its `for:` shortened to 2 s it may
# fire before Prometheus's first scrapes have ended.
check "the alerts delivered" "firing LumivexDeviceDown 1 Barn
firing LumivexExporterDown 3 -
firing LumivexSiteDown 2 -" "$(delivered | grep -v ' LumivexExporterTargetsAbsent ')"
echo "the test took $SECONDS s, $((SECONDS - started)) s from the outages"
[[ $failures -eq 0 ]] || tail -n 20 "$work"/*.log
[[ $failures -eq 0 ]]
