#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The watch's options reach the exporter's watch, on 127.0.0.1: --requests
# sets how many requests a search sends (the simulator logs one line per
# request it answers), --lost-after how many searches a device that stopped
# answering misses before it reads lost (lumivex_device_up 0), and
# --forget-after how long it stays exported after that. Each case runs its
# own simulator with one device and its own exporter, all cases at once; the
# simulator is stopped once as many searches as the case says have found the
# device, and the states the device reads in the searches after the last one
# it answered are compared with the case's. A device heard in one search only
# is no member of the site: it is forgotten the moment it misses one.
#   watch_options_test.sh EXPORTER SIM
set -uo pipefail
exporter="$1"
sim="$2"
for tool in curl python3; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0
scratch_area  # $work, and $pids ended on exit

readonly Period=5  # the shortest --watch the exporter takes

# NAME|OPTIONS|REQUESTS PER SEARCH|SEARCHES ANSWERED|STATES AFTER THE LAST ANSWER. A state is
# answering, missing (up, but it missed a search), lost (up 0) or gone (no
# series). With --forget-after 7s a device lost at one search's end is kept
# at the next, a period later, and gone at the one after.
cases=(
    "heard once|--lost-after 3 --forget-after 1h|3|1|gone gone gone"
    "forget at once|--lost-after 1 --forget-after 0 --requests 1|1|2|gone gone gone"
    "forget after 7s|--lost-after 1 --forget-after 7s --requests 10|10|2|lost lost gone"
    "lost after 3|--lost-after 3 --forget-after 1h|3|2|missing missing lost"
)

# device_state: the state of the one device in the scrape on stdin.
device_state() {
    local scrape
    scrape="$(cat)"
    if ! grep -q '^lumivex_device_up{' <<<"$scrape"; then
        echo gone
        return
    fi
    sed -nE 's/^lumivex_devices\{state="([a-z]+)"\} 1$/\1/p' <<<"$scrape"
}

# trace INDEX PORT: for each search the exporter ends, one line "SEARCHES
# STATE ANSWERED" in $work/INDEX.trace: the searches ended, the device's state
# after them, the requests the simulator had answered by then.
trace() {
    local last=0 scrape searches
    while :; do
        if scrape="$(curl -s --max-time 2 "http://127.0.0.1:$2/metrics")"; then
            searches="$(sed -nE 's/^lumivex_searches_total ([0-9]+)$/\1/p' <<<"$scrape")"
            if [[ -n "$searches" && "$searches" != "$last" ]]; then
                echo "$searches $(device_state <<<"$scrape") $(grep -c '^answered ' "$work/$1.sim.log")" \
                    >>"$work/$1.trace"
                last="$searches"
            fi
        fi
        sleep 0.05
    done
}

# states_after_answer INDEX: the states after the last answering line of the trace.
states_after_answer() {
    awk '$2 == "answering" { states = ""; next } { states = states (states == "" ? "" : " ") $2 } END { print states }' \
        "$work/$1.trace"
}
# answered_then_states INDEX COUNT: the device answered a search, and COUNT searches have ended since.
answered_then_states() {
    grep -q ' answering ' "$work/$1.trace" 2>/dev/null && (($(wc -w <<<"$(states_after_answer "$1")") >= $2))
}

sim_pids=()
for index in "${!cases[@]}"; do
    IFS='|' read -r name options _ _ _ <<<"${cases[index]}"
    "$sim" --listen 127.0.0.1 --port 0 --device 'Barn,10.77.1.21' >"$work/$index.sim.out" 2>"$work/$index.sim.log" &
    sim_pids[index]=$!
    pids+=($!)
    wait_ready "$work/$index.sim.out" "the simulator of '$name'"
    web_port="$(free_port)"
    # shellcheck disable=SC2086
    "$exporter" --host 127.0.0.1 --port "$ready_port" --watch "$Period" --web.listen-address "127.0.0.1:$web_port" \
        $options 2>"$work/$index.exporter.log" &
    pids+=($!)
    trace "$index" "$web_port" &
    pids+=($!)
done
# answered_searches INDEX COUNT: COUNT searches have found the device.
answered_searches() {
    (($(grep -c ' answering ' "$work/$1.trace" 2>/dev/null) >= $2))
}
# The device stops answering once the case's searches have found it (the
# cases that stop first come first).
for index in "${!cases[@]}"; do
    IFS='|' read -r name _ _ answers _ <<<"${cases[index]}"
    wait_until $((Period * answers + 15)) "$answers searches of '$name' to find the device" \
        answered_searches "$index" "$answers"
    kill -TERM "${sim_pids[index]}"
done
for index in "${!cases[@]}"; do
    IFS='|' read -r name options requests _ states <<<"${cases[index]}"
    wait_until $((Period * 8)) "'$name' to end $(wc -w <<<"$states") searches after the device's last answer" \
        answered_then_states "$index" "$(wc -w <<<"$states")"
    seen="$(states_after_answer "$index")"
    check "$name ($options): the device's states after its last answer" "$states" \
        "$(cut -d' ' -f1-"$(wc -w <<<"$states")" <<<"$seen")"
    # The first search's requests, all answered before it ended and before the next began.
    read -r searches _ answered < <(grep -m1 ' answering ' "$work/$index.trace")
    check "$name ($options): requests per search" "$requests in each of $searches" \
        "$((answered / searches)) in each of $searches$( ((answered % searches == 0)) || echo ", $answered in all")"
done
if ((failures != 0)); then
    for index in "${!cases[@]}"; do
        echo "trace of '${cases[index]%%|*}' (searches, state, requests answered):"
        sed 's/^/  /' "$work/$index.trace"
        sed 's/^/  exporter: /' "$work/$index.exporter.log"
    done
fi
[[ $failures -eq 0 ]]
