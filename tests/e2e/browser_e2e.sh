#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# From the device list to the device's own page in a real browser: inside a
# private network lab, lumivex-sim plays Roof-AP at 10.77.1.20 and serves its
# page there (--http); the real lumivex-config runs under Xvfb with Debian's
# Chromium as this test's default browser, started by xdg-open through a
# desktop entry like any desktop's browser. Return on the selected first row,
# and then a double-click on that row, must each get the page fetched from the
# simulated device and rendered: Chromium's dump of the DOM names the device.
#
#   browser_e2e.sh CONFIG SIM LAB ARTIFACTS
#
# Exit 77 (skipped) without root, namespaces, Chromium or the X tools.
# Chromium runs headless, without background networking, and can reach
# nothing but the lab: the host namespace has no route beyond LAN1.
set -uo pipefail

readonly DeviceName=Roof-AP DeviceAddress=10.77.1.20

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 ]] || { echo "usage: browser_e2e.sh CONFIG SIM LAB ARTIFACTS" >&2; exit 2; }
    config="$(realpath "$1")" sim="$(realpath "$2")" lab="$3" artifacts="$4"
    [[ $(id -u) -eq 0 ]] || { echo "browser_e2e: the lab needs root; skipped" >&2; exit 77; }
    for tool in chromium xdg-open xdg-mime Xvfb xdotool xdpyinfo import; do
        command -v "$tool" >/dev/null || { echo "browser_e2e: $tool is missing; skipped" >&2; exit 77; }
    done
    mkdir -p "$artifacts"
    exec "$lab" --sim "$sim" --lan1 "--http --device $DeviceName,$DeviceAddress" \
        --lan1-addresses "$DeviceAddress/24" \
        -- "$(realpath "$0")" --inside "$config" "$(realpath "$artifacts")"
fi

config="$2" artifacts="$3"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e.sh"
e2e_setup browser_e2e xvfb_pid app_pid

# Chromium is started by xdg-open, which the program detaches: the wrapper
# notes every browser it starts so that none outlives the test.
at_exit() {
    local pid
    if [[ -s "$work/browser-pids" ]]; then
        while read -r pid; do kill "$pid" 2>/dev/null; done <"$work/browser-pids"
    fi
}

show_logs() {
    show_log app "$work/app.log"
    [[ -s "$work/browser.log" ]] && grep -v dbus "$work/browser.log" | tail -n 20 | sed 's/^/  browser: /'
    ls -l "$work/dumps" | sed 's/^/  dumps: /'
    show_log sim "$LAB_LAN1_LOG"
}

# Nothing may send the browser elsewhere than to the device.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

start_xvfb
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# The desktop entry's Exec is the Chromium command line; the wrapper in front
# of it gives every start a fresh profile, keeps the dumped DOM of each start
# in a file of its own, and records the link it was given.
source "$(dirname "$(realpath "$0")")/default_browser.sh"
use_chromium_dumping "$work" || fail "cannot make Chromium the default browser"

dumps_at_least() { (($(find "$work/dumps" -name '*.html' | wc -l) >= $1)); }

# page_rendered COUNT: the COUNTth dump is there and names the device.
page_rendered() {
    wait_for 90 dumps_at_least "$1" || fail "$2: no page was rendered ($(cat "$work/opened" 2>/dev/null))"
    local newest
    newest="$(ls -t "$work/dumps"/*.html | head -n1)"
    cp "$newest" "$artifacts/browser-dom-$1.html"
    grep -qF "<h1 id=\"device-name\">$DeviceName</h1>" "$newest" ||
        fail "$2: the rendered page does not name $DeviceName: $(head -c 400 "$newest")"
    grep -qF "<title>$DeviceName</title>" "$newest" || fail "$2: the page's title is not $DeviceName"
    [[ "$(sed -n "${1}p" "$work/opened")" == "http://$DeviceAddress" ]] ||
        fail "$2: the browser was given '$(sed -n "${1}p" "$work/opened")'"
}

caption='LUMIVEX AP/Bridge Configure'
"$config" >"$work/app.log" 2>&1 &
app_pid=$!
window_shown() { kill -0 "$app_pid" && xdotool search --onlyvisible --name "^$caption\$"; }
wait_until 60 "the main window" window_shown
wid="$(xdotool search --onlyvisible --name "^$caption\$" | head -n1)"
grep -q '^answered' "$LAB_LAN1_LOG" || fail "the window came up without asking the lab"

# The list selects its first row on start; Return opens it.
xdotool windowfocus --sync "$wid"
xdotool key Return
page_rendered 1 "Return"
import -window "$wid" "$artifacts/browser-window.png" 2>/dev/null

# A double-click on the first row's icon: the list starts below the menu bar
# and lays its rows out from the top left corner.
row_x=48 row_y=40
xdotool mousemove --window "$wid" --sync "$row_x" "$row_y" click --repeat 2 --delay 100 1
page_rendered 2 "a double-click on the first row"

sent="$(grep -c "^sent the page of $DeviceName to 10\.77\.1\.1:" "$LAB_LAN1_LOG")"
((sent >= 2)) || fail "the simulated device sent its page $sent times to the host"

xdotool windowfocus --sync "$wid"
xdotool key ctrl+x
if ! ended_with_zero app_pid; then
    [[ -n "$ended_status" ]] || fail "Ctrl+X did not end the program"
    fail "exit code $ended_status after Ctrl+X"
fi
echo "browser_e2e: passed; the dumped pages are in $artifacts"
