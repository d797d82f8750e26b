#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Devices with hostile names (quotes, backslashes, a line feed, an escape
# sequence, a right-to-left override, invalid UTF-8, two names that differ only
# in characters never shown raw) through the real exporter on 127.0.0.1: the
# scrape passes `promtool check metrics` with no finding, and each label value
# is the name as every view shows it.
#   hostile_names_test.sh EXPORTER SIM
set -uo pipefail
exporter="$1"
sim="$2"
for tool in promtool curl python3; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0
scratch_area  # $work, and $pids ended on exit

# Raw replies for the names a --device argument cannot carry: "bad\xff\xfeutf8"
# at 10.77.1.3, "twin\x01" and "twin\x02" both at 10.77.1.6.
"$sim" --listen 127.0.0.1 --port 0 --quiet \
    --device 'quote"back\slash,10.77.1.1' \
    --device $'line\nfeed,10.77.1.2' \
    --reply 010000190c0009626164fffe7574663802000a0000000000000a4d0103 \
    --device $'\e[31mred,10.77.1.4' \
    --device $'rl\xe2\x80\xaeo,10.77.1.5' \
    --reply 010000150c00057477696e0102000a0000000000000a4d0106 \
    --reply 010000150c00057477696e0202000a0000000000000a4d0106 \
    >"$work/sim.out" 2>"$work/sim.err" &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"
sim_port="$ready_port"
port="$(free_port)"
"$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 --web.listen-address "127.0.0.1:$port" 2>"$work/exporter.log" &
pids+=($!)
first_search_scraped() {
    curl -s "http://127.0.0.1:$port/metrics" >"$work/scrape.txt" 2>/dev/null &&
        grep -q '^lumivex_searches_total 1$' "$work/scrape.txt"
}
wait_until 15 "a scrape after the exporter's first search" first_search_scraped

if findings="$(promtool check metrics <"$work/scrape.txt" 2>&1)"; then
    check "promtool check metrics: no finding" "" "$findings"
else
    echo "FAIL: promtool check metrics: $findings"
    failures=$((failures + 1))
fi
# The name labels of lumivex_device_up, unescaped, one a line (a line feed in
# a value would show as \n here).
names="$(python3 - "$work/scrape.txt" <<'EOF'
import re, sys
for line in open(sys.argv[1], encoding="utf-8"):
    if line.startswith("lumivex_device_up{"):
        value = re.match(r'lumivex_device_up\{name="((?:[^"\\]|\\.)*)"', line).group(1)
        print(ascii(re.sub(r'\\(.)', lambda m: "\n" if m.group(1) == "n" else m.group(1), value)))
EOF
)"
check "the names as every view shows them" "'quote\"back\\\\slash'
'line\ufffdfeed'
'bad\\xff\\xfeutf8'
'\ufffd[31mred'
'rl\ufffdo'
'twin\ufffd [7477696e01]'
'twin\ufffd [7477696e02]'" "$names"
[[ $failures -eq 0 ]]
