#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of the window program beside a minimal Qt Widgets window, each on
# its own Xvfb display: time from exec to the window being mapped, and
# resident memory once it is shown. lumivex-config shows its window only after
# its first search, so the time of one search on the same network, measured
# with the command-line tool, is taken off. Runs inside the network lab, so the
# search's broadcast never leaves this machine. Needs root.
#
#   bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "${1:?usage: startup.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
lab="$here/../tests/lab/lab.sh"

if [[ "${STARTUP_INSIDE:-}" != 1 ]]; then
    exec env STARTUP_INSIDE=1 "$lab" --sim "$build/tools/lumivex-sim" --lan1 '--device Bench-AP,10.77.1.50' \
        -- "$0" "$build" "$runs"
fi

now_ms() { date +%s%3N; }

# Starts PROGRAM on a fresh display; prints "MS_TO_MAP RSS_KIB".
measure() {
    local title=$1
    shift
    # Xvfb picks a free display and tells its number once it is ready.
    local ready
    ready="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ready" >/dev/null 2>&1 &
    local xvfb=$!
    for _ in $(seq 200); do [[ -s "$ready" ]] && break; sleep 0.05; done
    local display=":$(head -n1 "$ready")"
    rm -f "$ready"
    local start
    start=$(now_ms)
    DISPLAY=$display "$@" >/dev/null 2>&1 &
    local program=$!
    local waited=0
    until DISPLAY=$display xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do
        sleep 0.01
        ((++waited < 3000)) || { echo "startup.sh: $title did not appear" >&2; exit 1; }
    done
    local mapped
    mapped=$(now_ms)
    sleep 0.5
    local rss
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$program/status")
    kill "$program" "$xvfb" 2>/dev/null
    wait "$program" "$xvfb" 2>/dev/null || true
    echo "$((mapped - start)) $rss"
}

# One search of the command-line tool on the same network: the window's first
# search takes as long, with the same protocol and timing.
search_ms() {
    local start
    start=$(now_ms)
    "$build/tools/lumivex-discover" >/dev/null
    echo $(($(now_ms) - start))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

config_ms=(); config_rss=(); minimal_ms=(); minimal_rss=(); searches=()
for _ in $(seq "$runs"); do
    read -r ms rss < <(measure "LUMIVEX AP/Bridge Configure" "$build/ui/lumivex-config")
    config_ms+=("$ms"); config_rss+=("$rss")
    read -r ms rss < <(measure "Minimal Qt window" "$build/bench/minimalwindow")
    minimal_ms+=("$ms"); minimal_rss+=("$rss")
    searches+=("$(search_ms)")
done

c_ms=$(printf '%s\n' "${config_ms[@]}" | median)
c_rss=$(printf '%s\n' "${config_rss[@]}" | median)
m_ms=$(printf '%s\n' "${minimal_ms[@]}" | median)
m_rss=$(printf '%s\n' "${minimal_rss[@]}" | median)
s_ms=$(printf '%s\n' "${searches[@]}" | median)
echo "lumivex-config: ${c_ms} ms to its window (median of $runs), first search ${s_ms} ms, RSS ${c_rss} KiB"
echo "minimal window: ${m_ms} ms to its window, RSS ${m_rss} KiB"
awk -v c="$c_ms" -v s="$s_ms" -v m="$m_ms" -v cr="$c_rss" -v mr="$m_rss" 'BEGIN {
    printf "start-up without the search: %d ms, %.2f x the minimal window\n", c - s, (c - s) / m
    printf "resident memory: %.2f x the minimal window\n", cr / mr
}'
