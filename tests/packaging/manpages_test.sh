#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every option a program's --help names, long or short, is in bold in its
# built manual page; and the pages' sources name no option themselves (the
# option sections and "@name@" come from the option tables at build time).
#   manpages_test.sh SOURCE_DIR BUILT_DIR PROGRAM...
set -uo pipefail
source_dir="$1"
built_dir="$2"
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "$@"; do
    name="$(basename "$program")"
    source="$source_dir/$name.1.scd"
    page="$built_dir/$name.1.gz"
    if spelled="$(grep -nE -- '(^|[^A-Za-z0-9-])--[a-z]' "$source")"; then
        fail "$source spells out an option: $spelled"
    fi
    roff="$(gzip -dc "$page")" || { fail "$name: no page $page"; continue; }
    roff="${roff//\\&/}"  # scdoc's zero-width breaks after dots
    # --help must work without a display and open nothing.
    help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)" || { fail "$name --help"; continue; }
    # Long options anywhere, short forms where they stand alone ("-p, --port").
    options="$({
        grep -oE -- '--[a-z][a-z-]*(\.[a-z][a-z-]*)*' <<<"$help"
        grep -oE -- '(^|[[:space:]])-[A-Za-z]([,[:space:]]|$)' <<<"$help" | tr -d ' ,'
    } | sort -u)"
    [[ -n "$options" ]] || fail "$name --help names no option"
    for option in $options; do
        if grep -qF -- "\\fB$option\\fR" <<<"$roff"; then
            echo "ok: $name $option"
        else
            fail "$name: $option is not in $page"
        fi
    done
    # Each section made from the tables is there, and nothing was left unmade.
    for section in SYNOPSIS OPTIONS "EXIT STATUS"; do
        grep -qx -- ".SH $section" <<<"$roff" || fail "$name: no section $section"
    done
    if grep -q '@' <<<"$roff"; then
        fail "$name: a placeholder is left: $(grep '@' <<<"$roff" | head -1)"
    fi
done
[[ $failures -eq 0 ]] || { echo "$failures failed"; exit 1; }
