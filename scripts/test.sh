#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds, and runs every test: the normal build
# (unit, GUI, tool, lab and end-to-end tests), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run, and
# the Debian package (lintian-clean; installed, run and removed as root).
# Lab and end-to-end tests need root (network namespaces) and are skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test

# The builds and test runs are the presets of CMakePresets.json.
echo "== build and test"
scripts/build.sh default
ctest --preset default

echo "== sanitizer build (ASan + UBSan) of the unit tests"
scripts/build.sh asan
ctest --preset asan

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

# The package is built and checked by lintian everywhere; installing it needs root.
echo "== Debian package"
if [ "$(id -u)" -eq 0 ]; then
  scripts/package.sh --install
else
  scripts/package.sh
fi
