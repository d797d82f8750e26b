#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The exporter's calls to the service manager and the journal, with stand-ins
# for both (systemd is not PID 1 here), and its unit file with systemd's own
# checks.
#   service_test.sh EXPORTER SIM UNIT_FILE
# notify: READY=1 once it listens and the first search has started, a
#   watchdog ping from the watch every half WATCHDOG_USEC between searches,
#   STOPPING=1 and status 0 on SIGTERM.
# journal (root, a private mount namespace whose /run holds a stand-in
#   journal socket): found and lost go there with their MESSAGE_ID and the
#   device's fields, nothing to stderr.
# syscalls: every system call it makes is allowed by the unit's filter (strace).
# unit: `systemd-analyze verify` passes (the example socket unit too) and
#   `systemd-analyze security --offline=yes` rates it 1.5 or lower.
# Exits 77 (skipped) without python3, curl, strace or systemd-analyze; the
# journal part needs root and is skipped without it.
set -uo pipefail
exporter="$1"
sim="$2"
unit="$3"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
for tool in python3 curl strace systemd-analyze unshare; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done
if [[ "${4:-}" == inside-journal ]]; then
    # In the private mount namespace: a tmpfs /run with the stand-in socket.
    mount -t tmpfs tmpfs /run || exit 77
    mkdir -p /run/systemd/journal
    work="$5"
    python3 "$work/listen.py" /run/systemd/journal/socket "$work/journal.txt" &
    listener=$!
    wait_until 5 "the stand-in journal socket" test -S /run/systemd/journal/socket
    exec 2>"$work/stderr.txt"
    JOURNAL_STREAM="$(stat -c '%d:%i' "$work/stderr.txt")" "$exporter" --host 127.0.0.1 --port "$6" --watch 5 \
        --lost-after 1 --web.listen-address "127.0.0.1:$7" &
    pid=$!
    wait_until 10 "Barn found in the journal" grep -q 'MESSAGE=device found: Barn' "$work/journal.txt"
    # Heard in two searches, Barn is a member: lost, not just forgotten, when it goes.
    wait_until 15 "a second search" \
        sh -c "curl -s 'http://127.0.0.1:$7/metrics' | grep -q '^lumivex_searches_total [2-9]'"
    kill -TERM "$(cat "$work/sim.pid")"
    wait_until 15 "Barn lost in the journal" grep -q 'MESSAGE=device lost: Barn' "$work/journal.txt"
    kill -TERM "$pid"
    wait "$pid"
    kill "$listener"
    exit 0
fi

failures=0
scratch_area  # $work, and $pids ended on exit

# A datagram listener on a Unix socket: each datagram's lines appended to a
# file, a blank line after each; on READY=1 it also notes whether the web port
# (LISTEN_PORT) accepts a connection at that moment.
cat >"$work/listen.py" <<'EOF'
import os, socket, sys
path, out = sys.argv[1], sys.argv[2]
port = int(os.environ.get("LISTEN_PORT", "0"))
server = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
server.bind(path)
while True:
    data = server.recv(1 << 20)
    lines = data.decode("utf-8", "replace")
    if port and "READY=1" in lines.split("\n"):
        probe = socket.socket()
        try:
            probe.connect(("127.0.0.1", port))
            lines += "\nlistening-at-ready"
        except OSError:
            lines += "\nnot-listening-at-ready"
        probe.close()
    with open(out, "a") as f:
        f.write(lines.rstrip("\n") + "\n\n")
EOF

"$sim" --listen 127.0.0.1 --port 0 --device 'Barn,10.77.1.21' --quiet >"$work/sim.out" 2>/dev/null &
sim_pid=$!
pids+=("$sim_pid")
echo "$sim_pid" >"$work/sim.pid"
wait_ready "$work/sim.out" "the simulator"
sim_port="$ready_port"

