#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completions, as built from the option tables, offer exactly the
# long options each program's --help names, and the values of the options
# that take one of a fixed set.
#   completion_test.sh COMPLETIONS_DIR PROGRAM...
set -uo pipefail
export LC_ALL=C
dir="$1"
shift
failures=0
complete_words() {  # complete_words SCRIPT WORDS... -> the candidates for the last word
    local script="$1"
    shift
    bash -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        command="${COMP_WORDS[0]}"
        function_name="$(complete -p "$command" | sed -E "s/.*-F ([^ ]+) .*/\1/")"
        "$function_name" "$command" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        [[ ${#COMPREPLY[@]} -eq 0 ]] || printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
    ' _ "$dir/$script" "$@"
}
check() {
    if [[ "$2" == "$3" ]]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'"; failures=$((failures + 1)); fi
}
check "discover formats" "csv json jsonl lines " "$(complete_words lumivex-discover lumivex-discover --format '')"
check "discover json formats" "json jsonl " "$(complete_words lumivex-discover lumivex-discover --format js)"
check "discover options" "--stream " "$(complete_words lumivex-discover lumivex-discover --st)"
check "discover interfaces" "lo " "$(complete_words lumivex-discover lumivex-discover --interface l | tr ' ' '\n' | grep -x lo | tr '\n' ' ')"
check "sim options" "--delay --device --devices " "$(complete_words lumivex-sim lumivex-sim --de)"
check "sim takes a value" "" "$(complete_words lumivex-sim lumivex-sim --port '')"
# Short forms, "--name=value" as bash splits it, and the end of the options.
check "discover short format" "csv json jsonl lines " "$(complete_words lumivex-discover lumivex-discover -f '')"
check "discover format after =" "csv json jsonl lines " "$(complete_words lumivex-discover lumivex-discover --format =)"
check "discover format value after =" "json jsonl " "$(complete_words lumivex-discover lumivex-discover --format = js)"
check "discover short interface" "lo " "$(complete_words lumivex-discover lumivex-discover -i l | tr ' ' '\n' | grep -x lo | tr '\n' ' ')"
check "discover short takes a value" "" "$(complete_words lumivex-discover lumivex-discover -H '')"
check "discover nothing after --" "" "$(complete_words lumivex-discover lumivex-discover -- --)"
check "sim short takes a value" "" "$(complete_words lumivex-sim lumivex-sim -p '')"
check "sim takes a value after =" "" "$(complete_words lumivex-sim lumivex-sim --delay = '')"
check "sim nothing after --" "" "$(complete_words lumivex-sim lumivex-sim -q -- '')"
check "config options" "--help --host " "$(complete_words lumivex-config lumivex-config --h)"
check "config all options" "--help --host --port --requests --version --watch " "$(complete_words lumivex-config lumivex-config '')"
check "config takes a value" "" "$(complete_words lumivex-config lumivex-config --requests '')"
check "config watch takes a value" "" "$(complete_words lumivex-config lumivex-config --watch '')"
check "config nothing after --" "" "$(complete_words lumivex-config lumivex-config -- '')"
check "exporter web options" "--web.config.file --web.listen-address --web.max-requests --web.systemd-socket --web.telemetry-path " "$(complete_words lumivex-exporter lumivex-exporter --web)"
check "exporter takes a value" "" "$(complete_words lumivex-exporter lumivex-exporter --forget-after '')"
check "exporter interfaces" "lo " "$(complete_words lumivex-exporter lumivex-exporter --interface l | tr ' ' '\n' | grep -x lo | tr '\n' ' ')"
check "exporter nothing after --" "" "$(complete_words lumivex-exporter lumivex-exporter -- '')"
# Each program: the options offered at an empty word are those of its --help.
for program in "$@"; do
    name="$(basename "$program")"
    help="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help)" || { check "$name --help" "0" "$?"; continue; }
    named="$(grep -oE -- '--[a-z][a-z-]*(\.[a-z][a-z-]*)*' <<<"$help" | sort -u | tr '\n' ' ')"
    check "$name offers the options of --help" "$named" "$(complete_words "$name" "$name" '')"
done
[[ $failures -eq 0 ]] || exit 1
