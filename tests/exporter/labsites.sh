#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by the exporter's lab tests, after checks.sh: a scratch folder, and
# network namespaces and processes that go when the test ends, whatever
# ends it; and veth links between the namespaces.
# lab_needs TOOL...: the test is skipped (77) unless it runs as root, which
# network namespaces need, with every TOOL on PATH.
lab_needs() {
    [[ $(id -u) -eq 0 ]] || { echo "needs root for network namespaces; skipped"; exit 77; }
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
    done
}

# lab_start TAG: namespaces are named TAG-..., the folder is $work.
lab_start() {
    tag="$1"
    work="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-$1.XXXXXX")"
    namespaces=()
    pids=()
    trap lab_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

lab_cleanup() {
    local pid ns
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    for ns in "${namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$work"
}

add_namespace() {
    ip netns add "$1" || { echo "cannot create namespace $1; skipped"; exit 77; }
    namespaces+=("$1")
    ip -n "$1" link set lo up
}

# link NS_A IF_A ADDRESS_A NS_B IF_B ADDRESS_B: a veth pair, up, with broadcast addresses.
link() {
    ip link add "$2" netns "$1" type veth peer name "$5" netns "$4" &&
        ip -n "$1" addr add "$3" broadcast + dev "$2" &&
        ip -n "$4" addr add "$6" broadcast + dev "$5" &&
        ip -n "$1" link set "$2" up && ip -n "$4" link set "$5" up || { echo "FAIL: cannot link $1 and $4"; exit 1; }
    wait_until 10 "the link $2 to come up" \
        sh -c "ip -n $1 -o link show dev $2 | grep -q ' state UP ' && ip -n $4 -o link show dev $5 | grep -q ' state UP '"
}

# start_prometheus NS: Prometheus in NS on 127.0.0.1:9090 with
# $work/prometheus.yml, which promtool checks first; its log is
# $work/prometheus.log. Started by ip netns exec itself, so that the id the
# clean-up ends is the program's own.
start_prometheus() {
    promtool check config "$work/prometheus.yml" >"$work/promtool.log" 2>&1 ||
        { echo "FAIL: promtool check config:"; cat "$work/promtool.log"; exit 1; }
    ip netns exec "$1" prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
        --web.listen-address=127.0.0.1:9090 --log.level=warn >"$work/prometheus.log" 2>&1 </dev/null &
    pids+=($!)
}

# prometheus_value NS EXPRESSION: the value of the one sample of an instant
# query to the Prometheus in NS, "none" when the result is empty.
prometheus_value() {
    ip netns exec "$1" curl -s --max-time 2 --get --data-urlencode "query=$2" http://127.0.0.1:9090/api/v1/query |
        python3 -c 'import json, sys
result = json.load(sys.stdin)["data"]["result"]
print(result[0]["value"][1] if result else "none")' 2>/dev/null
}

# quick_rules RULES: the alert rules of the file RULES with every `for:` at
# SECONDS (default 2), in $work/rules.yml: the shipped rules wait minutes,
# which a test cannot.
quick_rules() {
    sed -E "s/^( *for:).*/\\1 ${2:-2}s/" "$1" >"$work/rules.yml"
}
