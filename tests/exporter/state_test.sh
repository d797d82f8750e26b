#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The watch's devices kept across restarts (--state.directory), with the real
# programs on 127.0.0.1 (and 127.0.0.2, a second simulator on the same port):
#   restart: a device lost before a restart (SIGTERM) is lost at the first
#     scrape after it, with its first-seen time as before;
#   forget-after: it is forgotten forget-after after it was lost, counted
#     across the restart and the time the exporter was down, not later; one
#     lost longer than that while the exporter was down is gone at its start;
#   kill -9: killed while it writes the first search's 2,000 devices, an
#     exporter starts again from what was written, nothing moved aside;
#   damage: a state file that is no database is moved aside, said in one
#     line, and the exporter starts empty and serves;
#   a state directory that is not there: one line, exit status 1.
#   state_test.sh EXPORTER SIM
set -uo pipefail
exporter="$1"
sim="$2"
for tool in curl python3 sqlite3; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0
scratch_area  # $work, and $pids ended on exit

readonly Period=5   # the shortest --watch
readonly Forget=15    # --forget-after, in seconds
readonly Downtime=10  # how long the exporter is down after Barn is lost: less than
                      # Forget, more than the lateness the check below allows

# scrape PORT: the metrics, or nothing when the exporter does not answer.
scrape() {
    curl -s --max-time 2 "http://127.0.0.1:$1/metrics"
}
# device_value METRIC NAME FILE: the value of the device's sample in a scrape.
device_value() {
    sed -nE "s/^$1\{name=\"$2\",[^}]*\} (.*)$/\1/p" "$3"
}
# state_of NAME FILE: up, down or gone.
state_of() {
    case "$(device_value lumivex_device_up "$1" "$2")" in
    1) echo up ;;
    0) echo down ;;
    *) echo gone ;;
    esac
}
# scraped PORT FILE: a scrape answered, kept in FILE.
scraped() {
    scrape "$1" >"$2.new" && [[ -s "$2.new" ]] && mv "$2.new" "$2"
}
# device_is NAME STATE PORT FILE: a scrape shows the device so.
device_is() {
    scraped "$3" "$4" && [[ "$(state_of "$1" "$4")" == "$2" ]]
}

# start_exporter NAME ARGUMENTS...: an exporter on a free port ($web_port,
# its pid $exporter_pid, its stderr $work/NAME.log) keeping its state in
# $work/NAME.state.
start_exporter() {
    local name="$1"
    shift
    web_port="$(free_port)"
    "$exporter" --watch "$Period" --web.listen-address "127.0.0.1:$web_port" \
        --state.directory "$work/$name.state" "$@" 2>>"$work/$name.log" &
    exporter_pid=$!
    pids+=("$exporter_pid")
}
first_scrape() {
    wait_until 10 "the exporter to serve" scraped "$web_port" "$1"
}

# Restart and forget-after: Roof keeps answering, Barn answers two searches
# (so it is a member of the site) and stops.
mkdir "$work/restart.state"
"$sim" --listen 127.0.0.1 --port 0 --device 'Roof,10.77.1.20' >"$work/roof.out" 2>/dev/null &
roof_pid=$!
pids+=("$roof_pid")
wait_ready "$work/roof.out" "the simulator of Roof"
"$sim" --listen 127.0.0.2 --port "$ready_port" --device 'Barn,10.77.1.21' >"$work/barn.out" 2>/dev/null &
barn_pid=$!
pids+=("$barn_pid")
wait_ready "$work/barn.out" "the simulator of Barn"
watch_options=(--host 127.0.0.1 --host 127.0.0.2 --port "$ready_port" --lost-after 1 --forget-after "${Forget}s")
start_exporter restart "${watch_options[@]}"
searches_with_barn() {
    scraped "$web_port" "$work/before" && [[ "$(state_of Barn "$work/before")" == up ]] &&
        (($(sed -nE 's/^lumivex_searches_total ([0-9]+)$/\1/p' "$work/before") >= 2))
}
wait_until $((Period * 2 + 10)) "two searches to find Barn" searches_with_barn
kill -TERM "$barn_pid"
wait_until $((Period * 2 + 10)) "Barn to be lost" device_is Barn down "$web_port" "$work/before"
first_seen="$(device_value lumivex_device_first_seen_timestamp_seconds Barn "$work/before")"
kill -TERM "$exporter_pid"
wait "$exporter_pid"
check "restart: the exporter ends on SIGTERM" 0 $?
lost_since_ns="$(sqlite3 "$work/restart.state/devices.sqlite" \
    "SELECT lost_since_ns FROM devices WHERE instr(record, CAST('Barn' AS BLOB)) > 0 AND state = 2")"

sleep "$Downtime"  # down, as for an upgrade: were forget-after counted anew from the start, it would show
start_exporter restart "${watch_options[@]}"
first_scrape "$work/after"
check "restart: Barn at the first scrape after the restart" "down $first_seen" \
    "$(state_of Barn "$work/after") $(device_value lumivex_device_first_seen_timestamp_seconds Barn "$work/after")"
check "restart: Roof at the first scrape after the restart" up "$(state_of Roof "$work/after")"
check "restart: the state it started from" \
    "lumivex-exporter: keeping the state in $work/restart.state/devices.sqlite: 2 devices known, 1 of them lost" \
    "$(grep 'keeping the state' "$work/restart.log" | tail -n 1)"

