#!/usr/bin/env bash
# Discovery through real broadcasts, inside the private lab of lab.sh.
#   lab_test.sh CASE DISCOVER SIM
# Cases: broadcast, two_lans, many_devices, many_devices_all, loopback_only,
# interface_down, send_refused, send_refused_everywhere.
# Exits 77 (skipped) when the lab cannot be built here, as lab.sh does, and
# the send_refused cases also when nft (package nftables) is missing.
set -uo pipefail
lab="$(dirname "${BASH_SOURCE[0]}")/lab.sh"

# The checks below run inside the lab's host namespace: this script calls
# itself there with "inside CASE DISCOVER".
if [[ "$1" == inside ]]; then
    inner_case="$2"
    discover="$3"
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    failures=0
    check() {  # check NAME EXPECTED ACTUAL
        if [[ "$2" == "$3" ]]; then
            echo "ok: $1"
        else
            echo "FAIL: $1"
            diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -20
            failures=$((failures + 1))
        fi
    }
    # The host's receive queue drops, from the namespace's own counters.
    queue_drops() {
        awk '$1 == "Udp:" { if (!header) { for (i = 2; i <= NF; ++i) if ($i == "RcvbufErrors") column = i; header = 1 }
                            else print $column }' /proc/net/snmp
    }
    # refuse_sends IFNAME...: the firewall refuses every datagram sent out of
    # these interfaces, so that sendmsg() fails with EPERM.
    refuse_sends() {
        nft add table inet lab_refuse &&
            nft add chain inet lab_refuse out '{ type filter hook output priority 0; }' || exit 125
        local name
        for name in "$@"; do
            nft add rule inet lab_refuse out oifname "$name" drop || exit 125
        done
    }
    # Waits until the tool has sent its request: its socket gets its local
    # port with the first send, and it is the only UDP socket here.
    wait_for_request() {
        local tries
        for ((tries = 0; tries < 500; ++tries)); do
            [[ -n "$(ss -Huan)" ]] && return 0
            sleep 0.01
        done
        echo "FAIL: the tool sent no request"
        exit 1
    }
    generated_lines() {
        local index
        for ((index = 1; index <= $1; ++index)); do
            printf 'Sim-AP-%04d 172.16.%d.%d\n' "$index" $((index >> 8)) $((index & 255))
        done
    }
    check "no default route in the host namespace" "" "$(ip route show default)"
    case "$inner_case" in
    broadcast)
        out="$("$discover" --json)"
        check "exit status" 0 $?
        # Both answer from the simulator at 10.77.1.2 through the host's end of
        # the LAN, and neither address lies in 10.77.1.0/24.
        from="\"interface\": \"$LAB_LAN1_HOST_IF\", \"sender\": \"10.77.1.2:10001\", \"reachability\": \"other-network\""
        check "devices in order of arrival" '[
  {"name": "Roof-AP", "address": "192.168.1.20", "url": "http://192.168.1.20", "fields": {"2": "000000000000c0a80114", "12": "526f6f662d4150"}, '"$from"', "answeredMs": N},
  {"name": "Barn", "address": "10.0.0.7", "url": "http://10.0.0.7", "fields": {"2": "0000000000000a000007", "12": "4261726e"}, '"$from"', "answeredMs": N}
]' "$(sed -E 's/"answeredMs": [0-9]+/"answeredMs": N/' <<<"$out")"
        check "the request came from the host's LAN address" 1 \
            "$(grep -c '^answered 10\.77\.1\.1:[0-9]* with 2 of 2 replies$' "$LAB_LAN1_LOG")"
        ;;
    two_lans)
        out="$("$discover")"
        check "exit status" 0 $?
        check "devices of both interfaces" $'Barn 10.0.0.7\nRoof-AP 192.168.1.20' "$(sort <<<"$out")"
        check "LAN1 was asked once" 1 "$(grep -c '^answered 10\.77\.1\.1:' "$LAB_LAN1_LOG")"
        check "LAN2 was asked once" 1 "$(grep -c '^answered 10\.77\.2\.1:' "$LAB_LAN2_LOG")"
        ;;
    many_devices | many_devices_all)
        usage_file="$scratch/usage"
        if [[ -x /usr/bin/time ]]; then
            out="$(/usr/bin/time -f 'cpu %U s user, %S s system, peak RSS %M KiB' -o "$usage_file" "$discover")"
        else
            out="$("$discover")"
        fi
        check "exit status" 0 $?
        listed="$(grep -c . <<<"$out")"
        echo "listed $listed of 1000 devices; receive queue drops $(queue_drops);" \
            "$(cat "$usage_file" 2>/dev/null)"
        if [[ "$inner_case" == many_devices_all ]]; then
            check "all 1000 devices in order of arrival" "$(generated_lines 1000)" "$out"
            check "no reply dropped by the receive queue" 0 "$(queue_drops)"
        else
            # A burst faster than the receiver drains may lose replies in the
            # socket's queue; what is listed must still be true devices, each
            # once, in the order they were sent. The queue alone holds some
            # 270 such replies, so far fewer listed means a fault.
            check "only sent devices, each once, in order" "$out" \
                "$(generated_lines 1000 | grep -Fx -f <(printf '%s\n' "$out"))"
            check "at least 200 listed" 1 "$((listed >= 200))"
        fi
        ;;
    loopback_only)
        "$discover" >"$scratch/stdout" 2>"$scratch/stderr"
        status=$?
        check "exit status of a socket error" 1 "$status"
        check "the error text, its line break shown" $'Socket Error # 101\nNetwork is unreachable.' "$(cat "$scratch/stderr")"
        check "nothing on stdout" "" "$(cat "$scratch/stdout")"
        ;;
    interface_down)
        # LAN1's devices answer late; its link goes down while the tool
        # pauses. A link going down is silence to a socket bound to any
        # address, as a pulled cable is: the search completes with what came.
        timeout 10 "$discover" >"$scratch/stdout" 2>"$scratch/stderr" &
        tool=$!
        wait_for_request
        ip link set dev "$LAB_LAN1_HOST_IF" down
        wait "$tool"
        check "exit status with a link gone down" 0 $?
        check "the devices of the link still up" "Barn 10.0.0.7" "$(cat "$scratch/stdout")"
        check "no error" "" "$(cat "$scratch/stderr")"
        check "LAN1 got the request and answered into the dead link" 1 \
            "$(grep -c '^answered 10\.77\.1\.1:[0-9]* with 1 of 1 replies$' "$LAB_LAN1_LOG")"

        ip link set dev "$LAB_LAN1_HOST_IF" up
        out="$(timeout 10 "$discover")"
        check "exit status of the next search" 0 $?
        check "the next search finds both LANs again" $'Barn 10.0.0.7\nRoof-AP 192.168.1.20' "$(sort <<<"$out")"
        ;;
    send_refused)
        # The request goes out of every interface; one refusal is no failure.
        refuse_sends "$LAB_LAN2_HOST_IF"
        timeout 10 "$discover" >"$scratch/stdout" 2>"$scratch/stderr"
        check "exit status with one interface refused" 0 $?
        check "the devices of the other interface" "Roof-AP 192.168.1.20" "$(cat "$scratch/stdout")"
        check "no error" "" "$(cat "$scratch/stderr")"
        check "LAN2 got no request" "" "$(cat "$LAB_LAN2_LOG")"
        ;;
    send_refused_everywhere)
        refuse_sends "$LAB_LAN1_HOST_IF" "$LAB_LAN2_HOST_IF"
        timeout 10 "$discover" >"$scratch/stdout" 2>"$scratch/stderr"
        check "exit status of a socket error" 1 $?
        check "the error text of the first refusal" $'Socket Error # 1\nOperation not permitted.' \
            "$(cat "$scratch/stderr")"
        check "nothing on stdout" "" "$(cat "$scratch/stdout")"
        check "no LAN got a request" "" "$(cat "$LAB_LAN1_LOG" "$LAB_LAN2_LOG")"
        ;;
    *)
        echo "unknown case $inner_case"
        exit 2
        ;;
    esac
    echo "$failures failed"
    [[ $failures -eq 0 ]]
    exit
