#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer target with clang (ASan + UBSan; the fuzz preset) and
# fuzzes the discovery run for the given number of seconds (default 60),
# starting from the seed corpus. Fails on any finding; the input is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/build.sh fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/fuzz/corpus/* "$work"/
mkdir -p build-fuzz/findings
build-fuzz/tests/fuzz/fuzz_discovery -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ "$work" 2>&1 | tail -n 12
echo "fuzzing: no finding in ${seconds} s"
