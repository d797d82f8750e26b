#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual page names the metrics the exporter serves, both ways: every
# lumivex_* name in the built page is a family with a sample in a scrape of
# the real exporter (on 127.0.0.1, two simulated devices, after its first
# search), and every lumivex_* family of that scrape is named in the page.
#   manual_metrics_test.sh EXPORTER SIM MANUAL_PAGE.1.gz
set -uo pipefail
exporter="$1"
sim="$2"
page="$3"
for tool in curl python3 zcat; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done
[[ -f "$page" ]] || { echo "no built manual page $page (target lumivex_manual_pages); skipped"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0
scratch_area  # $work, and $pids ended on exit

"$sim" --listen 127.0.0.1 --port 0 --quiet --device 'Roof-AP,10.77.1.20' --device 'Barn,10.77.1.21' \
    >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"
port="$(free_port)"
"$exporter" --host 127.0.0.1 --port "$ready_port" --watch 5 --web.listen-address "127.0.0.1:$port" \
    2>"$work/exporter.log" &
pids+=($!)
# Both devices answered the first search: every family has its samples.
first_search_scraped() {
    curl -s "http://127.0.0.1:$port/metrics" >"$work/scrape.txt" 2>/dev/null &&
        grep -q '^lumivex_searches_total 1$' "$work/scrape.txt" &&
        grep -q '^lumivex_devices{state="answering"} 2$' "$work/scrape.txt"
}
wait_until 15 "a scrape after the exporter's first search found both devices" first_search_scraped

documented="$(zcat "$page" | grep -o 'lumivex_[a-z0-9_]*' | sort -u)"
# Families with a sample (a name before its labels or its value).
served="$(sed -nE 's/^(lumivex_[a-zA-Z0-9_:]*)[{ ].*/\1/p' "$work/scrape.txt" | sort -u)"
check "some metrics documented and served" "yes yes" \
    "$([[ -n "$documented" ]] && echo yes || echo no) $([[ -n "$served" ]] && echo yes || echo no)"
check "documented in $(basename "$page") but not served" "" "$(comm -23 <(echo "$documented") <(echo "$served"))"
check "served but not documented in $(basename "$page")" "" "$(comm -13 <(echo "$documented") <(echo "$served"))"
if ((failures != 0)); then
    sed 's/^/  exporter: /' "$work/exporter.log"
fi
[[ $failures -eq 0 ]]
