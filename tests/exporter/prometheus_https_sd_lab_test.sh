#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Debian's Prometheus scrapes lumivex-exporter over https with basic
# authentication, and probes every device page it lists on /targets through
# Debian's prometheus-blackbox-exporter, with the relabelling of the shipped
# example job.
#   prometheus_https_sd_lab_test.sh EXPORTER SIM BLACKBOX_EXAMPLE
#
#   prom 10.78.1.1 <-> site 10.78.1.2    site 10.77.1.1 <-> lan 10.77.1.2
#
# The lan namespace holds two devices, Shed (10.77.1.20) and Silo
# (10.77.1.21): one simulator answers the searches for both, and each
# device's page is served by a simulator of its own (--http on another search
# port), so that one page can be stopped alone. Prometheus and the blackbox
# exporter (127.0.0.1:9115) run in the prom namespace, which reaches the
# device pages through site (it forwards; broadcasts stay in the lan).
# The certificates (a CA, the exporter's for 10.78.1.2) are made here by
# openssl, the bcrypt hash by python3's crypt.
# Checks through Prometheus's HTTP API: the https job's `up` is 1 and its
# devices arrive; both probes succeed with the device's name label; Silo's
# page stopped, its probe_success reads 0 while Shed's stays 1.
# Exits 77 (skipped) without root; fails when a tool is missing.
set -uo pipefail
exporter="$1"
sim="$2"
blackbox_example="$3"
readonly SkipStatus=77

