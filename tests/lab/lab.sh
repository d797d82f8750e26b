#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A private network lab for discovery tests: a host namespace with no default
# route, one or two LAN namespaces behind veth pairs, a device simulator in
# each LAN, and COMMAND run in the host namespace. Nothing here sends a
# datagram outside the namespaces it creates, and everything it creates is
# removed when it exits, on failure and on signals too.
#
#   lab.sh [--sim PATH] [--lan1 "SIM ARGS"] [--lan2 "SIM ARGS"] [--no-lan] -- COMMAND [ARGS...]
#          [--lan1-addresses "ADDRESS/PREFIX..."] [--lan2-addresses "ADDRESS/PREFIX..."]
#
#   host 10.77.1.1/24 <-> lan1 10.77.1.2/24   (always, unless --no-lan)
#   host 10.77.2.1/24 <-> lan2 10.77.2.2/24   (only with --lan2)
#   --no-lan: the host namespace has loopback only and no simulator runs.
#   --lan1-addresses, --lan2-addresses: further addresses of the LAN
#   namespace, blank-separated, e.g. "10.77.1.20/24", given before its
#   simulator starts, so that simulated devices at those addresses can be
#   reached (lumivex-sim --http serves their pages there).
#
# SIM ARGS are split like shell words, so quotes group a name with blanks:
#   --lan1 '--device "Roof AP,192.168.1.20" --device Barn,10.0.0.7'
# The simulator is --sim PATH, else $LUMIVEX_SIM, else build/tools/lumivex-sim.
# COMMAND sees LAB_HOST_NS, LAB_LAN1_NS, LAB_LAN2_NS (namespace names, empty
# when absent), LAB_LAN1_HOST_IF, LAB_LAN2_HOST_IF (the host's end of each
# veth pair) and LAB_LAN1_LOG, LAB_LAN2_LOG (the simulators' stderr).
# Exit status: COMMAND's; 77 when not root or namespaces are not available
# (a skip for ctest); 2 on a wrong command line; 125 when the lab cannot be set up.
set -uo pipefail

readonly SkipStatus=77
readonly UsageStatus=2
readonly SetupStatus=125
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/wait_for.sh"

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
sim="${LUMIVEX_SIM:-$repo_root/build/tools/lumivex-sim}"
lan1_args=""
lan2_args=""
with_lan2=0
no_lan=0
lan1_addresses=""
lan2_addresses=""

usage() {
    echo "lab.sh: $1" >&2
    echo "Usage: lab.sh [--sim PATH] [--lan1 \"SIM ARGS\"] [--lan2 \"SIM ARGS\"] [--no-lan] -- COMMAND [ARGS...]" >&2
    echo "       [--lan1-addresses \"ADDRESS/PREFIX...\"] [--lan2-addresses \"ADDRESS/PREFIX...\"] before --" >&2
    exit "$UsageStatus"
}

