#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Keep Searching with a real notification server: inside a private network
# lab, the real lumivex-config runs under Xvfb with --watch, on a private
# session bus where Debian's dunst is the notification server. Barn (LAN2)
# answers from the start; LAN1's link is down until another window is the
# active one, then Roof-AP answers there: dunst must show one notification,
# "Device found" with its caption (read back with dunstctl history), whose
# default action opens Roof-AP's page through this test's default browser
# (Chromium, as in browser_e2e.sh), the page fetched from the simulated
# device. LAN2's link then goes down: after two missed searches one "Device
# lost" notification comes, and its default action raises the window.
#
#   notify_e2e.sh CONFIG SIM LAB ARTIFACTS
#
# Exit 77 (skipped) without root, namespaces, dunst, a D-Bus daemon,
# Chromium, openbox or the X tools. Openbox is the window manager: which
# window is the active one is the window manager's to say.
set -uo pipefail

readonly RoofName=Roof-AP RoofAddress=10.77.1.20 BarnName=Barn BarnAddress=10.77.2.21
readonly WatchSeconds=2
# A device answers within the period and a search (about 2 s), its
# notification comes when that search ends; slack for a busy machine.
readonly FoundWithin=$((WatchSeconds + 2 + 2 + 10))
readonly LostWithin=$((3 * (WatchSeconds + 2) + 10))

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 ]] || { echo "usage: notify_e2e.sh CONFIG SIM LAB ARTIFACTS" >&2; exit 2; }
    config="$(realpath "$1")" sim="$(realpath "$2")" lab="$3" artifacts="$4"
    [[ $(id -u) -eq 0 ]] || { echo "notify_e2e: the lab needs root; skipped" >&2; exit 77; }
    for tool in dunst dunstctl dbus-daemon chromium xdg-open xdg-mime Xvfb openbox xprop xdotool xdpyinfo xmessage import \
        python3; do
        command -v "$tool" >/dev/null || { echo "notify_e2e: $tool is missing; skipped" >&2; exit 77; }
    done
    mkdir -p "$artifacts"
    exec "$lab" --sim "$sim" --lan1 "--http --device $RoofName,$RoofAddress" --lan1-addresses "$RoofAddress/24" \
        --lan2 "--device $BarnName,$BarnAddress" --lan2-addresses "$BarnAddress/24" \
        -- "$(realpath "$0")" --inside "$config" "$(realpath "$artifacts")"
fi

config="$2" artifacts="$3"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e.sh"
e2e_setup notify_e2e xvfb_pid wm_pid bus_pid dunst_pid app_pid other_pid

at_exit() {
    local pid
    if [[ -s "$work/browser-pids" ]]; then
        while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/browser-pids"
    fi
    ip link set dev "$LAB_LAN1_HOST_IF" up 2>/dev/null
    ip link set dev "$LAB_LAN2_HOST_IF" up 2>/dev/null
}

show_logs() {
    show_log app "$work/app.log"
    show_log dunst "$work/dunst.log"
    show_log wm "$work/wm.log"
    show_log bus "$work/bus.log"
    dunstctl history 2>/dev/null | head -c 2000 | sed 's/^/  history: /'
    show_log sim1 "$LAB_LAN1_LOG"
    show_log sim2 "$LAB_LAN2_LOG"
}

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

start_xvfb
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LC_ALL=C.UTF-8
unset LANGUAGE
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm_pid=$!
wait_until 20 "openbox to start" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"

# A session bus of this test's own, and dunst as its notification server.
start_session_bus
# Notifications stay until acted on, so that dunstctl can act on them.
cat >"$work/dunstrc" <<'DUNSTRC'
[global]
    follow = none
    history_length = 50
[urgency_low]
    timeout = 0
[urgency_normal]
    timeout = 0
[urgency_critical]
    timeout = 0
DUNSTRC
dunst -config "$work/dunstrc" >"$work/dunst.log" 2>&1 &
dunst_pid=$!
wait_until 10 "dunst to take the session bus" dunstctl is-paused

# The page of a found device opens in this test's default browser.
source "$(dirname "$(realpath "$0")")/default_browser.sh"
use_chromium_dumping "$work" || fail "cannot make Chromium the default browser"

# history_lines: dunst's history as "summary<TAB>body" lines, oldest first.
history_lines() {
    dunstctl history | python3 -c '
import json, sys
entries = json.load(sys.stdin)["data"][0]
for entry in reversed(entries):
    print(entry["summary"]["data"] + "\t" + entry["body"]["data"].replace("\n", "|"))
'
}
displayed_at_least() { (($(dunstctl count displayed) >= $1)); }

