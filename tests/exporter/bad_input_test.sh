#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Bad input on the metrics port, on 127.0.0.1: garbage, a 1 MB header and 300
# slow connections held open. The searches go on, memory stays bounded and a
# good scrape still answers within a second. And first: a scrape never waits
# for a search.
#   bad_input_test.sh EXPORTER SIM
set -uo pipefail
exporter="$1"
sim="$2"
command -v python3 >/dev/null && command -v curl >/dev/null || { echo "needs python3 and curl; skipped"; exit 77; }
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
failures=0
scratch_area  # $work, and $pids ended on exit

"$sim" --listen 127.0.0.1 --port 0 --devices 20 --quiet >"$work/sim.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"
sim_port="$ready_port"
port="$(free_port)"
"$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 --web.listen-address "127.0.0.1:$port" 2>"$work/exporter.log" &
exporter_pid=$!
pids+=("$exporter_pid")

metric() {
    curl -s --max-time 2 "http://127.0.0.1:$port/metrics" | sed -nE "s/^$1 ([0-9.e+]+)$/\1/p"
}
rss_kb() {
    sed -nE 's/^VmRSS:\s+([0-9]+) kB/\1/p' "/proc/$exporter_pid/status"
}
searched() {
    local searches
    searches="$(metric lumivex_searches_total)"
    [[ -n "$searches" && "$searches" != 0 ]]
}
wait_until 15 "the exporter's first search to end" searched
searches_before="$(metric lumivex_searches_total)"
rss_before="$(rss_kb)"

# A scrape never waits for a search: 24 scrapes a quarter second apart span a
# whole period, its 2 s search included, and each answers at once.
slowest="$(for _ in $(seq 24); do
    curl -s -o /dev/null --max-time 5 -w '%{time_total}\n' "http://127.0.0.1:$port/metrics"
    sleep 0.25
done | sort -n | tail -n 1)"
if python3 -c "import sys; sys.exit(0 if float('$slowest') < 0.5 else 1)"; then
    echo "ok: scrapes during and between searches: the slowest took $slowest s"
else
    echo "FAIL: a scrape took $slowest s: it waited for a search"
    failures=$((failures + 1))
fi

python3 - "$port" >"$work/abuse.txt" <<'EOF'
import os, socket, sys, time, subprocess
port = int(sys.argv[1])

def connect():
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    return s

# Garbage: random bytes, then the connection closed.
for _ in range(50):
    s = connect()
    try:
        s.sendall(os.urandom(4096))
    except OSError:
        pass
    s.close()
print("garbage sent")

# A header of 1 MB: refused or cut, never taken whole.
s = connect()
try:
    s.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * (1 << 20) + b"\r\n\r\n")
except OSError:
    pass
try:
    answer = s.recv(64)
except OSError:
    answer = b""
s.close()
print("big header answer:", answer.split(b"\r\n")[0].decode("latin-1") or "closed")

# 300 slow connections: half a request line each, then held open.
held = []
for _ in range(300):
    s = connect()
    s.sendall(b"GET /metr")
    held.append(s)
print("held", len(held))
# A good scrape while they are held.
times = []
for _ in range(3):
    start = time.monotonic()
    out = subprocess.run(["curl", "-s", "--max-time", "5", "-o", "/dev/null", "-w", "%{http_code}",
                          f"http://127.0.0.1:{port}/metrics"], capture_output=True, text=True)
    times.append((out.stdout, time.monotonic() - start))
    time.sleep(0.5)
for code, took in times:
    print(f"scrape {code} {took:.3f}")
# Held on, trickling a byte now and then, until a search has ended meanwhile
# (15 s at most).
def searches():
    out = subprocess.run(["curl", "-s", "--max-time", "2", f"http://127.0.0.1:{port}/metrics"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("lumivex_searches_total "):
            return float(line.split()[1])
    return None
first = searches()
for _ in range(15):
    for s in held:
        try:
            s.send(b"i")
        except OSError:
            pass
    time.sleep(1)
    now = searches()
    if first is not None and now is not None and now > first:
        break
print("searches while held:", first, now)
for s in held:
    s.close()
print("released")
EOF
cat "$work/abuse.txt"
kill -0 "$exporter_pid" 2>/dev/null
check "the exporter still runs" 0 "$?"
check "the big header is refused" 1 "$(grep -cE '^big header answer: (HTTP/1.[01] 4[0-9][0-9]|closed)' "$work/abuse.txt")"
while read -r code took; do
    if [[ "$code" == 200 ]] && python3 -c "import sys; sys.exit(0 if $took < 1.0 else 1)"; then
        echo "ok: a good scrape beside 300 slow connections: $code in $took s"
    else
        echo "FAIL: a good scrape beside 300 slow connections: $code in $took s"
        failures=$((failures + 1))
    fi
done < <(sed -nE 's/^scrape ([0-9]+) ([0-9.]+)$/\1 \2/p' "$work/abuse.txt")
searches_after="$(metric lumivex_searches_total)"
if [[ -n "$searches_after" ]] && ((${searches_after%.*} > ${searches_before%.*})); then
    echo "ok: the searches went on ($searches_before, then $searches_after)"
else
    echo "FAIL: the searches stopped ($searches_before, then ${searches_after:-no answer})"
    failures=$((failures + 1))
fi
rss_after="$(rss_kb)"
# Bounded: the worker threads are made at the start; what a connection holds is
# freed when it ends.
if ((rss_after < rss_before + 20000)); then
    echo "ok: memory bounded (RSS $rss_before kB, then $rss_after kB)"
else
    echo "FAIL: memory grew (RSS $rss_before kB, then $rss_after kB)"
    failures=$((failures + 1))
fi
[[ $failures -eq 0 ]]
