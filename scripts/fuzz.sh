#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (ASan + UBSan; the fuzz preset) and
# fuzzes for the given number of seconds in all (default 60): half on the
# discovery run, a quarter on the simulated device page's request heads and a
# quarter on the exporter's rendering of device names, each from its seed
# corpus. Fails on any finding; the input is left in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
# At least a second each: libFuzzer takes 0 for no limit at all.
discovery_seconds=$((seconds / 2 > 0 ? seconds / 2 : 1))
http_seconds=$((seconds / 4 > 0 ? seconds / 4 : 1))
metrics_seconds=$((seconds - discovery_seconds - http_seconds > 0 ? seconds - discovery_seconds - http_seconds : 1))
scripts/build.sh fuzz
# The corpus and its regressions replayed first, in this build: a finding
# once fixed stays fixed.
ctest --preset fuzz
mkdir -p build-fuzz/findings
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# fuzz TARGET CORPUS SECONDS MAX_LEN
fuzz() {
    local target=$1 corpus=$2 time=$3 max_len=$4
    mkdir "$work/$target"
    cp "$corpus"/* "$work/$target"/
    build-fuzz/tests/fuzz/"$target" -max_total_time="$time" -max_len="$max_len" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="build-fuzz/findings/$target-" "$work/$target" 2>&1 | tail -n 12
    echo "fuzzing $target: no finding in ${time} s"
}

fuzz fuzz_discovery tests/fuzz/corpus "$discovery_seconds" 4096
# Heads twice the size a page server keeps, so that its limit is crossed too.
fuzz fuzz_http tests/fuzz/http-corpus "$http_seconds" 8192
fuzz fuzz_metrics tests/fuzz/metrics-corpus "$metrics_seconds" 4096
echo "fuzzing: no finding in ${seconds} s"
