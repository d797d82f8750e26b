#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a screen reader reads of the real lumivex-config among thousands of
# devices: the window under Xvfb inside a private network lab whose LAN
# answers with DEVICES devices, on a session bus of the test's own with the
# accessibility bus that desktops start (at-spi-bus-launcher). Through
# AT-SPI, as Orca reads it (screenreader_view.py): the details table's
# headers and cells, the Find field's name, one row left by a typed name and
# the number shown in the status bar.
#
#   screenreader_e2e.sh CONFIG SIM LAB DEVICES
#
# Exit 77 (skipped) without root or namespaces, like the lab itself, or
# without the accessibility bus and its Python bindings.
set -uo pipefail

if [[ "${1:-}" != "--inside" ]]; then
    [[ $# -eq 4 ]] || { echo "usage: screenreader_e2e.sh CONFIG SIM LAB DEVICES" >&2; exit 2; }
    config="$(realpath "$1")" sim="$(realpath "$2")" lab="$3" devices="$4"
    for tool in Xvfb xdpyinfo dbus-daemon /usr/libexec/at-spi-bus-launcher; do
        command -v "$tool" >/dev/null || { echo "screenreader_e2e: $tool is missing; skipped" >&2; exit 77; }
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
        { echo "screenreader_e2e: python3-pyatspi is missing; skipped" >&2; exit 77; }
    exec "$lab" --sim "$sim" --lan1 "--devices $devices --spread 200 --quiet" \
        -- "$(realpath "$0")" --inside "$config" "$devices"
fi

config="$2" devices="$3"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/e2e.sh"
e2e_setup screenreader_e2e xvfb_pid bus_pid a11y_pid app_pid
show_logs() {
    show_log app "$work/app.log"
    show_log bus "$work/bus.log"
    show_log a11y "$work/a11y.log"
}

start_xvfb
export XDG_RUNTIME_DIR="$work/runtime" && mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY AT_SPI_BUS_ADDRESS
export LC_ALL=C.UTF-8
unset LANGUAGE

# A session bus of the test's own: the accessibility bus is found through it.
start_session_bus

# The accessibility bus, as a desktop session starts it, with its registry.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
a11y_pid=$!
a11y_ready() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
        grep -q 'unix:'
}
wait_for 20 a11y_ready || fail "the accessibility bus did not start"

# As with a screen reader running: Qt serves the accessibility bus.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$config" >"$work/app.log" 2>&1 &
app_pid=$!
/usr/bin/python3 "$(dirname "$(realpath "$0")")/screenreader_view.py" "$devices" Sim-AP-4321 ||
    fail "the screen reader's view is not as it should be"
kill -0 "$app_pid" || fail "lumivex-config ended"
echo "screenreader_e2e: PASS"
