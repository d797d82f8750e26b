#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real lumivex-config under Xvfb inside a private network lab: the window
# comes up after the first search with its caption, Ctrl+O hands the first
# device's page to the browser, F5 searches again, Alt+A shows the About box,
# Ctrl+X ends the program with 0. Started as a desktop starts it, with a
# startup id, it answers the startup notification when its window maps.
# Screenshots go to ARTIFACTS (the dark-palette one comes from tst_windowlooks).
# With Qt's GTK theme installed, the window comes up again with the desktop's
# font at 10 and 14 points (main-window-10pt.png, main-window-14pt.png): a
# desktop's GTK settings set the font as several desktops do by default.
#
#   window_e2e.sh CONFIG SIM LAB ARTIFACTS [unreachable]
#
# With "unreachable" the lab has loopback only: the first search fails, its
# error box comes up with the application's title, and after OK the window.
#
# Exit 77 (skipped) without root or namespaces, like the lab itself. With
# openbox installed, a window manager frames the windows, as on a desktop;
# without it they have no frames, and the placement is checked on the window.
set -uo pipefail

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 || $# -eq 5 ]] || { echo "usage: window_e2e.sh CONFIG SIM LAB ARTIFACTS [unreachable]" >&2; exit 2; }
    config="$(realpath "$1")" sim="$(realpath "$2")" lab="$3" artifacts="$4" scenario="${5:-devices}"
    for tool in Xvfb xdotool xprop import xdpyinfo; do
        command -v "$tool" >/dev/null || { echo "window_e2e: $tool is missing; skipped" >&2; exit 77; }
    done
    mkdir -p "$artifacts"
    if [[ "$scenario" == unreachable ]]; then
        exec "$lab" --no-lan -- "$(realpath "$0")" --inside "$config" "$(realpath "$artifacts")" unreachable
    fi
    exec "$lab" --sim "$sim" \
        --lan1 '--device Roof-AP,192.168.1.20 --device "Barn Bridge,10.0.0.7" --device "Factory-Fresh AP,192.168.1.254"' \
        -- "$(realpath "$0")" --inside "$config" "$(realpath "$artifacts")"
fi

config="$2" artifacts="$3" scenario="${4:-devices}"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e.sh"
e2e_setup window_e2e xvfb_pid wm_pid spy_pid app_pid
show_logs() { show_log app "$work/app.log"; }

start_xvfb

# The browser records the URL it is given; it is the default browser of this
# test's own home, so xdg-open starts it whatever browsers the machine has.
cat >"$work/browser" <<'BROWSER'
#!/bin/sh
printf '%s\n' "$1" >>"$(dirname "$0")/opened"
BROWSER
chmod +x "$work/browser"
source "$(dirname "$(realpath "$0")")/default_browser.sh"
use_default_browser "$work/home" "$work/browser" %u || fail "cannot make the recorder the default browser"
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
# The texts and keys checked here are the English ones, whatever the caller's language.
export LC_ALL=C.UTF-8
unset LANGUAGE

# The window manager takes over once it names itself on the root window.
if command -v openbox >/dev/null; then
    openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    wait_until 20 "openbox to start" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
fi

caption='LUMIVEX AP/Bridge Configure'
# The desktop's side of the startup notification: it watches the root window
# for the program's "remove" message.
if command -v xev >/dev/null; then
    xev -root -event property >"$work/root-events" 2>&1 &
    spy_pid=$!
fi
started=$SECONDS
DESKTOP_STARTUP_ID=lumivex-e2e-startup "$config" >"$work/app.log" 2>&1 &
app_pid=$!
if [[ "$scenario" == unreachable ]]; then
    box_shown() { kill -0 "$app_pid" && xdotool search --onlyvisible --name '^LUMIVEX AP/BRIDGE $'; }
    wait_until 60 "an error box with the caption 'LUMIVEX AP/BRIDGE '" box_shown
    box="$(xdotool search --onlyvisible --name '^LUMIVEX AP/BRIDGE $' | head -n1)"
    xdotool search --onlyvisible --name "^$caption\$" >/dev/null && fail "the window came before the error box was closed"
    import -frame -window "$box" "$artifacts/error-box.png" || fail "no screenshot of the error box"
    xdotool windowfocus --sync "$box"
    xdotool key Return
fi
window_shown() { xdotool search --onlyvisible --name "^$caption\$"; }
error_box_shown() { [[ "$scenario" != unreachable ]] && xdotool search --onlyvisible --name '^LUMIVEX AP/BRIDGE $'; }
# A loaded machine may take long to start a Qt program, so the wait is long;
# a program that has ended, or an error box in the window's place, ends it.
window_or_trouble() { ! kill -0 "$app_pid" 2>/dev/null || window_shown || error_box_shown; }
wait_until 60 "the main window (or the program's end, or an error box)" window_or_trouble
if ! kill -0 "$app_pid" 2>/dev/null; then
    ended_with_zero app_pid
    fail "the program ended (exit status $ended_status) before its window appeared"
fi
if ! window_shown >/dev/null; then
    import -frame -window "$(error_box_shown | head -n1)" "$artifacts/error-box-first-search.png"
    fail "the first search failed: an error box came up in the window's place (error-box-first-search.png)"