# Barn answers every request of every search, and the window sends each
# search's request three times: Barn's answers count the searches. A search
# has ended, and told what it had to, once the next one has sent its
# request, as searches never overlap.
readonly RequestsPerSearch=3
barn_answers() { grep -c '^answered ' "$LAB_LAN2_LOG"; }
answers_at_least() { (($(barn_answers) >= $1)); }
# searches_end N: waits until N searches that start from now on have ended.
searches_end() {
    local answered next
    answered=$(barn_answers)
    next=$(((answered + RequestsPerSearch - 1) / RequestsPerSearch * RequestsPerSearch))
    wait_for $((($1 + 1) * (WatchSeconds + 2) + 10)) answers_at_least $((next + $1 * RequestsPerSearch + 1))
}

# Roof-AP's LAN is unplugged while the window comes up with Barn listed.
ip link set dev "$LAB_LAN1_HOST_IF" down || fail "cannot take LAN1's link down"
caption='LUMIVEX AP/Bridge Configure'
"$config" --watch "$WatchSeconds" >"$work/app.log" 2>&1 &
app_pid=$!
window_shown() { kill -0 "$app_pid" && xdotool search --onlyvisible --name "^$caption\$"; }
wait_until 60 "the main window" window_shown
wid="$(xdotool search --onlyvisible --name "^$caption\$" | head -n1)"

# Another window is the active one: the user looks elsewhere.
xmessage -name lumivex-other -title lumivex-other "another program" &
other_pid=$!
wait_until 20 "the other window" xdotool search --onlyvisible --name '^lumivex-other$'
other="$(xdotool search --onlyvisible --name '^lumivex-other$' | head -n1)"
xdotool windowactivate --sync "$other" || fail "cannot make the other window the active one"
# Two searches with nothing new: no notification.
searches_end 2 || fail "the window did not search again ($(barn_answers) requests answered by Barn)"
echo "notify_e2e: two searches without a change, $(barn_answers) requests answered by Barn"
(($(dunstctl count displayed) == 0 && $(dunstctl count history) == 0)) || fail "a notification without a change"

ip link set dev "$LAB_LAN1_HOST_IF" up || fail "cannot bring LAN1's link up"
plugged=$SECONDS
wait_until "$FoundWithin" "a notification of Roof-AP's answer" displayed_at_least 1
echo "notify_e2e: notified $((SECONDS - plugged)) s after LAN1 came up"
# One notification for the search, and none after it while nothing changes.
searches_end 1 || fail "the window did not search again ($(barn_answers) requests answered by Barn)"
(($(dunstctl count displayed) == 1)) || fail "$(dunstctl count displayed) notifications shown for one device found"
import -window root "$artifacts/notify-found.png" 2>/dev/null

# Its default action opens Roof-AP's page in the default browser; closed,
# it goes to dunst's history.
dunstctl action 0 || fail "dunstctl action failed"
dumps_at_least() { (($(find "$work/dumps" -name '*.html' | wc -l) >= $1)); }
wait_for 90 dumps_at_least 1 || fail "the default action rendered no page ($(cat "$work/opened" 2>/dev/null))"
[[ "$(head -n1 "$work/opened")" == "http://$RoofAddress" ]] || fail "the browser was given '$(head -n1 "$work/opened")'"
newest="$(ls -t "$work/dumps"/*.html | head -n1)"
cp "$newest" "$artifacts/notify-browser-dom.html"
grep -qF "<h1 id=\"device-name\">$RoofName</h1>" "$newest" || fail "the page does not name $RoofName"
dunstctl close || fail "dunstctl close failed"
in_history() { history_lines | grep -qxF "$1"; }
wait_for 10 in_history "Device found	$RoofName $RoofAddress" || fail "dunst's history: $(history_lines)"
(($(history_lines | wc -l) == 1)) || fail "more than one notification: $(history_lines)"

# Barn unplugged: lost after two missed searches, in one notification whose
# default action raises the window.
xdotool windowactivate --sync "$other" || fail "cannot make the other window the active one"
ip link set dev "$LAB_LAN2_HOST_IF" down || fail "cannot take LAN2's link down"
wait_until "$LostWithin" "a notification of Barn's going" displayed_at_least 1
import -window root "$artifacts/notify-lost.png" 2>/dev/null
import -window "$wid" "$artifacts/notify-window-lost.png" 2>/dev/null
dunstctl action 0 || fail "dunstctl action failed"
window_active() { [[ "$(xdotool getactivewindow)" == "$wid" ]]; }
wait_for 10 window_active || fail "the lost notification's action did not raise the window ($(xdotool getactivewindow) != $wid)"
dunstctl close || fail "dunstctl close failed"
wait_for 10 in_history "Device lost	$BarnName $BarnAddress" || fail "dunst's history: $(history_lines)"
(($(history_lines | wc -l) == 2)) || fail "not one notification per search with changes: $(history_lines)"

xdotool key --window "$wid" ctrl+x
if ! ended_with_zero app_pid; then
    [[ -n "$ended_status" ]] || fail "Ctrl+X did not end the program"
    fail "exit code $ended_status after Ctrl+X"
fi
echo "notify_e2e: passed; screenshots in $artifacts"
