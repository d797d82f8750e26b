#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds, and runs every test: the normal build
# (unit, GUI, tool, lab and end-to-end tests), the style checks (clang-format
# and clang-tidy), every test but the lab and end-to-end ones again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run of
# both fuzz targets, and the Debian package (lintian-clean; installed, run and
# removed as root).
# Lab and end-to-end tests need root (network namespaces) and are skipped otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-packages.sh test

# The builds and test runs are the presets of CMakePresets.json.
echo "== build and test"
scripts/build.sh default
ctest --preset default

echo "== style (clang-format, clang-tidy)"
scripts/lint.sh build

echo "== sanitizer build (ASan + UBSan): every test but the lab and end-to-end ones"
scripts/build.sh asan
ctest --preset asan

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-40}"

# The package is built and checked by lintian everywhere; installing it needs root.
echo "== Debian package"
if [ "$(id -u)" -eq 0 ]; then
  scripts/package.sh --install
else
  scripts/package.sh
fi
