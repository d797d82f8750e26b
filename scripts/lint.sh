#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the style that a reader of the code relies on: the layout with
# clang-format (.clang-format) and the naming with clang-tidy (.clang-tidy),
# on every C++ file that git knows. Needs the compile commands of a build
# (default: build/, made by scripts/build.sh). Fails on any finding.
# Usage: scripts/lint.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
mapfile -t units < <(git ls-files '*.cpp')

echo "clang-format: ${#sources[@]} files"
clang-format --dry-run --Werror "${sources[@]}"

# The fuzz target's sources are built only by the fuzzing build.
compiled=()
for unit in "${units[@]}"; do
  grep -q "\"file\": \"$PWD/$unit\"" "$build/compile_commands.json" && compiled+=("$unit")
done
echo "clang-tidy: ${#compiled[@]} files"
run-clang-tidy -quiet -p "$build" -j "$(nproc)" "${compiled[@]/#/$PWD/}" >"$build/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$build/clang-tidy.log" | sort -u
  echo "clang-tidy: findings above (whole log: $build/clang-tidy.log)"
  exit 1
}
echo "lint: clean"
