#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lumivex-discover against lumivex-sim on 127.0.0.1 and 127.0.0.2 only: the
# real binaries, the whole protocol, exact output in every format, streaming,
# several hosts, watching, the exit statuses.
#   discover_loopback_test.sh DISCOVER SIM VERSION
set -uo pipefail
discover="$1"
sim="$2"
version="$3"
workdir="$(mktemp -d)"
sim_pid=""
more_sims=()
failures=0

cleanup() {
    [[ -n "$sim_pid" ]] && kill -TERM "$sim_pid" 2>/dev/null
    for pid in "${more_sims[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    rm -rf "$workdir"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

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
wait_ready "$workdir/ready" "the simulator"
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
  {"name": "OK", "address": "0.0.0.0", "url": null, "fields": {"7": "beef", "12": "4f4b"}, '"$from"', "reachability": "unknown", "answeredMs": N}
]' "$(no_time <<<"$json")"
check "no progress line when stderr is not a terminal" "" "$(cat "$workdir/err")"

lines="$("$discover" --host 127.0.0.1 --port "$port")"
check "lines exit status" 0 $?
# The simulator's log says "answered" once per request; a search sends three.
answers=6  # the two searches above
searched() {  # searched [REQUESTS]
    answers=$((answers + ${1:-3}))
}
check "lines output" $'Roof-AP 192.168.1.20\nEvil\xef\xbf\xbd\xef\xbf\xbd[2J"<b> 10.0.0.66\nCafé 172.16.0.1\nOK 0.0.0.0' "$lines"

# A failed write of the results is a failed run, named on stderr. The reader
# of the pipe is gone long before the search ends and the tool writes; the
# shell's ignored SIGPIPE is passed on, so the write itself fails.
# With $within set, the tool runs under timeout for that many seconds.
discover_into() {  # discover_into full|closed|gone-pipe ARGUMENTS...
    local into="$1" run=("$discover")
    shift
    [[ -n "${within:-}" ]] && run=(timeout "$within" "$discover")
    case "$into" in
    full) "${run[@]}" "$@" >/dev/full 2>"$workdir/err" ;;
    closed) "${run[@]}" "$@" >&- 2>"$workdir/err" ;;
    gone-pipe) (trap '' PIPE; "${run[@]}" "$@" 2>"$workdir/err" | true; exit "${PIPESTATUS[0]}") ;;
    esac
}
write_cases=(
    "full|No space left on device|--host 127.0.0.1 --port $port --json"
    "closed|Bad file descriptor|--host 127.0.0.1 --port $port"
    "gone-pipe|Broken pipe|--host 127.0.0.1 --port $port"
    "full|No space left on device|--version"
    "closed|Bad file descriptor|--help"
    # A stream fails at its first device, before a later request is due: one request.
    "full|No space left on device|--host 127.0.0.1 --port $port --stream --format jsonl --requests 1"
    "closed|Bad file descriptor|--host 127.0.0.1 --port $port --stream --requests 1"
    # The CSV header fails before the request goes out, so the simulator
    # never hears of it: its arguments do not start with --host.
    "full|No space left on device|--stream --format csv --host 127.0.0.1 --port $port"
)
for write_case in "${write_cases[@]}"; do
    IFS='|' read -r into description arguments <<<"$write_case"
    if [[ "$arguments" == --host*--requests\ 1 ]]; then
        searched 1
    elif [[ "$arguments" == --host* ]]; then
        searched
    fi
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
answered_all() {
    (($(answered) == answers))
}
stop_mid_search() {  # stop_mid_search SIGNAL: the status in $?
    searched
    set -m
    "$discover" --host 127.0.0.1 --port "$port" >"$workdir/out" 2>"$workdir/err" &
    local pid=$!
    set +m
    wait_until 10 "the simulator to answer the search in full" answered_all
    kill "-$1" "$pid"
    wait "$pid"
}
# With a terminal (script(1) gives it one) the progress line shows; the
# signal must blank it before the tool goes.
stop_on_terminal() {  # stop_on_terminal SIGNAL: the terminal's text in $workdir/tty, the status in $?
    searched
    rm -f "$workdir/pid"
    set -m
    # script runs this through $SHELL; each shell execs the next, so no shell is left
    # to wait on the tool and report how it ended on the terminal ("Terminated").
    script -qec "exec sh -c 'echo \$\$ >\"$workdir/pid\"; exec \"$discover\" --host 127.0.0.1 --port $port'" \
        /dev/null >"$workdir/tty" </dev/null &
    local script_pid=$!
    set +m
    wait_until 10 "the tool to start on a terminal" test -s "$workdir/pid"
    wait_until 10 "the simulator to answer the search on a terminal in full" answered_all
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

# Every format holds the same devices in the same order; the time of answer varies.
"$discover" --host 127.0.0.1 --port "$port" --format jsonl >"$workdir/jsonl"
check "jsonl exit status" 0 $?
searched
printf '%s\n' "$json" >"$workdir/json"
check "jsonl: one object a line, the members of the json array in order" "4 objects, the same" "$(
    python3 - "$workdir/json" "$workdir/jsonl" <<'EOF'
import json, sys
array = json.load(open(sys.argv[1], encoding="utf-8"))
text = open(sys.argv[2], encoding="utf-8").read()
assert text.endswith("\n"), "the last line ends"
objects = [json.loads(line) for line in text[:-1].split("\n")]
assert all(isinstance(o, dict) for o in objects), "one object a line"
for o in array + objects:
    del o["answeredMs"]
print(len(objects), "objects,", "the same" if objects == array else "not the same")
EOF
)"

