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
# Replies come from the simulator on 127.0.0.1 through lo; the time of answer varies.
from="\"interface\": \"lo\", \"sender\": \"127.0.0.1:$port\""
check "json output" '[
  {"name": "Roof-AP", "address": "192.168.1.20", "url": "http://192.168.1.20", "fields": {"2": "000000000000c0a80114", "12": "526f6f662d4150"}, '"$from"', "reachability": "other-network", "answeredMs": N},
  {"name": "Evil\n\u001b[2J\"\u003cb\u003e", "address": "10.0.0.66", "url": "http://10.0.0.66", "fields": {"2": "0000000000000a000042", "12": "4576696c0a1b5b324a223c623e"}, '"$from"', "reachability": "other-network", "answeredMs": N},
  {"name": "Café", "address": "172.16.0.1", "url": "http://172.16.0.1", "fields": {"2": "000000000000ac100001", "12": "436166e9"}, '"$from"', "reachability": "other-network", "answeredMs": N},
  {"name": "OK", "address": "0.0.0.0", "url": "http://0.0.0.0", "fields": {"7": "beef", "12": "4f4b"}, '"$from"', "reachability": "unknown", "answeredMs": N}
]' "$(sed -E 's/"answeredMs": [0-9]+/"answeredMs": N/' <<<"$json")"
check "no progress line when stderr is not a terminal" "" "$(cat "$workdir/err")"

lines="$("$discover" --host 127.0.0.1 --port "$port")"
check "lines exit status" 0 $?
searches=2  # each one answered once the simulator's log says so
check "lines output" $'Roof-AP 192.168.1.20\nEvil\ufffd\ufffd[2J"<b> 10.0.0.66\nCafé 172.16.0.1\nOK 0.0.0.0' "$lines"

# A failed write of the results is a failed run, named on stderr. The reader
# of the pipe is gone long before the search ends and the tool writes; the
# shell's ignored SIGPIPE is passed on, so the write itself fails.
discover_into() {  # discover_into full|closed|gone-pipe ARGUMENTS...
    local into="$1"
    shift
    case "$into" in
    full) "$discover" "$@" >/dev/full 2>"$workdir/err" ;;
    closed) "$discover" "$@" >&- 2>"$workdir/err" ;;
    gone-pipe) (trap '' PIPE; "$discover" "$@" 2>"$workdir/err" | true; exit "${PIPESTATUS[0]}") ;;
    esac
}
write_cases=(
    "full|No space left on device|--host 127.0.0.1 --port $port --json"
    "closed|Bad file descriptor|--host 127.0.0.1 --port $port"
    "gone-pipe|Broken pipe|--host 127.0.0.1 --port $port"
    "full|No space left on device|--version"
    "closed|Bad file descriptor|--help"
)
for write_case in "${write_cases[@]}"; do
    IFS='|' read -r into description arguments <<<"$write_case"
    [[ "$arguments" == --host* ]] && searches=$((searches + 1))
    # shellcheck disable=SC2086
    discover_into "$into" $arguments
    check "stdout $into, $arguments: exit status" 1 $?
    check "stdout $into, $arguments: message" "lumivex-discover: write error: $description" "$(cat "$workdir/err")"
done

# SIGINT and SIGTERM mid-search still end the tool by the signal. Job control
# gives the background job the default SIGINT that a shell without it takes
# away. The signal comes once the simulator has answered in full, while the
# tool still collects: the search is under way and the log stays exact.
answered() {
    grep -c '^answered ' "$workdir/log"
}
stop_mid_search() {  # stop_mid_search SIGNAL: the status in $?
    searches=$((searches + 1))
    set -m
    "$discover" --host 127.0.0.1 --port "$port" >"$workdir/out" 2>"$workdir/err" &
    local pid=$!
    set +m
    for ((tries = 0; tries < 200; ++tries)); do
        (($(answered) == searches)) && break
        sleep 0.05
    done
    kill "-$1" "$pid"
    wait "$pid"
}
# With a terminal (script(1) gives it one) the progress line shows; the
# signal must blank it before the tool goes.
stop_on_terminal() {  # stop_on_terminal SIGNAL: the terminal's text in $workdir/tty, the status in $?
    searches=$((searches + 1))
    rm -f "$workdir/pid"
    set -m
    script -qec "sh -c 'echo \$\$ >\"$workdir/pid\"; exec \"$discover\" --host 127.0.0.1 --port $port'" \
        /dev/null >"$workdir/tty" </dev/null &
    local script_pid=$!
    set +m
    for ((tries = 0; tries < 200; ++tries)); do
        [[ -s "$workdir/pid" ]] && (($(answered) == searches)) && break
        sleep 0.05
    done
    kill "-$1" "$(cat "$workdir/pid")"
    wait "$script_pid"
}
blanked="Searching for devices...^M$(printf '%24s' '')^M"
for signal_case in INT:130 TERM:143; do
    signal="${signal_case%:*}"
    status="${signal_case#*:}"
    stop_mid_search "$signal"
    check "SIG$signal mid-search: exit status" "$status" $?
    check "SIG$signal mid-search: no output, no progress line off a terminal" "" "$(cat "$workdir/out" "$workdir/err")"
    stop_on_terminal "$signal"
    check "SIG$signal mid-search on a terminal: exit status" "$status" $?
    check "SIG$signal mid-search on a terminal: the line blanked" "$blanked" "$(cat -v "$workdir/tty")"
done

# Nobody listens on the simulator's port once it has gone: an empty list.
kill -TERM "$sim_pid"
wait "$sim_pid"
check "simulator exit status on SIGTERM" 0 $?
sim_pid=""
check "one log line per answered request" "$searches" "$(grep -c '^answered 127\.0\.0\.1:[0-9]* with 5 of 5 replies$' "$workdir/log")"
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
# A harness waiting for the ready line must not wait for ever when it cannot
# be written; timeout only keeps a hanging simulator from hanging the test.
for write_case in "full|No space left on device" "closed|Bad file descriptor"; do
    IFS='|' read -r into description <<<"$write_case"
    case "$into" in
    full) timeout 10 "$sim" --listen 127.0.0.1 --port 0 >/dev/full 2>"$workdir/err" ;;
    closed) timeout 10 "$sim" --listen 127.0.0.1 --port 0 >&- 2>"$workdir/err" ;;
    esac
    check "simulator ready line to stdout $into: exit status" 1 $?
    check "simulator ready line to stdout $into: message" "lumivex-sim: write error: $description" "$(cat "$workdir/err")"
done
check "version" "lumivex-discover 1.1.0" "$("$discover" --version)"

echo "$failures failed"
[[ $failures -eq 0 ]]