wait_until $((Forget + Period + 10)) "Barn to be forgotten" device_is Barn gone "$web_port" "$work/forgotten"
gone_us="$(date +%s%6N)"
check "forget-after: Barn lost in the state written" lost "$([[ "$lost_since_ns" =~ ^[0-9]+$ ]] && echo lost)"
due_us=$((${lost_since_ns:-0} / 1000 + Forget * 1000000))
# It goes at the end of the first search after it is due: a period and a
# search (about 2 s) later at most.
late_us=$((gone_us - due_us))
check "forget-after: Barn forgotten $Forget s after it was lost, across the restart, within a period and a search" \
    "in time" "$( ((late_us >= 0 && late_us <= (Period + 3) * 1000000)) && echo "in time" ||
        echo "$((late_us / 1000)) ms after it was due")"
check "forget-after: Roof stays" up "$(state_of Roof "$work/forgotten")"

# Lost longer than forget-after while the exporter was down: forgotten at
# its start, before the first search.
kill -TERM "$roof_pid"
wait_until $((Period * 2 + 10)) "Roof to be lost" device_is Roof down "$web_port" "$work/roof-lost"
kill -TERM "$exporter_pid"
wait "$exporter_pid"
start_exporter restart --host 127.0.0.1 --port "$ready_port" --lost-after 1 --forget-after 0
first_scrape "$work/roof-gone"
check "forget-after: a device lost longer than it while down, forgotten at the start" \
    "lumivex-exporter: keeping the state in $work/restart.state/devices.sqlite: 0 devices known, 0 of them lost
gone" "$(grep 'keeping the state' "$work/restart.log" | tail -n 1)
$(state_of Roof "$work/roof-gone")"
kill -TERM "$exporter_pid"
wait "$exporter_pid"

# kill -9 while the first search's 2,000 devices are written: when the log
# has grown past what opening the state writes, then after each delay.
"$sim" --listen 127.0.0.1 --port 0 --devices 2000 >"$work/many.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/many.out" "the simulator of 2,000 devices"
many_port="$ready_port"
wal_grown() {
    (($(stat -c %s "$work/$1.state/devices.sqlite-wal" 2>/dev/null || echo 0) > 32768))
}
for delay in 0 0.002 0.01 0.05; do
    name="kill-$delay"
    mkdir "$work/$name.state"
    start_exporter "$name" --host 127.0.0.1 --port "$many_port"
    wait_until 20 "the exporter to write the devices ($name)" wal_grown "$name"
    sleep "$delay"  # the moment of the kill, once the write has begun
    kill -KILL "$exporter_pid"
    wait "$exporter_pid" 2>/dev/null
    start_exporter "$name" --host 127.0.0.1 --port "$many_port"
    first_scrape "$work/$name.scrape"
    restored="$(grep -c '^lumivex_device_up{' "$work/$name.scrape")"
    check "kill -9 after $delay s of writing: starts again, nothing moved aside, the devices of a whole write" \
        "no line moved aside, 0 or 2000 devices" \
        "$(grep -c 'moved aside' "$work/$name.log" | sed 's/^0$/no/') line moved aside, $(
            [[ "$restored" == 0 || "$restored" == 2000 ]] && echo "0 or 2000" || echo "$restored") devices"
    if [[ "$delay" == 0.05 ]]; then
        check "kill -9 after $delay s: the 2000 devices written come back" 2000 "$restored"
    fi
    kill -TERM "$exporter_pid"
    wait "$exporter_pid"
done

# A damaged state file: moved aside whole, one line naming both paths.
mkdir "$work/damaged.state"
head -c 8192 /dev/urandom >"$work/damaged.state/devices.sqlite"
cp "$work/damaged.state/devices.sqlite" "$work/damaged.copy"
start_exporter damaged --host 127.0.0.1 --port "$many_port"
first_scrape "$work/damaged.scrape"
aside="$(find "$work/damaged.state" -name 'devices.sqlite.unreadable-*' ! -name '*-wal' ! -name '*-shm')"
check "damaged: the file moved aside is the damaged one" same \
    "$(cmp -s "$work/damaged.copy" "$aside" && echo same || echo "not the same ('$aside')")"
# The call that finds it out depends on the bytes.
check "damaged: one line says so, naming both paths" \
    "lumivex-exporter: the state file $work/damaged.state/devices.sqlite cannot be read (sqlite3_CALL: file is not a database): moved aside to $aside; starting with no devices known" \
    "$(grep 'moved aside' "$work/damaged.log" | sed -E 's/\(sqlite3_[a-z0-9_]+: /(sqlite3_CALL: /')"
check "damaged: the exporter serves, with no device known" "serves, 0 devices" \
    "$(grep -q '^lumivex_searches_total ' "$work/damaged.scrape" && echo serves), $(
        grep -c '^lumivex_device_up{' "$work/damaged.scrape") devices"
kill -TERM "$exporter_pid"
wait "$exporter_pid"

# A state directory that is not there: refused at start.
"$exporter" --host 127.0.0.1 --port "$many_port" --web.listen-address "127.0.0.1:$(free_port)" \
    --state.directory "$work/not-there" 2>"$work/not-there.log"
status=$?
check "a state directory that is not there: exit status 1 and one line" \
    "1
lumivex-exporter: cannot keep the state: $work/not-there/devices.sqlite: sqlite3_open_v2: unable to open database file: No such file or directory" \
    "$status
$(cat "$work/not-there.log")"

if ((failures != 0)); then
    for log in "$work"/*.log; do
        sed "s|^|  $(basename "$log"): |" "$log"
    done
fi
[[ $failures -eq 0 ]]
