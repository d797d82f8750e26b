#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# needs.sh TOOL... -- COMMAND ARGUMENTS...: runs COMMAND when every TOOL is
# on PATH; else names the missing one and exits 77, which a test's
# SKIP_RETURN_CODE reports as skipped. So a test that needs a tool is always
# registered, and its absence shows in every run (and fails CI's, as root).
set -uo pipefail
while [[ $# -gt 0 && "$1" != "--" ]]; do
    command -v "$1" >/dev/null || { echo "no $1; skipped"; exit 77; }
    shift
done
[[ $# -ge 2 ]] || { echo "usage: needs.sh TOOL... -- COMMAND ARGUMENTS..." >&2; exit 2; }
shift
exec "$@"