# notify
web_port="$(free_port)"
LISTEN_PORT="$web_port" python3 "$work/listen.py" "$work/notify" "$work/notify.txt" &
pids+=($!)
wait_until 5 "the stand-in notify socket" test -S "$work/notify"
NOTIFY_SOCKET="$work/notify" WATCHDOG_USEC=1000000 "$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 \
    --web.listen-address "127.0.0.1:$web_port" 2>"$work/notify-stderr.txt" &
exporter_pid=$!
# Until four watchdog pings have come (the first after the first search, the
# others every half second of the wait before the next), 15 s at most.
pinged_four_times() {
    (($(grep -c '^WATCHDOG=1$' "$work/notify.txt") >= 4))
}
wait_until 15 "four watchdog pings" pinged_four_times
kill -TERM "$exporter_pid"
wait "$exporter_pid"
check "SIGTERM ends it with 0" 0 "$?"
wait_until 5 "STOPPING=1" grep -q '^STOPPING=1$' "$work/notify.txt"
messages="$(grep -v '^$' "$work/notify.txt")"
check "READY=1 first, once it listens" "READY=1
listening-at-ready" "$(head -n 2 <<<"$messages")"
pings="$(grep -c '^WATCHDOG=1$' <<<"$messages")"
if ((pings >= 4)); then
    echo "ok: watchdog pings from the watch ($pings)"
else
    echo "FAIL: $pings watchdog pings in 15 s"
    failures=$((failures + 1))
fi
check "STOPPING=1 last" "STOPPING=1" "$(tail -n 1 <<<"$messages")"

# journal
if [[ $(id -u) -eq 0 ]]; then
    journal_port="$(free_port)"
    unshare --mount --propagation private "$0" "$exporter" "$sim" "$unit" inside-journal "$work" "$sim_port" "$journal_port"
    journal="$(cat "$work/journal.txt" 2>/dev/null)"
    for field in 'MESSAGE=device found: Barn 10.77.1.21 on lo' 'MESSAGE_ID=6c4ebf293d7e4a578084e2ed25f2fd47' \
        'MESSAGE=device lost: Barn 10.77.1.21 on lo' 'MESSAGE_ID=bec686d4ba9b42149090381c202dc096' \
        'LUMIVEX_DEVICE_NAME=Barn' 'LUMIVEX_DEVICE_ADDRESS=10.77.1.21' 'LUMIVEX_DEVICE_INTERFACE=lo' \
        'LUMIVEX_EVENT=lost' 'PRIORITY=4'; do
        if grep -qxF -- "$field" <<<"$journal"; then
            echo "ok: journal has $field"
        else
            echo "FAIL: journal lacks $field"
            failures=$((failures + 1))
        fi
    done
    check "no event on stderr with the journal" "" "$(grep 'device ' "$work/stderr.txt")"
else
    echo "skipped: the journal stand-in needs root"
fi

# Refused at the start, with status 1 and a message that names what is wrong.
# starts_badly NAME EXPECTED_MESSAGE ARGS...
starts_badly() {
    local name="$1" expected="$2" status
    shift 2
    timeout 10 "$exporter" --host 127.0.0.1 --port "$sim_port" "$@" >/dev/null 2>"$work/start.err"
    status=$?
    check "$name: status 1" 1 "$status"
    check "$name: message" "$expected" "$(head -n 1 "$work/start.err")"
}
busy_port="$(free_port)"
"$exporter" --host 127.0.0.1 --port "$sim_port" --web.listen-address "127.0.0.1:$busy_port" 2>/dev/null &
busy_pid=$!
pids+=("$busy_pid")
wait_until 5 "the first exporter to listen" curl -s -o /dev/null "http://127.0.0.1:$busy_port/"
starts_badly "a port in use" \
    "lumivex-exporter: cannot listen on 127.0.0.1:$busy_port: bind: Address already in use" \
    --web.listen-address "127.0.0.1:$busy_port"
kill -TERM "$busy_pid"
printf 'basic_auth_users:\n  prometheus: not-a-hash\n' >"$work/bad.yml"
starts_badly "a wrong web configuration" \
    "lumivex-exporter: --web.config.file: $work/bad.yml:2: the password of prometheus is not a bcrypt hash (\$2y\$...)" \
    --web.config.file "$work/bad.yml"
