# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# What the end-to-end scripts share, sourced by their part that runs inside
# the lab (with wait_for.sh and xvfb.sh, which it sources too):
#
#   e2e_setup NAME VARIABLE...
#       makes the scratch folder $work and sets the named variables empty;
#       they are to hold the ids of the programs the script starts. On exit,
#       on failure too, the script's at_exit function runs when it has one,
#       then each program still named is stopped, the last named first, and
#       reaped, and $work is removed. A variable emptied on the way (as
#       ended_with_zero does with a program it has reaped) names none.
#   fail MESSAGE
#       "NAME: FAIL: MESSAGE" on stderr, then what the script's show_logs
#       function prints when it has one; exit 1.
#   show_log LABEL FILE
#       the lines of FILE, each after "  LABEL: ", when it has any.
#   start_session_bus
#       starts a session bus of the test's own in $work (its log in
#       $work/bus.log), sets bus_pid and exports DBUS_SESSION_BUS_ADDRESS.
#       The bus starts no service on demand: nothing but what the test
#       starts runs on it.

e2e_setup() {
    e2e_name="$1"
    shift
    e2e_programs=("$@")
    local name
    for name in "${e2e_programs[@]}"; do
        printf -v "$name" '%s' ""
    done
    work="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-$e2e_name.XXXXXX")"
    trap e2e_cleanup EXIT
}

e2e_cleanup() {
    declare -F at_exit >/dev/null && at_exit
    local i
    for ((i = ${#e2e_programs[@]} - 1; i >= 0; --i)); do
        local -n e2e_pid="${e2e_programs[i]}"
        [[ -n "$e2e_pid" ]] && kill "$e2e_pid" 2>/dev/null
        unset -n e2e_pid
    done
    wait 2>/dev/null
    rm -rf "$work"
}

fail() {
    echo "$e2e_name: FAIL: $*" >&2
    declare -F show_logs >/dev/null && show_logs >&2
    exit 1
}

show_log() {
    [[ -s "$2" ]] && sed "s/^/  $1: /" "$2"
    return 0
}

start_session_bus() {
    cat >"$work/bus.conf" <<BUSCONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUSCONF
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile --print-address=3 3>"$work/bus-address" \
        2>"$work/bus.log" &
    bus_pid=$!
    e2e_bus_ready() { [[ -s "$work/bus-address" ]]; }
    wait_until 10 "the session bus to start" e2e_bus_ready
    DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus-address")"
    export DBUS_SESSION_BUS_ADDRESS
}

source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/wait_for.sh"
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/xvfb.sh"