fi

case_name="$1"
discover="$2"
sim="$3"
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
case "$case_name" in
broadcast)
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,192.168.1.20 --device Barn,10.0.0.7' \
        -- "$self" inside broadcast "$discover" ;;
two_lans)
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,192.168.1.20' --lan2 '--device Barn,10.0.0.7' \
        -- "$self" inside two_lans "$discover" ;;
many_devices)
    # All at once: faster than any link carries them.
    exec "$lab" --sim "$sim" --lan1 '--devices 1000' -- "$self" inside many_devices "$discover" ;;
many_devices_all)
    # 1000 replies within a few milliseconds: 5 ms is about what 1000 small
    # replies take on a fast link. The endpoint asks for a receive queue of
    # 1 MiB, so a reader that is not woken for a few milliseconds loses
    # nothing; with the system's default queue (some 270 replies) one run in
    # four lost replies even over 10 ms on a 2-core virtual machine.
    exec "$lab" --sim "$sim" --lan1 '--devices 1000 --spread 5' -- "$self" inside many_devices_all "$discover" ;;
interface_down)
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,192.168.1.20 --delay 500' --lan2 '--device Barn,10.0.0.7' \
        -- "$self" inside interface_down "$discover" ;;
send_refused | send_refused_everywhere)
    if ! command -v nft >/dev/null; then
        echo "lab_test.sh: nft is not installed (package nftables); skipped" >&2
        exit 77
    fi
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,192.168.1.20' --lan2 '--device Barn,10.0.0.7' \
        -- "$self" inside "$case_name" "$discover" ;;
loopback_only)
    exec "$lab" --sim "$sim" --no-lan -- "$self" inside loopback_only "$discover" ;;
*)
    echo "unknown case $case_name" >&2
    exit 2 ;;
esac
