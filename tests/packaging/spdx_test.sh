#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source file names its licence in its first lines (after a #! line, an
# XML declaration or a manual page's title line). Without git (a copy of the
# tree, no git installed) every file is looked at but what .gitignore keeps
# out: the build directories, the artifacts and what dpkg-buildpackage leaves.
#   spdx_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
missing=0
while IFS= read -r file; do
    case "$file" in
        tests/fuzz/corpus/*|tests/fuzz/regressions/*) continue ;;
        *.cpp|*.h|*.in|*.sh|*.cmake|*CMakeLists.txt|*.desktop|*.svg|*.ts|*.scd|packaging/completions/*|.ci/run|.clang-tidy|debian/rules) ;;
        *) continue ;;
    esac
    if [[ "$(head -n 2 "$file")" != *"SPDX-License-Identifier: MIT"* ]]; then
        echo "no SPDX-License-Identifier line: $file"
        missing=$((missing + 1))
    fi
done < <(git -c safe.directory="$PWD" ls-files 2>/dev/null ||
    find . \( -path './build*' -o -path ./artifacts -o -path ./.git -o -path './obj-*' -o -path ./debian/tmp \
        -o -path ./debian/.debhelper -o -path ./debian/lumivex-config -o -path ./debian/prometheus-lumivex-exporter \) \
        -prune -o -type f -printf '%P\n')
[[ $missing -eq 0 ]] || { echo "$missing files without a licence line"; exit 1; }
echo "every source file names its licence"
