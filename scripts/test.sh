#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: the normal build
# (unit, GUI, tool, lab and end-to-end tests), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzzing run.
# Lab and end-to-end tests need root (network namespaces) and are skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test

echo "== build and test"
scripts/build.sh build
(cd build && ctest --output-on-failure --timeout 600)

echo "== sanitizer build (ASan + UBSan) of the unit tests"
scripts/build.sh build-asan -DLUMIVEX_SANITIZE=ON -DLUMIVEX_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure --timeout 600 -LE 'lab|e2e')

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
