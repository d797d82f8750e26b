#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Discovery through real broadcasts, inside the private lab of lab.sh.
#   lab_test.sh CASE DISCOVER SIM
# Cases: broadcast, two_lans, many_devices, many_devices_all, loopback_only,
# interface_down, send_refused, send_refused_everywhere, where_from,
# chosen_interfaces, several_hosts, stream_order, watch_lost, lossy_10,
# lossy_30, five_thousand.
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
    # A tool still running when a wait gives up is ended too.
    trap 'kill -TERM $(jobs -p) 2>/dev/null; rm -rf "$scratch"' EXIT
    failures=0
    check_diff_lines=20  # a thousand devices would flood the log
    source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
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
    request_sent() {
        [[ -n "$(ss -Huan)" ]]
    }
    wait_for_request() {
        wait_until 5 "the tool to send its request" request_sent
    }
    generated_lines() {
        local index
        for ((index = 1; index <= $1; ++index)); do
            printf 'Sim-AP-%04d 172.16.%d.%d\n' "$index" $((index >> 8)) $((index & 255))
        done
    }
    # json_value KEY LINE: the first value of KEY in a one-line JSON object,
    # a string without its quotes, or a bare null or number. The device
    # objects hold no nested value under these keys, and the lab's names and
    # addresses need no escapes.
    json_value() {
        local pattern="\"$1\": *(\"([^\"]*)\"|([A-Za-z0-9.]+))"
        [[ "$2" =~ $pattern ]] && printf '%s' "${BASH_REMATCH[2]}${BASH_REMATCH[3]}"
    }
    # where_from: for each JSON Lines object on stdin, "NAME INTERFACE SENDER
    # REACHABILITY", in the order of the objects.
    where_from() {
        local line
        while IFS= read -r line; do
            printf '%s %s %s %s\n' "$(json_value name "$line")" "$(json_value interface "$line")" \
                "$(json_value sender "$line")" "$(json_value reachability "$line")"
        done
    }
    # The three devices of the two-LAN lab below, by name: Fresh-AP answers
    # from LAN1 with an address outside LAN1's network.
    three_devices() {
        printf '%s\n' "Barn $LAB_LAN2_HOST_IF 10.77.2.2:10001 this-network" \
            "Fresh-AP $LAB_LAN1_HOST_IF 10.77.1.2:10001 other-network" \
            "Roof-AP $LAB_LAN1_HOST_IF 10.77.1.2:10001 this-network"
    }
    # Alive and not yet a zombie: the tool has not ended.
    running() {
        local state
        state="$(ps -o stat= -p "$1")" && [[ "$state" != Z* ]]
    }
    # lines_matching FILE PATTERN COUNT: FILE holds COUNT lines matching the
    # extended PATTERN, or more.
    lines_matching() {
        (($(grep -cE "$2" "$1") >= $3))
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
]' "$(no_time <<<"$out")"
        check "every request came from the host's LAN address" 3 \
            "$(grep -c '^answered 10\.77\.1\.1:[0-9]* with 2 of 2 replies$' "$LAB_LAN1_LOG")"
        ;;
    two_lans)
        out="$("$discover")"
        check "exit status" 0 $?
        check "devices of both interfaces" $'Barn 10.0.0.7\nRoof-AP 192.168.1.20' "$(sort <<<"$out")"
        check "LAN1 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.1\.1:' "$LAB_LAN1_LOG")"
        check "LAN2 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.2\.1:' "$LAB_LAN2_LOG")"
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
        check "the cause, then the error text, its line break shown" \
            $'lumivex-discover: cannot send the request: no interface has an IPv4 broadcast address\nSocket Error # 101\nNetwork is unreachable.' \
            "$(cat "$scratch/stderr")"
        check "nothing on stdout" "" "$(cat "$scratch/stdout")"
        # A link without IPv4 beside loopback: still no interface to broadcast
        # from; chosen, it sends nothing rather than a request from 0.0.0.0.
        ip link add lumivex-bare0 type veth peer name lumivex-bare1 && ip link set lumivex-bare0 up && ip link set lumivex-bare1 up
        "$discover" >"$scratch/stdout" 2>"$scratch/stderr"
        check "with a link without IPv4: exit status" 1 $?
        check "with a link without IPv4: the cause" \
            "lumivex-discover: cannot send the request: no interface has an IPv4 broadcast address" \
            "$(head -1 "$scratch/stderr")"
        "$discover" --interface lumivex-bare0 >"$scratch/stdout" 2>"$scratch/stderr"
        check "the link without IPv4 chosen: exit status" 1 $?
        check "the link without IPv4 chosen: the cause" \
            "lumivex-discover: cannot send the request: interface 'lumivex-bare0' has no IPv4 address" \
            "$(head -1 "$scratch/stderr")"
        check "the link without IPv4 chosen: nothing on stdout" "" "$(cat "$scratch/stdout")"
        ip link set lumivex-bare0 down
        "$discover" --interface lumivex-bare0 >"$scratch/stdout" 2>"$scratch/stderr"
        check "the link without IPv4, down, chosen: exit status" 1 $?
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
        check "the error text of the first refusal" $'lumivex-discover: sendmsg failed\nSocket Error # 1\nOperation not permitted.' \
            "$(cat "$scratch/stderr")"
        check "nothing on stdout" "" "$(cat "$scratch/stdout")"
        check "no LAN got a request" "" "$(cat "$LAB_LAN1_LOG" "$LAB_LAN2_LOG")"
        ;;
    where_from)
        "$discover" --format jsonl >"$scratch/stdout" 2>"$scratch/stderr"
        check "exit status" 0 $?
        check "no error" "" "$(cat "$scratch/stderr")"
        check "one object per line, each whole" 3 "$(grep -c '^{.*}$' "$scratch/stdout")"
        check "interface, sender and reachability of each device" "$(three_devices)" \
            "$(where_from <"$scratch/stdout" | sort)"
        # One simulator sends its replies in order; the two LANs' relative
        # order is the kernel's.
        check "one LAN's devices in the order they answered" $'Roof-AP\nFresh-AP' \
            "$(where_from <"$scratch/stdout" | awk '$2 == "'"$LAB_LAN1_HOST_IF"'" { print $1 }')"
        ;;
    chosen_interfaces)
        "$discover" --interface "$LAB_LAN2_HOST_IF" --format jsonl >"$scratch/stdout" 2>"$scratch/stderr"
        check "exit status" 0 $?
        check "no error" "" "$(cat "$scratch/stderr")"
        check "only the device behind the chosen interface" "Barn $LAB_LAN2_HOST_IF 10.77.2.2:10001 this-network" \
            "$(where_from <"$scratch/stdout")"
        check "LAN1 got no request" "" "$(cat "$LAB_LAN1_LOG")"
        check "LAN2 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.2\.1:' "$LAB_LAN2_LOG")"

        out="$("$discover" --interface "$LAB_LAN1_HOST_IF" --interface "$LAB_LAN2_HOST_IF" --format jsonl)"
        check "exit status with both interfaces chosen" 0 $?
        check "both interfaces' devices" "$(three_devices)" "$(where_from <<<"$out" | sort)"
        check "LAN1 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.1\.1:' "$LAB_LAN1_LOG")"
        ;;
    several_hosts)
        # Directed broadcasts: each goes out of its own LAN only.
        out="$("$discover" --host 10.77.1.255 --host 10.77.2.255 --format jsonl)"
        check "exit status" 0 $?
        check "the devices of both LANs" "$(three_devices)" "$(where_from <<<"$out" | sort)"
        check "LAN1 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.1\.1:' "$LAB_LAN1_LOG")"
        check "LAN2 was asked three times, one search" 3 "$(grep -c '^answered 10\.77\.2\.1:' "$LAB_LAN2_LOG")"

        out="$("$discover" --host 10.77.1.2 --host 10.77.2.2)"
        check "exit status with the simulators' own addresses" 0 $?
        check "the same devices asked directly" $'Barn 10.77.2.30\nFresh-AP 192.168.0.20\nRoof-AP 10.77.1.20' \
            "$(sort <<<"$out")"
        check "LAN1 was asked three times more" 6 "$(grep -c '^answered 10\.77\.1\.1:' "$LAB_LAN1_LOG")"
        check "LAN2 was asked three times more" 6 "$(grep -c '^answered 10\.77\.2\.1:' "$LAB_LAN2_LOG")"
        ;;
    stream_order)
        # 200 replies over 20 ms, then a second of silence ends the search:
        # a streamed line that came only at the end would come after the
        # tool has ended, or nearly so.
        plain="$("$discover")"
        check "exit status of the plain run" 0 $?
        check "the plain run lists every device in order of arrival" "$(generated_lines 200)" "$plain"

        mkfifo "$scratch/pipe"
        "$discover" --stream >"$scratch/pipe" 2>"$scratch/stderr" &
        tool=$!
        exec 3<"$scratch/pipe"
        first=""
        IFS= read -r -t 20 first <&3
        if running "$tool"; then still="running"; else still="ended"; fi
        rest="$(cat <&3)"
        exec 3<&-
        wait "$tool"
        check "exit status of the streaming run" 0 $?
        check "no error" "" "$(cat "$scratch/stderr")"
        check "the first device is printed while the search goes on" "Sim-AP-0001 172.16.0.1 running" "$first $still"
        check "streaming prints what the plain run prints, in its order" "$plain" "$first"$'\n'"$rest"

        # The other formats that stream; answeredMs differs from run to run.
        plain="$("$discover" --format jsonl | no_time)"
        streamed="$("$discover" --format jsonl --stream | no_time)"
        check "JSON Lines: 200 devices" 200 "$(grep -c '^{"name": "Sim-AP-' <<<"$plain")"
        check "JSON Lines: streamed alike" "$plain" "$streamed"
        plain="$("$discover" --format csv | no_time)"
        streamed="$("$discover" --format csv --stream | no_time)"
        check "CSV: a header and 200 devices" 201 "$(grep -c . <<<"$plain")"
        check "CSV: streamed alike" "$plain" "$streamed"
        ;;
    watch_lost)
        # Searches repeat every 3 s and each takes about 2 s. LAN2's simulator
        # stops once the first search has reported; a later search misses
        # Barn. Generous waits: the first search that misses it may be the
        # third, when the stop came after the second had begun.
        : >"$scratch/stdout"  # there before the first look at it
        "$discover" --watch 3 >"$scratch/stdout" 2>"$scratch/stderr" &
        tool=$!
        found='"event": *"found"'
        wait_until 15 "the first search to find the three devices" lines_matching "$scratch/stdout" "$found" 3
        sims="$(ip netns pids "$LAB_LAN2_NS")"
        [[ -n "$sims" ]] && kill -TERM $sims
        wait_until 20 "a later search to lose Barn" lines_matching "$scratch/stdout" '"event": *"lost"' 1
        echo "Barn reported lost"
        if running "$tool"; then still="running"; else still="ended"; fi
        kill -TERM "$tool"
        wait "$tool"
        check "exit status on SIGTERM" 0 $?
        check "watching went on until SIGTERM" running "$still"
        check "no error" "" "$(cat "$scratch/stderr")"
        check "whole lines only" "" "$(tail -c 1 "$scratch/stdout" | tr -d '\n')"
        events="$(while IFS= read -r line; do
            echo "$(json_value event "$line") $(json_value name "$line")"
        done <"$scratch/stdout")"
        check "each device found once, then Barn lost, nothing else" \
            $'found Barn\nfound Fresh-AP\nfound Roof-AP\n--\nlost Barn' \
            "$(head -3 <<<"$events" | sort; echo --; tail -n +4 <<<"$events")"
        check "the found events carry where each device answered" "$(three_devices)" \
            "$(grep -E "$found" "$scratch/stdout" | where_from | sort)"
        ;;
    five_thousand)
        # 5000 devices paced over 200 ms: every one listed, in about 2 s.
        start=$(date +%s%N)
        "$discover" >"$scratch/stdout" 2>"$scratch/stderr"
        check "exit status" 0 $?
        elapsed_ms=$((($(date +%s%N) - start) / 1000000))
        echo "5000 devices listed in $elapsed_ms ms"
        check "every device, in order" "$(generated_lines 5000)" "$(cat "$scratch/stdout")"
        check "no warning" "" "$(cat "$scratch/stderr")"
        ;;
    lossy)
        # lossy PERCENT REQUESTS SEARCHES MINIMUM: the link drops PERCENT of
        # the datagrams each way, at random, in the input hooks, so that the
        # senders see no error. A request is one frame for every device, as a
        # broadcast is. Prints the share of the devices found over SEARCHES
        # searches and checks it against MINIMUM (per cent).
        percent="$4" requests="$5" searches="$6" minimum="$7"
        drop_arriving() {  # drop_arriving PORTSIDE: in this namespace
            nft add table inet lab_loss &&
                nft add chain inet lab_loss in '{ type filter hook input priority 0; }' &&
                nft add rule inet lab_loss in udp "$1" 10001 numgen random mod 100 lt "$percent" drop
        }
        drop_arriving sport || exit 125
        ip netns exec "$LAB_LAN1_NS" bash -c "$(declare -f drop_arriving); percent=$percent; drop_arriving dport" ||
            exit 125
        # Four searches at a time, each tool on a socket of its own: the losses
        # are drawn per datagram, so they are as independent as one at a time.
        for ((search = 0; search < searches; ++search)); do
            "$discover" --requests "$requests" >"$scratch/search.$search" &
            (((search + 1) % 4 == 0)) && wait
        done
        wait
        found=$(cat "$scratch"/search.* | wc -l)
        total=$((searches * 20))
        echo "found $found of $total ($((found * 1000 / total / 10)).$((found * 1000 / total % 10)) %) at $percent % loss each way with $requests requests"
        check "at least $minimum % found" 1 $((found * 100 >= minimum * total))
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
where_from | chosen_interfaces | several_hosts | watch_lost)
    # Fresh-AP answers from LAN1 with an address outside LAN1's network.
    exec "$lab" --sim "$sim" --lan1 '--device Roof-AP,10.77.1.20 --device Fresh-AP,192.168.0.20' \
        --lan2 '--device Barn,10.77.2.30' -- "$self" inside "$case_name" "$discover" ;;
