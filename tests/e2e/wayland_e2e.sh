#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real lumivex-config on a Wayland desktop, inside a private network lab:
# a headless weston is the only display (WAYLAND_DISPLAY set, no DISPLAY,
# QT_QPA_PLATFORM unset, as in a Wayland session). The program must come up
# natively on Wayland (no X11 platform tried), find the lab's device in its
# first search, map its window with its caption, and end cleanly on SIGTERM.
#
#   wayland_e2e.sh CONFIG SIM LAB ARTIFACTS
#
# The client's side of the Wayland protocol (WAYLAND_DEBUG=client) shows the
# toplevel window being titled, configured and given a buffer. Exit 77
# (skipped) without root, namespaces, weston or Qt's Wayland platform plugin.
set -uo pipefail

caption='LUMIVEX AP/Bridge Configure'

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 ]] || { echo "usage: wayland_e2e.sh CONFIG SIM LAB ARTIFACTS" >&2; exit 2; }
    config="$(realpath "$1")" sim="$(realpath "$2")" lab="$3" artifacts="$4"
    command -v weston >/dev/null || { echo "wayland_e2e: weston is missing; skipped" >&2; exit 77; }
    # The plugin sits beside the xcb one, wherever this Qt keeps its plugins.
    xcb_plugin="$(ldd "$config" | sed -n 's/.*libQt6Gui\.so\.6 => \([^ ]*\).*/\1/p')"
    plugins="$(dirname "${xcb_plugin:-/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6}")/qt6/plugins/platforms"
    compgen -G "$plugins/libqwayland-*.so" >/dev/null ||
        { echo "wayland_e2e: no Qt Wayland platform plugin in $plugins (qt6-wayland); skipped" >&2; exit 77; }
    mkdir -p "$artifacts"
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,192.168.1.20' \
        -- "$(realpath "$0")" --inside "$config" "$(realpath "$artifacts")"
fi

config="$2" artifacts="$3"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e.sh"
e2e_setup wayland_e2e weston_pid app_pid

show_logs() {
    [[ -s "$work/app.log" ]] && grep -v '^\[' "$work/app.log" | tail -n 20 | sed 's/^/  app: /'
    [[ -s "$work/weston.log" ]] && tail -n 10 "$work/weston.log" | sed 's/^/  weston: /'
    show_log sim "$LAB_LAN1_LOG"
}

# Nothing but the compositor's socket in the user's runtime directory tells
# the program where to show itself: no X server to fall back on, and no
# session type either, so that Qt's own choice of platform is what is tested.
unset DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME WAYLAND_SOCKET XDG_SESSION_TYPE
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$HOME"
socket="lumivex-$$"

# kiosk-shell: weston's desktop shell starts helper clients (panel, keyboard)
# that need more than a headless test has; the kiosk shell maps a toplevel
# window as well and starts nothing.
weston --no-config --backend=headless-backend.so --shell=kiosk-shell.so --socket="$socket" --idle-time=0 \
    --log="$work/weston.log" >/dev/null 2>&1 &
weston_pid=$!
wait_until 20 "weston to start" test -S "$XDG_RUNTIME_DIR/$socket"
export WAYLAND_DISPLAY="$socket"

WAYLAND_DEBUG=client "$config" >"$work/out.log" 2>"$work/app.log" &
app_pid=$!

# Requests go out as "-> interface@id.request(...)"; events come in without the arrow.
mapped() {
    kill -0 "$app_pid" &&
        grep -qE "\-> xdg_toplevel@[0-9]+\.set_title\(\"$caption\"\)" "$work/app.log" &&
        grep -qE '\-> xdg_surface@[0-9]+\.ack_configure\(' "$work/app.log" &&
        grep -qE '\-> wl_surface@[0-9]+\.attach\(wl_buffer@' "$work/app.log"
}
wait_until 30 "a toplevel window '$caption' mapped on Wayland" mapped
cp "$work/app.log" "$artifacts/wayland-client.log"

if grep -qiE 'xcb|could not connect to display|could not load the qt platform plugin' "$work/app.log"; then
    fail "the program tried the X11 platform: $(grep -iE 'xcb|display|platform plugin' "$work/app.log" | head -n 3)"
fi
# The window shows once the first search has ended, so the device was asked by then.
answered="$(grep -c '^answered .* with 1 of 1 replies' "$LAB_LAN1_LOG")"
# A search sends its request three times.
[[ "$answered" -eq 3 ]] || fail "the simulated device answered $answered requests before the window came up"

kill -TERM "$app_pid"
# The program ends on SIGTERM through its event loop, as when its window is
# closed: 0. 143 would be a program killed by the signal, anything else
# (134 abort, 139 segmentation fault, ...) a crash.
if ! ended_with_zero app_pid; then
    [[ -n "$ended_status" ]] || fail "SIGTERM did not end the program"
    fail "exit status $ended_status after SIGTERM"
fi
grep -qiE 'segmentation|abort|core dumped' "$work/app.log" && fail "the program crashed on the way out"
echo "wayland_e2e: passed (exit status $ended_status after SIGTERM); the client's protocol log is in $artifacts"
