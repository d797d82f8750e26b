#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the tests need, builds, and runs every test: the normal build
# (unit, GUI, tool, lab and end-to-end tests), the style checks (clang-format
# and clang-tidy), every test but the lab and end-to-end ones again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a bounded fuzzing run of
# the three fuzz targets, and the Debian packages (dpkg-buildpackage from debian/,
# lintian-clean; installed, run and removed as root).
# Lab and end-to-end tests need root (network namespaces) and are skipped otherwise.
# As root, on CI's prepared machine, a skipped test fails the run: a test
# that needs a tool skips without it, and must not fall out unnoticed.
set -euo pipefail
cd "$(dirname "$0")/.."

# no_skips_as_root REPORT: false when run as root and ctest's JUnit REPORT
# names a skipped test (or cannot be read).
no_skips_as_root() {
  [ "$(id -u)" -eq 0 ] || return 0
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as tree
skipped = [case.get("name") for case in tree.parse(sys.argv[1]).iter("testcase") if case.find("skipped") is not None]
if skipped:
    print("Skipped although run as root (a tool or a capability is missing):", *skipped, sep="\n  ")
    sys.exit(1)
EOF
}

scripts/install-packages.sh test

# The builds and test runs are the presets of CMakePresets.json. Work that
# mostly waits runs beside work that computes, so that the whole stays within
# CI's time: the style checks beside the tests (which mostly wait on timers and
# simulators), the fuzzing (one core) beside the package build.
echo "== build and test, and beside them the style (clang-format, clang-tidy)"
scripts/build.sh default
scripts/lint.sh build >build/lint.log 2>&1 &
lint=$!
tests=0
ctest --preset default --output-junit "$PWD/build/ctest-default.xml" || tests=$?
no_skips_as_root build/ctest-default.xml || tests=1
lint_status=0
wait "$lint" || lint_status=$?
cat build/lint.log
if [ "$tests" -ne 0 ] || [ "$lint_status" -ne 0 ]; then
  exit 1
fi

echo "== sanitizer build (ASan + UBSan): every test but the lab and end-to-end ones"
scripts/build.sh asan
ctest --preset asan --output-junit "$PWD/build-asan/ctest-asan.xml"
no_skips_as_root build-asan/ctest-asan.xml

echo "== fuzzing, and beside it the Debian package"
scripts/fuzz.sh "${FUZZ_SECONDS:-40}" >build/fuzz.log 2>&1 &
fuzz=$!
# The package is built and checked by lintian everywhere; installing it needs root.
package_status=0
if [ "$(id -u)" -eq 0 ]; then
  scripts/package.sh --install || package_status=$?
else
  scripts/package.sh || package_status=$?
fi
fuzz_status=0
wait "$fuzz" || fuzz_status=$?
cat build/fuzz.log
if [ "$package_status" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then
  exit 1
fi
