#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds one of the presets of CMakePresets.json: default
# (build/), asan (build-asan/), fuzz (build-fuzz/) or run (build-run/). The
# Debian packages are built by scripts/package.sh.
# Usage: scripts/build.sh [PRESET] [extra cmake arguments for the configure step]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
shift || true
# Configured once: an up-to-date build then does nothing, and the build runs
# CMake again itself when a CMakeLists.txt changed. The presets and arguments
# of the command line are read only by a configure run, so either asks for one.
dir="$(cmake -DPRESET="$preset" -P scripts/binarydir.cmake)"
if [ $# -gt 0 ] || [ ! -f "$dir/build.ninja" ] || [ CMakePresets.json -nt "$dir/CMakeCache.txt" ]; then
  cmake --preset "$preset" "$@" >/dev/null
fi
cmake --build --preset "$preset" -j"$(nproc)"
