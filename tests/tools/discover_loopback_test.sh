#!/usr/bin/env bash
# lumivex-discover against lumivex-sim on 127.0.0.1 only: the real binaries,
# the whole protocol, exact output in both formats, the exit statuses.
#   discover_loopback_test.sh DISCOVER SIM
set -uo pipefail
discover="$1"
sim="$2"
workdir="$(mktemp -d)"
sim_pid=""
failures=0

cleanup() {
    [[ -n "$sim_pid" ]] && kill -TERM "$sim_pid" 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT

check() {  # check NAME EXPECTED ACTUAL
    if [[ "$2" == "$3" ]]; then
        echo "ok: $1"
    else
        echo "FAIL: $1"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3")
        failures=$((failures + 1))
    fi
}

# A name with a newline, an escape sequence and a quote; one in Latin-1; one
# raw reply with an extra field type 7.
"$sim" --listen 127.0.0.1 --port 0 \
    --device "Roof-AP,192.168.1.20" \
    --device $'Evil\n\e[2J"<b>,10.0.0.66' \
    --device $'Caf\xe9,172.16.0.1' \
    --reply "01 00 00 0a 07 00 02 be ef 0c 00 02 4f 4b" \
    --device "Roof-AP,192.168.1.20" \
    >"$workdir/ready" 2>"$workdir/log" &
sim_pid=$!
for ((tries = 0; tries < 200; ++tries)); do
    grep -q '^ready ' "$workdir/ready" && break
    sleep 0.05
done
port="$(sed -n 's/^ready 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$workdir/ready")"
[[ -n "$port" ]] || { echo "FAIL: the simulator did not start"; cat "$workdir/log"; exit 1; }

json="$("$discover" --host 127.0.0.1 --port "$port" --json 2>"$workdir/err")"
check "json exit status" 0 $?
check "json output" '[
  {"name": "Roof-AP", "address": "192.168.1.20", "url": "http://192.168.1.20", "fields": {"2": "000000000000c0a80114", "12": "526f6f662d4150"}},
  {"name": "Evil\n\u001b[2J\"\u003cb\u003e", "address": "10.0.0.66", "url": "http://10.0.0.66", "fields": {"2": "0000000000000a000042", "12": "4576696c0a1b5b324a223c623e"}},
  {"name": "Café", "address": "172.16.0.1", "url": "http://172.16.0.1", "fields": {"2": "000000000000ac100001", "12": "436166e9"}},
  {"name": "OK", "address": "0.0.0.0", "url": "http://0.0.0.0", "fields": {"7": "beef", "12": "4f4b"}}
]' "$json"
check "no progress line when stderr is not a terminal" "" "$(cat "$workdir/err")"

lines="$("$discover" --host 127.0.0.1 --port "$port")"
check "lines exit status" 0 $?
check "lines output" $'Roof-AP 192.168.1.20\nEvil\ufffd\ufffd[2J"<b> 10.0.0.66\nCafé 172.16.0.1\nOK 0.0.0.0' "$lines"

# Nobody listens on the simulator's port once it has gone: an empty list.
kill -TERM "$sim_pid"
wait "$sim_pid"
check "simulator exit status on SIGTERM" 0 $?
sim_pid=""
check "one log line per answered request" 2 "$(grep -c '^answered 127\.0\.0\.1:[0-9]* with 5 of 5 replies$' "$workdir/log")"
check "nobody answers: empty json" "[]" "$("$discover" --host 127.0.0.1 --port "$port" --json)"

for bad in "--port 0" "--host 127.1" "--host" "--json=1" "--colour" "127.0.0.1"; do
    # shellcheck disable=SC2086
    "$discover" $bad >"$workdir/out" 2>"$workdir/err"
    check "usage error '$bad' exits 2" 2 $?
    check "usage error '$bad' prints nothing on stdout" "" "$(cat "$workdir/out")"
    check "usage error '$bad' shows the usage" 1 "$(grep -c '^Usage: lumivex-discover' "$workdir/err")"
done
"$sim" --devices 0 2>/dev/null
check "simulator usage error exits 2" 2 $?
check "version" "lumivex-discover 1.1.0" "$("$discover" --version)"

echo "$failures failed"
[[ $failures -eq 0 ]]