[[ $(id -u) -eq 0 ]] || { echo "needs root for network namespaces; skipped"; exit $SkipStatus; }
for tool in prometheus promtool prometheus-blackbox-exporter curl python3 ip openssl; do
    command -v "$tool" >/dev/null || { echo "FAIL: no $tool (scripts/install-packages.sh test)"; exit 1; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0

source "$(dirname "${BASH_SOURCE[0]}")/labsites.sh"
lab_start "lvxh$$"

prom="$tag-prom"
site="$tag-site"
lan="$tag-lan"
for ns in "$prom" "$site" "$lan"; do
    add_namespace "$ns"
done
link "$prom" "${tag}p" 10.78.1.1/24 "$site" "${tag}u" 10.78.1.2/24
link "$site" "${tag}d" 10.77.1.1/24 "$lan" "${tag}v" 10.77.1.2/24
# The device pages' addresses, and the way from prom to them and back.
ip -n "$lan" addr add 10.77.1.20/24 dev "${tag}v" && ip -n "$lan" addr add 10.77.1.21/24 dev "${tag}v" &&
    ip -n "$lan" route add default via 10.77.1.1 &&
    ip -n "$prom" route add 10.77.1.0/24 via 10.78.1.2 &&
    ip netns exec "$site" sysctl -qw net.ipv4.ip_forward=1 || { echo "FAIL: cannot route to the lan"; exit 1; }

declare -A sim_pid
# start_sim NAME ARGS...: a simulator in the lan, ready when it says so.
start_sim() {
    local name="$1"
    shift
    ip netns exec "$lan" "$sim" "$@" --quiet >"$work/sim-$name.out" 2>>"$work/sim-$name.log" </dev/null &
    sim_pid[$name]=$!
    pids+=("${sim_pid[$name]}")
    wait_ready "$work/sim-$name.out" "simulator $name"
}
start_sim search --device Shed,10.77.1.20 --device Silo,10.77.1.21
start_sim shed --port 10002 --http --device Shed,10.77.1.20
start_sim silo --port 10003 --http --device Silo,10.77.1.21

# Certificates, the password and the web configuration.
openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ca.key" 2>/dev/null &&
    openssl req -x509 -new -key "$work/ca.key" -subj "/CN=lumivex lab CA" -days 2 \
        -addext basicConstraints=critical,CA:TRUE -out "$work/ca.pem" 2>/dev/null &&
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/server.key" 2>/dev/null &&
    openssl req -new -key "$work/server.key" -subj "/CN=lumivex exporter" -out "$work/server.csr" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nsubjectAltName=IP:10.78.1.2\n' >"$work/server.ext" &&
    openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -set_serial 0x1f \
        -days 2 -extfile "$work/server.ext" -out "$work/server.pem" 2>/dev/null ||
    { echo "FAIL: openssl cannot make the certificates"; exit 1; }
hash="$(python3 -c 'import crypt; print(crypt.crypt("lab secret", crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=16)))' 2>/dev/null)"
[[ "$hash" == '$2b$'* ]] || { echo "FAIL: no bcrypt hash from python3's crypt: '$hash'"; exit 1; }
printf 'lab secret' >"$work/password"
cat >"$work/web.yml" <<EOF
tls_server_config:
  cert_file: $work/server.pem
  key_file: $work/server.key
basic_auth_users:
  prometheus: $hash
EOF

# Searches every 5 s; a device lost stays listed on /targets for the test's length.
ip netns exec "$site" "$exporter" --interface "${tag}d" --watch 5 --forget-after 600 \
    --web.listen-address 10.78.1.2:19410 --web.config.file "$work/web.yml" 2>"$work/exporter.log" </dev/null &
pids+=($!)

cat >"$work/blackbox.yml" <<EOF
modules:
  http_2xx:
    prober: http
    timeout: 1s
    http:
      preferred_ip_protocol: ip4
EOF
ip netns exec "$prom" prometheus-blackbox-exporter --config.file="$work/blackbox.yml" \
    --web.listen-address=127.0.0.1:9115 >"$work/blackbox.log" 2>&1 </dev/null &
pids+=($!)

# The example job's relabelling, read from the shipped file, under a job
# whose service discovery reaches the exporter over https.
relabel="$(sed -n '/^    relabel_configs:/,$p' "$blackbox_example")"
[[ -n "$relabel" ]] || { echo "FAIL: no relabel_configs in $blackbox_example"; exit 1; }
cat >"$work/prometheus.yml" <<EOF
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: lumivex-https
    scheme: https
    tls_config:
      ca_file: $work/ca.pem
    basic_auth:
      username: prometheus
      password_file: $work/password
    static_configs:
      - targets: ["10.78.1.2:19410"]
  - job_name: lumivex-device-pages
    metrics_path: /probe
    params:
      module: [http_2xx]
    http_sd_configs:
      - url: https://10.78.1.2:19410/targets
        refresh_interval: 1s
        tls_config:
          ca_file: $work/ca.pem
        basic_auth:
          username: prometheus
          password_file: $work/password
$relabel
EOF
start_prometheus "$prom"

# query EXPRESSION: the value of the one sample of an instant query, "none"
# when the result is empty.
query() {
    prometheus_value "$prom" "$1"
}

# until_value SECONDS WHAT EXPRESSION VALUE: polls until the query reads VALUE.
until_value() {
    local deadline=$((SECONDS + $1)) value
    for (( ; ; )); do
        value="$(query "$3")"
        [[ "$value" == "$4" ]] && { echo "ok: $2"; return 0; }
        if ((SECONDS >= deadline)); then
            echo "FAIL: $2: '$3' last read '$value', not '$4'"
            failures=$((failures + 1))
            return 1
        fi
        sleep 0.5
    done
}

until_value 30 "https with basic auth: up is 1" 'up{job="lumivex-https"}' 1 ||
    { cat "$work/exporter.log" "$work/prometheus.log"; exit 1; }
until_value 15 "both devices arrive over https" 'count(lumivex_device_up{job="lumivex-https"} == 1)' 2

until_value 30 "Shed's page probed: probe_success 1" \
    'probe_success{job="lumivex-device-pages",name="Shed",address="10.77.1.20",instance="10.77.1.20"}' 1 ||
    { cat "$work/blackbox.log" "$work/prometheus.log"; exit 1; }
until_value 10 "Silo's page probed: probe_success 1" \
    'probe_success{job="lumivex-device-pages",name="Silo",address="10.77.1.21",instance="10.77.1.21"}' 1
check "one probe per device" 2 "$(query 'count(probe_success{job="lumivex-device-pages"})')"

# Silo's page stops; its device stays listed (the search simulator answers).
kill -TERM "${sim_pid[silo]}"
wait "${sim_pid[silo]}" 2>/dev/null
until_value 15 "Silo's page stopped: probe_success 0" 'probe_success{job="lumivex-device-pages",name="Silo"}' 0
# Shed's reads 1 in a probe made after Silo's read 0.
silo_down_at="$(query 'timestamp(probe_success{job="lumivex-device-pages",name="Silo"})')"
until_value 10 "Shed probed again after that" \
    "timestamp(probe_success{job=\"lumivex-device-pages\",name=\"Shed\"}) > bool $silo_down_at" 1
check "Shed's page still answers" 1 "$(query 'probe_success{job="lumivex-device-pages",name="Shed"}')"
check "Silo's stays 0" 0 "$(query 'probe_success{job="lumivex-device-pages",name="Silo"}')"

[[ $failures -eq 0 ]] || cat "$work/exporter.log" "$work/prometheus.log" "$work/blackbox.log"
[[ $failures -eq 0 ]]
