#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one of the presets of CMakePresets.json: default
# (build/), asan (build-asan/), fuzz (build-fuzz/) or run (build-run/).
# Usage: scripts/build.sh [PRESET] [extra cmake arguments for the configure step]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
cmake --preset "$preset" "$@" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)"
