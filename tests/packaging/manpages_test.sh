#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every option a program's --help names, long or short, is in its manual page.
#   manpages_test.sh MAN_DIR PROGRAM...
set -uo pipefail
man_dir="$1"
shift
failures=0
for program in "$@"; do
    name="$(basename "$program")"
    page="$man_dir/$name.1.scd"
    # --help must work without a display and open nothing.
    help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)" || { echo "FAIL: $name --help"; failures=$((failures + 1)); continue; }
    # Long options anywhere, short forms where they stand alone ("-p, --port").
    options="$({
        grep -oE -- '--[a-z][a-z-]*(\.[a-z][a-z-]*)*' <<<"$help"
        grep -oE -- '(^|[[:space:]])-[A-Za-z]([,[:space:]]|$)' <<<"$help" | tr -d ' ,'
    } | sort -u)"
    [[ -n "$options" ]] || { echo "FAIL: $name --help names no option"; failures=$((failures + 1)); }
    for option in $options; do
        if grep -qF -- "*$option*" "$page"; then
            echo "ok: $name $option"
        else
            echo "FAIL: $name: $option is not in $page"
            failures=$((failures + 1))
        fi
    done
done
[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