fi
wid="$(xdotool search --onlyvisible --name "^$caption\$" | head -n1)"
# The first search takes a pause and a second of silence before the window shows.
[[ "$scenario" == unreachable ]] || (( SECONDS - started >= 1 )) || fail "the window appeared before the first search could end"

for property in WM_NAME _NET_WM_NAME; do
    value="$(xprop -id "$wid" "$property" | sed 's/^[^=]*= "\(.*\)"$/\1/')"
    [[ "$value" == "$caption" ]] || fail "$property is '$value'"
done
if [[ "$scenario" != unreachable ]]; then
    # Its mapping sent the message that ends the desktop's busy cursor for
    # this start: Qt's "remove" message, on the root window.
    if [[ -n "$spy_pid" ]]; then
        wait_for 10 grep -q '_NET_STARTUP_INFO_BEGIN' "$work/root-events" ||
            fail "no startup notification message on the root window: $(grep -c ClientMessage "$work/root-events") client messages"
        echo "startup notification answered"
    fi
fi
[[ -n "$spy_pid" ]] && kill "$spy_pid" 2>/dev/null
# Centred as (1024 - 342) / 2, (768 - 409) / 2: the outer edge, frame included.
# xwininfo, not xdotool, whose position is off by the frame under a window manager.
x="$(xwininfo -id "$wid" | sed -n 's/^ *Absolute upper-left X: *//p')"
y="$(xwininfo -id "$wid" | sed -n 's/^ *Absolute upper-left Y: *//p')"
if [[ -n "$wm_pid" ]]; then
    # _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    read -r left _ top _ < <(xprop -id "$wid" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    x=$((x - ${left:-0})) y=$((y - ${top:-0}))
fi
echo "outer edge of the window at $x,$y"
[[ "$x,$y" == 341,179 ]] || fail "the window is not centred: its outer edge is at $x,$y"

# Ctrl+X ends the program at once, with exit code 0.
exit_with_ctrl_x() {
    xdotool key ctrl+x
    if ! ended_with_zero app_pid; then
        [[ -n "$ended_status" ]] || fail "Ctrl+X did not end the program"
        fail "exit code $ended_status after Ctrl+X"
    fi
}

screenshot="main-window.png"
[[ "$scenario" == unreachable ]] && screenshot="main-window-unreachable.png"
import -frame -window "$wid" "$artifacts/$screenshot" || fail "no screenshot"

xdotool windowfocus --sync "$wid"
if [[ "$scenario" == unreachable ]]; then
    exit_with_ctrl_x
    echo "window_e2e: passed (unreachable); screenshots in $artifacts"
    exit 0
fi
xdotool key ctrl+o
wait_for 15 grep -qx 'http://192.168.1.20' "$work/opened" || fail "Ctrl+O did not open http://192.168.1.20 ($(cat "$work/opened" 2>/dev/null))"

answered() { grep -c '^answered' "$LAB_LAN1_LOG"; }
# A search sends its request three times, within its first second.
[[ "$(answered)" -eq 3 ]] || fail "the simulator saw $(answered) requests before F5"
xdotool key F5
searched_again() { (($(answered) >= 4)); }
wait_until 10 "F5 to search again" searched_again
import -frame -window "$wid" "$artifacts/main-window-searching.png" || fail "no screenshot during the search"

xdotool key alt+a
wait_until 10 "Alt+A to show the About box" xdotool search --onlyvisible --name '^About$'
about="$(xdotool search --onlyvisible --name '^About$' | head -n1)"
import -frame -window "$about" "$artifacts/about-box.png" || fail "no screenshot of the About box"
xdotool windowfocus --sync "$about"
xdotool key Return
wait_until 10 "Enter to close the About box" sh -c "! xdotool search --onlyvisible --name '^About\$'"

# Ctrl+X during the second search: the program ends at once, with 0.
xdotool windowfocus --sync "$wid"
exit_with_ctrl_x
[[ "$(wc -l <"$work/opened")" -eq 1 ]] || fail "the browser was asked more than once"

# The desktop's font, through Qt's GTK theme and GTK's own settings.
gtk_theme="$(find /usr/lib/*/qt6/plugins/platformthemes -name 'libqgtk3.so' 2>/dev/null | head -n1)"
if [[ -n "$gtk_theme" ]]; then
    mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
    for points in 10 14; do
        printf '[Settings]\ngtk-font-name=DejaVu Sans %s\n' "$points" >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
        NO_AT_BRIDGE=1 QT_QPA_PLATFORMTHEME=gtk3 "$config" >"$work/app.log" 2>&1 &
        app_pid=$!
        wait_until 60 "the main window at $points points (or the program's end)" window_or_trouble
        window_shown >/dev/null || fail "no main window at $points points"
        wid="$(window_shown | head -n1)"
        import -frame -window "$wid" "$artifacts/main-window-${points}pt.png" || fail "no screenshot at $points points"
        xdotool windowfocus --sync "$wid"
        exit_with_ctrl_x
    done
else
    echo "window_e2e: Qt's GTK theme is missing: no screenshots at 10 and 14 points"
fi
echo "window_e2e: passed; screenshots in $artifacts"