printf 'tls_server_config:\n  cert_file: %s/c.pem\n  key_file: %s/k.pem\n' "$work" "$work" >"$work/tls.yml"
starts_badly "a TLS certificate that cannot be read" \
    "lumivex-exporter: --web.config.file: $work/c.pem: cannot be read: No such file or directory" \
    --web.config.file "$work/tls.yml"
starts_badly "a missing web configuration" \
    "lumivex-exporter: --web.config.file: $work/none.yml: cannot be read" --web.config.file "$work/none.yml"

# The system calls it makes, starting, searching and answering a scrape, are
# all allowed by the unit's SystemCallFilter (@system-service, less
# @privileged and @resources), as far as strace sees them.
# syscalls GROUP: the calls of a group of systemd-analyze syscall-filter, its
# nested groups expanded.
syscalls() {
    local line
    systemd-analyze syscall-filter "$1" | tail -n +2 | while read -r line; do
        case "$line" in
            "#"* | "") ;;
            @*) syscalls "$line" ;;
            *) echo "$line" ;;
        esac
    done
}
"$sim" --listen 127.0.0.1 --port 0 --device 'Barn,10.77.1.21' --quiet >"$work/sim2.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/sim2.out" "the second simulator"
strace_port="$(free_port)"
strace -f -qq -o "$work/strace.txt" "$exporter" --host 127.0.0.1 \
    --port "$ready_port" --watch 5 \
    --web.listen-address "127.0.0.1:$strace_port" 2>/dev/null &
strace_pid=$!
# Until the first search has ended and a scrape answered, then until a
# second search has ended: 20 s at most.
searches_ended() {  # searches_ended N
    curl -s "http://127.0.0.1:$strace_port/metrics" | grep -q "^lumivex_searches_total $1\$"
}
wait_until 20 "the first search under strace to end" searches_ended 1
curl -s -o /dev/null "http://127.0.0.1:$strace_port/"
wait_until 20 "the second search under strace to end" searches_ended 2
# The exporter, strace's child, ends on SIGTERM, and strace with it.
kill -TERM "$(pgrep -P "$strace_pid")"
wait "$strace_pid"
sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$work/strace.txt" | sort -u >"$work/used.txt"
syscalls @system-service | sort -u >"$work/allowed.txt"
{ syscalls @privileged; syscalls @resources; } | sort -u >"$work/denied.txt"
check "every call it makes is in @system-service" "" "$(comm -23 "$work/used.txt" "$work/allowed.txt")"
check "no call it makes is in @privileged or @resources" "" "$(comm -12 "$work/used.txt" "$work/denied.txt")"
echo "(calls seen: $(tr '\n' ' ' <"$work/used.txt"))"

# unit
sed "s|^ExecStart=/usr/bin/lumivex-exporter|ExecStart=$exporter|" "$unit" >"$work/lumivex-exporter.service"
# The example socket unit beside it, which names the service.
cp "${unit%.service}.socket" "$work/lumivex-exporter.socket"
if output="$(systemd-analyze verify --man=no "$work/lumivex-exporter.service" "$work/lumivex-exporter.socket" 2>&1)"; then
    check "systemd-analyze verify: nothing to say" "" "$output"
else
    echo "FAIL: systemd-analyze verify: $output"
    failures=$((failures + 1))
fi
rating="$(systemd-analyze security --offline=yes "$work/lumivex-exporter.service" 2>&1 | sed -nE 's/.*Overall exposure level for .*: ([0-9.]+) .*/\1/p')"
if systemd-analyze security --offline=yes --threshold=15 "$work/lumivex-exporter.service" >/dev/null 2>&1; then
    echo "ok: systemd-analyze security rates the unit $rating (at most 1.5)"
else
    echo "FAIL: systemd-analyze security rates the unit $rating (more than 1.5)"
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]]
