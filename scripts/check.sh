#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The quick check for day-to-day work: builds the default preset and runs the
# unit and ui tests (no lab, no end-to-end, no sanitizers, no fuzzing, no
# package; scripts/test.sh runs all of those). Installs nothing: run
# scripts/install-packages.sh test once first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh default
ctest --preset quick
