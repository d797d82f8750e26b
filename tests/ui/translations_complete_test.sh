#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every text of the window has its German translation: lupdate, run over the
# window's sources into a copy of the shipped .ts, finds no new text, and the
# copy has no unfinished, vanished or obsolete entry.
#
#   translations_complete_test.sh LUPDATE SOURCE_DIR TS_FILE
set -uo pipefail
lupdate="$1" sources="$2" ts="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-ts.XXXXXX")"
trap 'rm -rf "$work"' EXIT
copy="$work/$(basename "$ts")"
cp "$ts" "$copy"
"$lupdate" -locations none "$sources"/*.cpp "$sources"/*.h -ts "$copy" >"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
cat "$work/log"
failures=0
grep -Eq 'Found [0-9]+ source text\(s\) \(0 new and' "$work/log" || { echo "FAIL: lupdate found texts the .ts lacks" >&2; failures=1; }
for kind in unfinished vanished obsolete; do
    if grep -q "type=\"$kind\"" "$copy"; then
        echo "FAIL: $kind entries:" >&2
        grep -B3 "type=\"$kind\"" "$copy" | grep '<source>' >&2
        failures=1
    fi
done
grep -q '<translation></translation>' "$copy" && { echo "FAIL: empty translations" >&2; failures=1; }
[[ $failures -eq 0 ]] && echo "translations_complete_test: passed"
exit $failures