stream_order)
    exec "$lab" --sim "$sim" --lan1 '--devices 200 --spread 20' -- "$self" inside stream_order "$discover" ;;
loopback_only)
    exec "$lab" --sim "$sim" --no-lan -- "$self" inside loopback_only "$discover" ;;
lossy_10 | lossy_30)
    # 20 searches of 20 devices. The thresholds hold with a chance of failure
    # below one in a million, worked out from the losses: a lost request
    # loses every device of that request at once, so the count of devices
    # found spreads far wider than independent losses would (at 10 %, a
    # search in a thousand loses all three requests). Expected with three
    # requests: 99.3 % and 86.7 %; with one: 81 % and 49 %.
    if ! command -v nft >/dev/null; then
        echo "lab_test.sh: nft is not installed (package nftables); skipped" >&2
        exit 77
    fi
    percent="${case_name#lossy_}"
    minimum=$((percent == 10 ? 85 : 58))
    exec "$lab" --sim "$sim" --lan1 '--devices 20' -- "$self" inside lossy "$discover" "$percent" 3 20 "$minimum" ;;
five_thousand)
    exec "$lab" --sim "$sim" --lan1 '--devices 5000 --spread 200 --quiet' -- "$self" inside five_thousand "$discover" ;;
*)
    echo "unknown case $case_name" >&2
    exit 2 ;;
esac
