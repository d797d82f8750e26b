#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Without a display the program says so in one line and ends with 1, rather
# than crashing: no DISPLAY at all, and a DISPLAY that nothing serves. It runs
# in a network namespace of its own, so not even a failed start can send.
#
#   no_display_test.sh CONFIG
set -uo pipefail
config="$1"
[[ $(id -u) -eq 0 ]] || { echo "no_display_test: needs root for a private network namespace; skipped" >&2; exit 77; }
unshare --net true 2>/dev/null || { echo "no_display_test: no network namespaces here; skipped" >&2; exit 77; }

check() {
    local name="$1" expected="$2"
    shift 2
    local err status
    err="$(unshare --net env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" "$config" 2>&1 >/dev/null)"
    status=$?
    if [[ $status -ne 1 ]]; then
        echo "FAIL ($name): exit code $status, stderr: $err" >&2
        return 1
    fi
    if ! grep -q "$expected" <<<"$err" || [[ "$(wc -l <<<"$err")" -ne 1 ]]; then
        echo "FAIL ($name): stderr: $err" >&2
        return 1
    fi
    echo "ok ($name): $err"
}

failures=0
check "no DISPLAY" "no display" -u DISPLAY || failures=1
check "DISPLAY nobody serves" "cannot open the display :59999" DISPLAY=:59999 XDG_RUNTIME_DIR="$(mktemp -d)" || failures=1
exit $failures
