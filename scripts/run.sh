#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the program needs, builds it and starts it. Without a
# display it says so and runs the command-line discovery tool instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh run
scripts/build.sh run >&2
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build-run/ui/lumivex-config
fi
echo "No display found: running the command-line discovery tool instead (lumivex-discover)." >&2
exec build-run/tools/lumivex-discover
