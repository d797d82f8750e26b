#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The share of devices found over a link that loses datagrams, with one
# request per search and with three, side by side: 20 devices, SEARCHES
# searches (default 20) at each loss level, in the lab (root, nftables).
# Usage: bench/lossylink.sh [BUILD_DIR] [SEARCHES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
searches=${2:-20}
printf '%-12s %-10s %s\n' "loss each way" "requests" "found"
for percent in 0 10 30; do
    for requests in 1 3; do
        line="$(tests/lab/lab.sh --sim "$build/tools/lumivex-sim" --lan1 '--devices 20' -- \
            tests/lab/lab_test.sh inside lossy "$build/tools/lumivex-discover" "$percent" "$requests" "$searches" 0 |
            grep '^found')"
        printf '%-12s %-10s %s\n' "$percent %" "$requests" "${line#found }"
    done
done
