#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The desktop's dark preference as a GNOME-like desktop publishes it: the
# settings portal (xdg-desktop-portal with its GTK backend) on a session bus of
# the test's own, fed by gsettings. The GTK backend needs a display, so the
# bus and the portal live under Xvfb. First tst_colorscheme follows the
# portal's changes; then the real program, started with dark preferred,
# comes up dark (main-window-portal-dark.png in ARTIFACTS). The program
# searches 127.0.0.1, where a simulator answers.
#
#   colorscheme_portal_test.sh TST_COLORSCHEME CONFIG SIM ARTIFACTS
#
# Exit 77 (skipped) when the portal, Xvfb or the X tools are missing.
set -uo pipefail

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 ]] || { echo "usage: colorscheme_portal_test.sh TST_COLORSCHEME CONFIG SIM ARTIFACTS" >&2; exit 2; }
    for tool in Xvfb xdpyinfo xdotool convert import dbus-run-session gsettings gdbus; do
        command -v "$tool" >/dev/null || { echo "colorscheme_portal: $tool is missing; skipped" >&2; exit 77; }
    done
    for portal in /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gtk; do
        [[ -x "$portal" ]] || { echo "colorscheme_portal: $portal is missing; skipped" >&2; exit 77; }
    done
    source "$(dirname "$(realpath "$0")")/../e2e/e2e.sh"
    e2e_setup colorscheme_portal xvfb_pid
    start_xvfb
    # The bus starts the portal and dconf with this environment: a home of
    # the test's own, and a GNOME desktop, whose portal backend is GTK's.
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
    export XDG_RUNTIME_DIR="$work/runtime" XDG_CURRENT_DESKTOP=GNOME NO_AT_BRIDGE=1 GSETTINGS_BACKEND=dconf
    mkdir -p "$HOME" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS
    dbus-run-session -- "$(realpath "$0")" --inside "$(realpath "$1")" "$(realpath "$2")" "$(realpath "$3")" "$4" \
        2>"$work/bus.log"
    status=$?
    ((status == 0)) || show_log bus "$work/bus.log" >&2
    exit "$status"
fi

tst="$2" config="$3" sim="$4" artifacts="$5"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../e2e/e2e.sh"
e2e_setup colorscheme_portal_inside monitor_pid sim_pid app_pid
show_logs() { show_log sim "$work/sim.log"; show_log app "$work/app.log"; }
mkdir -p "$artifacts"

# The portal starts on the first call, and its backend takes a moment to
# follow the settings (dconf subscribes to changes after it starts): a
# desktop's portal runs long before anyone changes a setting. So the test
# waits until a change of the setting comes out of the portal as a signal.
portal_read() {
    gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme
}
wait_until 30 "the portal to answer" portal_read
gdbus monitor --session --dest org.freedesktop.portal.Desktop >"$work/signals" 2>&1 &
monitor_pid=$!
change_heard() {
    gsettings set org.gnome.desktop.interface color-scheme prefer-light
    gsettings set org.gnome.desktop.interface color-scheme default
    sleep 0.2
    grep -q "SettingChanged ('org.freedesktop.appearance', 'color-scheme'" "$work/signals"
}
wait_until 30 "the portal to tell of a change" change_heard
kill "$monitor_pid" && wait "$monitor_pid" 2>/dev/null
monitor_pid=""
gsettings set org.gnome.desktop.interface color-scheme prefer-dark || fail "gsettings cannot set the colour scheme"
QT_QPA_PLATFORM=offscreen LUMIVEX_REAL_PORTAL=1 "$tst" realPortal >"$work/tst.log" 2>&1 ||
    { show_log tst "$work/tst.log" >&2; fail "tst_colorscheme realPortal failed"; }
echo "tst_colorscheme followed the portal"
[[ "$(gsettings get org.gnome.desktop.interface color-scheme)" == "'prefer-dark'" ]] ||
    fail "dark is no longer preferred"

"$sim" --listen 127.0.0.1 --port 0 --device "Roof-AP,192.168.1.20" >"$work/sim.log" 2>&1 &
sim_pid=$!
wait_until 20 "the simulator to start" grep -q '^ready ' "$work/sim.log"
port="$(sed -n 's/^ready 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/sim.log")"
[[ -n "$port" ]] || fail "no port in the simulator's ready line"

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LC_ALL=C.UTF-8
"$config" --host 127.0.0.1 --port "$port" >"$work/app.log" 2>&1 &
app_pid=$!
caption='LUMIVEX AP/Bridge Configure'
window_shown() { xdotool search --onlyvisible --name "^$caption\$"; }
wait_until 60 "the main window" window_shown
wid="$(window_shown | head -n1)"
shot="$artifacts/main-window-portal-dark.png"
import -window "$wid" "$shot" || fail "no screenshot"
# The light window is mostly near white; the dark one mostly near black.
mean="$(convert "$shot" -colorspace Gray -format '%[fx:int(mean*100)]' info:)"
echo "mean brightness of the window: $mean%"
((mean < 35)) || fail "the window came up light (mean brightness $mean%): $shot"
xdotool windowfocus --sync "$wid"
xdotool key ctrl+x
ended_with_zero app_pid || fail "Ctrl+X did not end the program (status $ended_status)"
echo "colorscheme_portal: passed; $shot"