"$discover" --host 127.0.0.1 --port "$port" --format csv >"$workdir/csv"
check "csv exit status" 0 $?
searched
# Read back as a spreadsheet would: a name holds a quote; lines end in CRLF.
csv_read="$(
    python3 - "$workdir/csv" <<'EOF'
import csv, sys
raw = open(sys.argv[1], "rb").read()
assert raw.endswith(b"\r\n") and raw.count(b"\n") == raw.count(b"\r\n"), "CRLF line ends"
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, strict=True))
print(",".join(rows[0]))
for row in rows[1:]:
    assert len(row) == 7 and row[6].isdigit(), row
    print(row[0] + " " + row[1], *row[2:6], sep="|")
EOF
)"
sender="lo|127.0.0.1:$port"
check "csv read back with a CSV reader" "name,address,url,interface,sender,reachability,answered_ms
Roof-AP 192.168.1.20|http://192.168.1.20|$sender|other-network
Evil"$'\xef\xbf\xbd\xef\xbf\xbd'"[2J\"<b> 10.0.0.66|http://10.0.0.66|$sender|other-network
Café 172.16.0.1|http://172.16.0.1|$sender|other-network
OK 0.0.0.0||$sender|unknown" "$csv_read"
check "csv names and addresses are the lines'" "$lines" "$(sed 1d <<<"$csv_read" | cut -d'|' -f1)"

has_lines() {  # has_lines FILE N: FILE holds N lines or more
    (($(wc -l <"$1") >= $2))
}
# --stream prints what the plain run prints, each device while the search
# still runs: its first line is there before the process has ended (a search
# lasts 2 s after the last reply; the simulator answers at once).
printf '%s\n' "$lines" >"$workdir/lines"
for format in lines jsonl csv; do
    searched
    : >"$workdir/stream.$format"
    "$discover" --host 127.0.0.1 --port "$port" --format "$format" --stream >"$workdir/stream.$format" 2>&1 &
    stream_pid=$!
    [[ "$format" == csv ]] && first_lines=2 || first_lines=1
    wait_until 10 "the first device of --stream --format $format" has_lines "$workdir/stream.$format" "$first_lines"
    kill -0 "$stream_pid" 2>/dev/null
    check "--stream --format $format: the first device out while the search runs" 0 $?
    wait "$stream_pid"
    check "--stream --format $format: exit status" 0 $?
    check "--stream --format $format: the plain run's devices in its order" \
        "$(no_time <"$workdir/$format")" "$(no_time <"$workdir/stream.$format")"
done

# Several hosts: one request to each from one socket. Two simulators on one
# port, on 127.0.0.1 and 127.0.0.2.
start_more_sim() {  # start_more_sim NAME ARGUMENTS...: the port in $more_port
    local name="$1"
    shift
    : >"$workdir/$name.ready"
    "$sim" "$@" >"$workdir/$name.ready" 2>"$workdir/$name.log" &
    more_sims+=($!)
    wait_ready "$workdir/$name.ready" "the simulator $name"
    more_port="$ready_port"
}
start_more_sim one --listen 127.0.0.1 --port 0 --device "One,10.1.0.1"
pair_port="$more_port"
start_more_sim two --listen 127.0.0.2 --port "$pair_port" --device "Two,10.2.0.2"
"$discover" --host 127.0.0.1 --host 127.0.0.2 --port "$pair_port" --format csv >"$workdir/pair" 2>"$workdir/err" &
pair_pid=$!
# The same search out of lo only, beside it.
"$discover" --host 127.0.0.1 --interface lo --port "$pair_port" >"$workdir/lo" 2>&1
check "--interface lo: exit status" 0 $?
check "--interface lo: the device" "One 10.1.0.1" "$(cat "$workdir/lo")"
wait "$pair_pid"
check "two --host: exit status" 0 $?
check "two --host: both devices, each from its own simulator" \
    "One,10.1.0.1,http://10.1.0.1,lo,127.0.0.1:$pair_port,other-network,N
Two,10.2.0.2,http://10.2.0.2,lo,127.0.0.2:$pair_port,other-network,N" \
    "$(sed 1d "$workdir/pair" | no_time | tr -d '\r' | sort)"
check "two --host: each simulator asked three times by them, 127.0.0.1 three more by --interface lo" "6 3" \
    "$(grep -c '^answered ' "$workdir/one.log") $(grep -c '^answered ' "$workdir/two.log")"
"$discover" --host 127.0.0.1 --interface lumivex-none0 --port "$pair_port" >"$workdir/out" 2>"$workdir/err"
check "--interface that is not there: exit status" 2 $?
check "--interface that is not there: message" \
    "lumivex-discover: --interface: no network interface named 'lumivex-none0'" "$(head -1 "$workdir/err")"
check "--interface that is not there: no output" "" "$(cat "$workdir/out")"

# --watch: every device found by the first search, lost once the simulator
# that answered has gone; SIGTERM ends it with 0.
start_more_sim watched --listen 127.0.0.1 --port 0 --device "Roof-AP,192.168.1.20" --device "Barn,10.0.0.7"
watched_sim=${more_sims[-1]}
"$discover" --host 127.0.0.1 --port "$more_port" --watch 3 >"$workdir/watch" 2>"$workdir/watch.err" &
watch_pid=$!
wait_until 15 "the first search of the watch to find both devices" has_lines "$workdir/watch" 2
kill -TERM "$watched_sim"
wait "$watched_sim"
wait_until 15 "a later search of the watch to lose both" has_lines "$workdir/watch" 4
kill -TERM "$watch_pid"
wait "$watch_pid"
check "--watch: SIGTERM ends it with 0" 0 $?
watched_from="\"interface\": \"lo\", \"sender\": \"127.0.0.1:$more_port\", \"reachability\": \"other-network\", \"answeredMs\": N"
roof="{\"name\": \"Roof-AP\", \"address\": \"192.168.1.20\", \"url\": \"http://192.168.1.20\", \"fields\": {\"2\": \"000000000000c0a80114\", \"12\": \"526f6f662d4150\"}, $watched_from}"
barn="{\"name\": \"Barn\", \"address\": \"10.0.0.7\", \"url\": \"http://10.0.0.7\", \"fields\": {\"2\": \"0000000000000a000007\", \"12\": \"4261726e\"}, $watched_from}"
check "--watch: the events, each at its time" "{\"event\": \"found\", \"time\": \"T\", \"device\": $roof}
{\"event\": \"found\", \"time\": \"T\", \"device\": $barn}
{\"event\": \"lost\", \"time\": \"T\", \"device\": $roof}
{\"event\": \"lost\", \"time\": \"T\", \"device\": $barn}" "$(no_time <"$workdir/watch")"
check "--watch: nothing on stderr" "" "$(cat "$workdir/watch.err")"

# A watch whose events cannot be written ends at its first event with the
# one-shot run's write error, instead of searching on for nobody; timeout
# only bounds the wait for that end (124: it ran on).
start_more_sim unwritten --listen 127.0.0.1 --port 0 --device "Roof-AP,192.168.1.20"
for write_case in "full|No space left on device|" "closed|Bad file descriptor|" "gone-pipe|Broken pipe|" \
    "full|No space left on device|--format lines"; do
    IFS='|' read -r into description format <<<"$write_case"
    # shellcheck disable=SC2086
    within=20 discover_into "$into" --watch 3 --host 127.0.0.1 --port "$more_port" $format
    check "--watch${format:+ $format}, stdout $into: exit status" 1 $?
    check "--watch${format:+ $format}, stdout $into: message" "lumivex-discover: write error: $description" \
        "$(cat "$workdir/err")"
done

# SIGINT in the middle of a search ends the watch at once, with 0 and no
# half of a search's events. The simulator spreads its replies over 10 s, so
# that the search lasts longer than that; the tool is in the search while
# it catches the stop signals and does not hold them back (SigCgt, SigBlk).
start_more_sim spread --listen 127.0.0.1 --port 0 --devices 10 --spread 10000
in_search() {  # in_search PID
    local caught blocked stop=$((1 << 1 | 1 << 14))  # SIGINT 2, SIGTERM 15
    caught="$(sed -n 's/^SigCgt:\t*//p' "/proc/$1/status" 2>/dev/null)"
    blocked="$(sed -n 's/^SigBlk:\t*//p' "/proc/$1/status" 2>/dev/null)"
    [[ -n "$caught" && -n "$blocked" ]] && (((16#$caught & stop) == stop && (16#$blocked & stop) == 0))
}
set -m
"$discover" --host 127.0.0.1 --port "$more_port" --watch 3 >"$workdir/watch" 2>"$workdir/watch.err" &
watch_pid=$!
set +m
wait_until 5 "the watch to be in its first search" in_search "$watch_pid"
signalled_at=$(date +%s%N)
kill -INT "$watch_pid"
wait "$watch_pid"
check "--watch: SIGINT mid-search ends it with 0" 0 $?
check "--watch: SIGINT mid-search ends it at once, not at the end of the search" 1 \
    $((($(date +%s%N) - signalled_at) / 1000000 < 2000))
check "--watch: SIGINT mid-search prints nothing" "" "$(cat "$workdir/watch" "$workdir/watch.err")"

# A reader that stops reading cannot keep SIGTERM from ending the watch: the
# first search's 2000 events fill the pipe, and the tool, waiting for room,
# still ends with 0 at once, the pipe holding whole lines only.
start_more_sim many --listen 127.0.0.1 --port 0 --devices 2000
mkfifo "$workdir/stalled"
exec 7<>"$workdir/stalled"
"$discover" --host 127.0.0.1 --port "$more_port" --watch 3 -f jsonl >"$workdir/stalled" 2>"$workdir/watch.err" &
watch_pid=$!
pipe_full() {  # pipe_full FD: the pipe holds nearly all it can (64 KiB)
    python3 -c 'import fcntl, struct, sys, termios
held = struct.unpack("i", fcntl.ioctl(int(sys.argv[1]), termios.FIONREAD, b"\0" * 4))[0]
sys.exit(0 if held > 60000 else 1)' "$1"
}
wait_until 15 "the pipe of a reader that stopped reading to fill" pipe_full 7
signalled_at=$(date +%s%N)
kill -TERM "$watch_pid"
wait "$watch_pid"
check "--watch: SIGTERM while the output waits for room ends it with 0" 0 $?
check "--watch: ... at once" 1 $((($(date +%s%N) - signalled_at) / 1000000 < 1000))
held="$(timeout 5 python3 -c 'import os, sys
os.set_blocking(7, False)
data = b""
while True:
    try:
        chunk = os.read(7, 65536)
    except BlockingIOError:
        break
    data += chunk
sys.stdout.write("whole lines" if data.endswith(b"\n") else "a line cut after %d bytes" % len(data))')"
check "--watch: SIGTERM cuts no line" "whole lines" "$held"
exec 7<&-
for pid in "${more_sims[@]}"; do
    kill -TERM "$pid" 2>/dev/null
done
more_sims=()

# Nobody listens on the simulator's port once it has gone: an empty list.
kill -TERM "$sim_pid"
wait "$sim_pid"
check "simulator exit status on SIGTERM" 0 $?
sim_pid=""
# SIGINT ends it with 0 too, but not when ignored since its start (a
# background job of a shell without job control): that one stays ignored.
set -m
start_more_sim interrupted --listen 127.0.0.1 --port 0 --device "One,10.1.0.1"
set +m
kill -INT "${more_sims[-1]}"
wait "${more_sims[-1]}"
check "simulator exit status on SIGINT" 0 $?
start_more_sim ignoring --listen 127.0.0.1 --port 0 --device "One,10.1.0.1"
kill -INT "${more_sims[-1]}"
# It answers a search sent after the signal: a signal it took would have
# ended it in the wait where the signal found it, before the search came.
check "simulator started with SIGINT ignored: still serving after SIGINT" "One 10.1.0.1" \
    "$("$discover" --host 127.0.0.1 --port "$more_port" --requests 1 2>/dev/null)"
kill -TERM "${more_sims[-1]}"
wait "${more_sims[-1]}"
check "simulator started with SIGINT ignored: exit status on SIGTERM" 0 $?
more_sims=()
check "one log line per answered request" "$answers" "$(grep -c '^answered 127\.0\.0\.1:[0-9]* with 5 of 5 replies$' "$workdir/log")"
check "nobody answers: empty json" "[]" "$("$discover" --host 127.0.0.1 --port "$port" --json)"

for bad in "--port 0" "--host 127.1" "--host" "--json=1" "--colour" "127.0.0.1" "--format xml" "--stream --json" \
    "--watch 0" "--requests 0" "--requests 11" "--lost-after 0" "--watch 3 --stream" "--watch 3 --format csv" "--interface=" \
    "-- 127.0.0.1" "--h" "-x" "-p" "-w 3 -s"; do
    # A destination on this machine where nobody listens comes first: were a
    # wrong command line taken, the search still sends nothing elsewhere.
    # shellcheck disable=SC2086
    "$discover" --host 127.0.0.1 --port "$port" $bad >"$workdir/out" 2>"$workdir/err"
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
check "version" "lumivex-discover $version" "$("$discover" --version)"

echo "$failures failed"
[[ $failures -eq 0 ]]