while [[ $# -gt 0 && "$1" != "--" ]]; do
    case "$1" in
        --sim) [[ $# -ge 2 ]] || usage "--sim needs a path"; sim="$2"; shift 2 ;;
        --lan1) [[ $# -ge 2 ]] || usage "--lan1 needs simulator arguments"; lan1_args="$2"; shift 2 ;;
        --lan2) [[ $# -ge 2 ]] || usage "--lan2 needs simulator arguments"; lan2_args="$2"; with_lan2=1; shift 2 ;;
        --no-lan) no_lan=1; shift ;;
        --lan1-addresses) [[ $# -ge 2 ]] || usage "--lan1-addresses needs addresses"; lan1_addresses="$2"; shift 2 ;;
        --lan2-addresses) [[ $# -ge 2 ]] || usage "--lan2-addresses needs addresses"; lan2_addresses="$2"; shift 2 ;;
        *) usage "unknown option '$1'" ;;
    esac
done
[[ $# -ge 2 && "$1" == "--" ]] || usage "missing -- COMMAND"
shift
if [[ $no_lan -eq 1 && ( -n "$lan1_args" || $with_lan2 -eq 1 ) ]]; then
    usage "--no-lan excludes --lan1 and --lan2"
fi
if [[ $no_lan -eq 1 && -n "$lan1_addresses" ]]; then
    usage "--no-lan excludes --lan1-addresses"
fi
if [[ $with_lan2 -eq 0 && -n "$lan2_addresses" ]]; then
    usage "--lan2-addresses needs --lan2"
fi

if [[ $(id -u) -ne 0 ]]; then
    echo "lab.sh: network namespaces need root; skipped" >&2
    exit "$SkipStatus"
fi
if [[ $no_lan -eq 0 && ! -x "$sim" ]]; then
    echo "lab.sh: no simulator at $sim (build lumivex-sim or pass --sim)" >&2
    exit "$SetupStatus"
fi

# $$ keeps the names of labs that run at the same time apart; interface
# names stay within the kernel's 15 characters.
tag="lvx$$"
host_ns="$tag-host"
lan1_ns=""
lan2_ns=""
workdir="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-lab.XXXXXX")"
namespaces=()
sim_pids=()
command_pid=""

cleanup() {
    local status=$?
    trap - EXIT INT TERM
    if [[ -n "$command_pid" ]]; then
        kill -TERM "$command_pid" 2>/dev/null
        wait "$command_pid" 2>/dev/null
    fi
    local pid
    for pid in "${sim_pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in "${sim_pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    local ns
    for ns in "${namespaces[@]}"; do
        ip netns del "$ns" 2>/dev/null
    done
    rm -rf "$workdir"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail_setup() {
    echo "lab.sh: $1" >&2
    exit "$SetupStatus"
}

add_namespace() {
    ip netns add "$1" 2>"$workdir/netns.err" || return 1
    namespaces+=("$1")
    ip -n "$1" link set lo up
}

# add_lan INDEX NAMESPACE: a veth pair host 10.77.INDEX.1 <-> lan 10.77.INDEX.2.
add_lan() {
    local index="$1" ns="$2"
    local host_if="${tag}h$index" lan_if="${tag}l$index"
    add_namespace "$ns" || fail_setup "cannot create namespace $ns"
    ip link add "$host_if" netns "$host_ns" type veth peer name "$lan_if" netns "$ns" ||
        fail_setup "cannot create the veth pair for LAN$index"
    ip -n "$host_ns" addr add "10.77.$index.1/24" broadcast + dev "$host_if" &&
        ip -n "$ns" addr add "10.77.$index.2/24" broadcast + dev "$lan_if" &&
        ip -n "$host_ns" link set "$host_if" up &&
        ip -n "$ns" link set "$lan_if" up ||
        fail_setup "cannot configure LAN$index"
    # Until the kernel has seen the carrier of a new link (which it does
    # later, the later the busier the machine), the link drops what is sent
    # on it without an error: a first request would be lost.
    wait_link_up "$host_ns" "$host_if" && wait_link_up "$ns" "$lan_if" ||
        fail_setup "the link of LAN$index did not come up"
}

# wait_link_up NAMESPACE INTERFACE: until the interface's state is UP, for 10 s at most.
link_up() {
    ip -n "$1" -o link show dev "$2" | grep -q ' state UP '
}
wait_link_up() {
    wait_for 10 link_up "$1" "$2"
}

# add_lan_addresses INDEX NAMESPACE "ADDRESS/PREFIX...": more addresses on the LAN's end.
add_lan_addresses() {
    local index="$1" ns="$2" address
    for address in $3; do
        ip -n "$ns" addr add "$address" dev "${tag}l$index" ||
            fail_setup "cannot give LAN$index the address $address"
    done
}

# start_sim INDEX NAMESPACE "SIM ARGS": runs the simulator and waits for its ready line.
start_sim() {
    local index="$1" ns="$2" sim_args="$3"
    local args=()
    eval "args=($sim_args)" || fail_setup "cannot split the simulator arguments of LAN$index"
    local out="$workdir/lan$index.out" log="$workdir/lan$index.log"
    ip netns exec "$ns" "$sim" "${args[@]}" >"$out" 2>"$log" </dev/null &
    local pid=$!
    sim_pids+=("$pid")
    ready_or_gone() { grep -q '^ready ' "$out" || ! kill -0 "$pid"; }
    wait_for 10 ready_or_gone && grep -q '^ready ' "$out" && return 0
    cat "$log" >&2
    fail_setup "the simulator in LAN$index did not become ready within 10 s"
}

if ! add_namespace "$host_ns"; then
    echo "lab.sh: network namespaces are not available here ($(cat "$workdir/netns.err")); skipped" >&2
    exit "$SkipStatus"
fi
if [[ $no_lan -eq 0 ]]; then
    lan1_ns="$tag-lan1"
    add_lan 1 "$lan1_ns"
    add_lan_addresses 1 "$lan1_ns" "$lan1_addresses"
    start_sim 1 "$lan1_ns" "$lan1_args"
fi
if [[ $with_lan2 -eq 1 ]]; then
    lan2_ns="$tag-lan2"
    add_lan 2 "$lan2_ns"
    add_lan_addresses 2 "$lan2_ns" "$lan2_addresses"
    start_sim 2 "$lan2_ns" "$lan2_args"
fi

export LAB_HOST_NS="$host_ns" LAB_LAN1_NS="$lan1_ns" LAB_LAN2_NS="$lan2_ns"
export LAB_LAN1_HOST_IF="${lan1_ns:+${tag}h1}" LAB_LAN2_HOST_IF="${lan2_ns:+${tag}h2}"
export LAB_LAN1_LOG="${lan1_ns:+$workdir/lan1.log}" LAB_LAN2_LOG="${lan2_ns:+$workdir/lan2.log}"

# In the background so that a signal to the lab is handled at once; the
# explicit redirection keeps the caller's standard input for COMMAND.
ip netns exec "$host_ns" "$@" <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=""
exit "$status"
