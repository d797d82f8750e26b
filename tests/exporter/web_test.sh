#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The exporter's web side through the real program, on 127.0.0.1 and ::1 (or
# in a private network namespace): where it listens (IPv6, repeated, the
# dual-stack default), TLS from the web configuration with certificates made
# here by openssl (a CA, a server certificate for 127.0.0.1 and ::1, client
# certificates from two CAs) under each client_auth_type, TLS versions,
# http_server_config.headers, and SIGHUP reading the configuration and the
# certificates again in the same process; /targets, gzip, 1,000 slow
# connections beside a good scrape, --web.max-requests, and
# --web.systemd-socket under systemd-socket-activate.
#   web_test.sh EXPORTER SIM
# Exits 77 (skipped) without python3, curl or openssl.
set -uo pipefail
exporter="$1"
sim="$2"
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
for tool in python3 curl openssl; do
    command -v "$tool" >/dev/null || { echo "no $tool; skipped"; exit 77; }
done

# In a private network namespace (its own lo): the default address (no
# --web.listen-address) and an empty host (":PORT"), every IPv4 and IPv6
# address, answer on both 127.0.0.1 and ::1.
if [[ "${3:-}" == inside-namespace ]]; then
    ip link set lo up || exit 77
    work="$4"
    "$sim" --listen 127.0.0.1 --port 0 --devices 2 --quiet >"$work/ns-sim.out" 2>/dev/null &
    sim_pid=$!
    wait_ready "$work/ns-sim.out" "the namespace's simulator"
    : >"$work/dual.txt"
    # No --web.listen-address (its port is 19410), then an empty host given.
    for listen in "" :19411; do
        "$exporter" --host 127.0.0.1 --port "$ready_port" ${listen:+--web.listen-address "$listen"} \
            2>"$work/ns-exporter.log" &
        exporter_pid=$!
        port="${listen:-:19410}"
        port="${port#:}"
        wait_until 10 "the exporter to listen on $port" curl -s -o /dev/null "http://127.0.0.1:$port/"
        for url in "http://127.0.0.1:$port/metrics" "http://[::1]:$port/metrics"; do
            curl -s --max-time 5 -o /dev/null -w "$url %{http_code}\n" "$url"
        done >>"$work/dual.txt"
        kill -TERM "$exporter_pid"
        wait "$exporter_pid"
    done
    kill -TERM "$sim_pid"
    wait "$sim_pid"
    exit 0
fi

failures=0
scratch_area  # $work, and $pids ended on exit
# wait_until's end: the exporters' logs say why.
fail() {
    echo "FAIL: $1"
    tail -n 5 "$work"/*.log
    exit 1
}

"$sim" --listen 127.0.0.1 --port 0 --devices 3 --quiet >"$work/sim.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/sim.out" "the simulator"
sim_port="$ready_port"

# start_exporter LOG ARGS...: an exporter toward the simulator, its pid in
# $exporter_pid, its standard error in LOG.
start_exporter() {
    local log="$1"
    shift
    "$exporter" --host 127.0.0.1 --port "$sim_port" --watch 5 "$@" 2>"$log" &
    exporter_pid=$!
    pids+=("$exporter_pid")
}
# status URL [CURL_ARGS...]: the HTTP status of a GET, 000 when none came.
status() {
    local url="$1"
    shift
    curl -s --max-time 5 -o /dev/null -w '%{http_code}' "$@" "$url"
}

# listen: IPv6 and IPv4 addresses at once, repeated.
port4="$(free_port)"
port6="$(free_port)"
start_exporter "$work/listen.log" --web.listen-address "127.0.0.1:$port4" --web.listen-address "[::1]:$port6"
wait_until 10 "the exporter to listen on ::1" curl -s -o /dev/null "http://[::1]:$port6/"
check "[::1]:PORT serves the metrics" 200 "$(status "http://[::1]:$port6/metrics")"
check "127.0.0.1:PORT beside it too" 200 "$(status "http://127.0.0.1:$port4/metrics")"
check "[::1]:PORT is IPv6 only" 000 "$(status "http://127.0.0.1:$port6/metrics")"
check "it names both" "lumivex-exporter: listening on 127.0.0.1:$port4, [::1]:$port6, metrics at /metrics, searching every 5 s" \
    "$(head -n 1 "$work/listen.log")"
# /targets: the devices found, for Prometheus's http_sd_configs.
three_found() {
    curl -s "http://127.0.0.1:$port4/metrics" | grep -q '^lumivex_devices{state="answering"} 3$'
}
wait_until 15 "the three devices to be found" three_found
check "/targets: one group per device, as JSON" 'application/json
http://172.16.0.1/ Sim-AP-0001 172.16.0.1 lo
http://172.16.0.2/ Sim-AP-0002 172.16.0.2 lo
http://172.16.0.3/ Sim-AP-0003 172.16.0.3 lo' "$(curl -s -w '%{content_type}' -o "$work/targets.json" "http://[::1]:$port6/targets"
    echo
    python3 -c '
import json, sys
for group in json.load(open(sys.argv[1])):
    labels = group["labels"]
    print(" ".join(group["targets"] + [labels["name"], labels["address"], labels["interface"]]))
' "$work/targets.json")"
# gzip, when the client accepts it.
gzipped_devices="$(curl -s -H 'Accept-Encoding: gzip' -D "$work/gzip-headers.txt" "http://127.0.0.1:$port4/metrics" |
    gzip -dc | grep -c '^lumivex_device_up{')"
check "gzip: the encoding said, the text whole" "content-encoding: gzip, 3 devices" \
    "$(tr -d '\r' <"$work/gzip-headers.txt" | grep -i '^content-encoding:' | tr 'A-Z' 'a-z'), $gzipped_devices devices"
check "no gzip unasked" "" "$(curl -s -D - -o /dev/null "http://127.0.0.1:$port4/metrics" | grep -i '^content-encoding:')"
kill -HUP "$exporter_pid"
wait_until 10 "SIGHUP without a web configuration to be told" grep -q '^lumivex-exporter: SIGHUP: ' "$work/listen.log"
check "SIGHUP without a web configuration: said, served on" "lumivex-exporter: SIGHUP: no --web.config.file to read again 200" \
    "$(grep '^lumivex-exporter: SIGHUP: ' "$work/listen.log") $(status "http://127.0.0.1:$port4/metrics")"
kill -TERM "$exporter_pid"
wait "$exporter_pid"
check "SIGTERM ends it with 0" 0 "$?"

if unshare --net true 2>/dev/null; then
    unshare --net "$0" "$exporter" "$sim" inside-namespace "$work"
    check "the default and an empty host listen on IPv4 and IPv6" "http://127.0.0.1:19410/metrics 200
http://[::1]:19410/metrics 200
http://127.0.0.1:19411/metrics 200
http://[::1]:19411/metrics 200" "$(cat "$work/dual.txt" 2>/dev/null)"
else
    echo "skipped: the dual-stack default needs a private network namespace (root)"
fi

# --web.systemd-socket: the socket systemd-socket-activate passes, not the
# default address.
if command -v systemd-socket-activate >/dev/null; then
    activated_port="$(free_port)"
    systemd-socket-activate -l "127.0.0.1:$activated_port" "$exporter" --host 127.0.0.1 --port "$sim_port" \
        --watch 5 --web.systemd-socket 2>"$work/activated.log" >/dev/null &
    activated_pid=$!
    pids+=("$activated_pid")
    # systemd-socket-activate listens first, then starts the exporter on the
    # first connection: the first scrape starts it and is answered.
    wait_until 10 "systemd-socket-activate to listen on $activated_port" \
        sh -c "ss -Hltn 'sport = :$activated_port' | grep -q LISTEN"
    check "a scrape on the passed socket" 200 "$(status "http://127.0.0.1:$activated_port/metrics")"
    check "it says where it listens" \
        "lumivex-exporter: listening on the socket systemd passed, metrics at /metrics, searching every 5 s" \
        "$(grep '^lumivex-exporter: listening' "$work/activated.log")"
    kill -TERM "$activated_pid"
    wait "$activated_pid"
    check "SIGTERM ends it with 0" 0 "$?"
else
    echo "skipped: no systemd-socket-activate"
fi
timeout 10 "$exporter" --host 127.0.0.1 --port "$sim_port" --web.systemd-socket 2>"$work/start.err" >/dev/null
check "--web.systemd-socket without a socket: status 1" 1 "$?"
check "--web.systemd-socket without a socket: message" \
    "lumivex-exporter: --web.systemd-socket: systemd passed no socket (LISTEN_FDS, LISTEN_PID)" \
    "$(head -n 1 "$work/start.err")"

# Bounds: 1,000 connections that send half a request line and hold on, then
# a good scrape answers; the server cuts the silent ones after its time-out;
# with --web.max-requests 1, a scrape while another is under way (its reader
# stalled, 15,000 devices' text: more than the kernel's socket buffers take)
# gets 503, and 200 again once it ends.
ulimit -n 4096 2>/dev/null
"$sim" --listen 127.0.0.1 --port 0 --devices 15000 --quiet >"$work/sim15000.out" 2>/dev/null &
pids+=($!)
wait_ready "$work/sim15000.out" "the simulator of 15,000 devices"
bound_port="$(free_port)"
"$exporter" --host 127.0.0.1 --port "$ready_port" --watch 5 --web.max-requests 1 \
    --web.listen-address "127.0.0.1:$bound_port" 2>"$work/bounds.log" &
bound_pid=$!
pids+=("$bound_pid")
# The kernel buffers up to 4 MB (net.ipv4.tcp_wmem) of a response.
text_over_5mb() {
    (($(curl -s "http://127.0.0.1:$bound_port/metrics" | wc -c) > 5000000))
}
wait_until 60 "the text of the devices found to pass 5 MB" text_over_5mb
python3 - "$bound_port" >"$work/bounds.txt" <<'EOF2'
import select, socket, subprocess, sys, time
port = int(sys.argv[1])
url = f"http://127.0.0.1:{port}/metrics"

def scrape():
    return subprocess.run(["curl", "-s", "--max-time", "10", "-o", "/dev/null", "-w", "%{http_code}", url],
                          capture_output=True, text=True).stdout

held = []
for _ in range(1000):
    s = socket.create_connection(("127.0.0.1", port), timeout=5)
    s.sendall(b"GET /metr")
    held.append(s)
print("held", len(held))
print("scrape beside them", scrape())
# The server cuts them (its time-out is 10 s): each reads the end, 60 s at most.
deadline = time.monotonic() + 60
open_ones = list(held)
while open_ones and time.monotonic() < deadline:
    ready, _, _ = select.select(open_ones, [], [], 1)
    for s in ready:
        try:
            data = s.recv(4096)
        except OSError:
            data = b""
        if not data:
            open_ones.remove(s)
print("cut", len(held) - len(open_ones))
for s in held:
    s.close()

# A scrape whose reader stalls: a small receive window, a few bytes read.
stalled = socket.socket()
stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 2048)
stalled.connect(("127.0.0.1", port))
stalled.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n")
print("stalled starts", stalled.recv(12).decode())
print("scrape beside the stalled one", scrape())
stalled.close()
# Once it has ended, scrapes are served again (10 s at most).
deadline = time.monotonic() + 10
code = scrape()
while code != "200" and time.monotonic() < deadline:
    time.sleep(0.1)
    code = scrape()
print("scrape after it", code)
EOF2
check "1,000 slow connections, a good scrape, the silent ones cut, --web.max-requests" "held 1000
scrape beside them 200
cut 1000
stalled starts HTTP/1.1 200
scrape beside the stalled one 503
scrape after it 200" "$(cat "$work/bounds.txt")"
kill -0 "$bound_pid" 2>/dev/null
check "the exporter still runs" 0 "$?"

# certificates: make_cert NAME ISSUER SUBJECT [SAN]: NAME.key and NAME.pem in
# $work, signed by ISSUER (NAME.pem and NAME.key there), or self-signed CA
# when ISSUER is "-".
make_cert() {
    local name="$1" issuer="$2" subject="$3" san="${4:-}"
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/$name.key" 2>/dev/null
    if [[ "$issuer" == - ]]; then
        openssl req -x509 -new -key "$work/$name.key" -subj "/CN=$subject" -days 2 \
            -addext basicConstraints=critical,CA:TRUE -out "$work/$name.pem" 2>/dev/null
        return
    fi
    openssl req -new -key "$work/$name.key" -subj "/CN=$subject" -out "$work/$name.csr" 2>/dev/null
    {
        echo "basicConstraints=CA:FALSE"
        [[ -n "$san" ]] && echo "subjectAltName=$san"
    } >"$work/$name.ext"
    openssl x509 -req -in "$work/$name.csr" -CA "$work/$issuer.pem" -CAkey "$work/$issuer.key" \
        -set_serial "0x$(openssl rand -hex 8)" -days 2 -extfile "$work/$name.ext" -out "$work/$name.pem" 2>/dev/null
}
make_cert ca - "lumivex test CA"
make_cert server ca "lumivex exporter" "IP:127.0.0.1,IP:::1"
make_cert renewed ca "lumivex exporter" "IP:127.0.0.1,IP:::1"
make_cert clientca - "lumivex client CA"
make_cert client clientca prometheus
make_cert otherca - "another CA"
make_cert stranger otherca prometheus
# "secret", bcrypt cost 4.
secret_hash='$2b$04$/vqIE6VGMRa08MCEVh8pGeKGsxMo71kkKb65guoyDzkF2xQ4DtvEG'
# serial PORT: the serial number of the certificate served on 127.0.0.1:PORT.
serial() {
    openssl s_client -connect "127.0.0.1:$1" </dev/null 2>/dev/null | openssl x509 -noout -serial 2>/dev/null
}

# TLS with basic authentication and headers, on IPv4 and IPv6.
cp "$work/server.pem" "$work/served.pem"
cp "$work/server.key" "$work/served.key"
cat >"$work/tls.yml" <<EOF2
tls_server_config:
  cert_file: $work/served.pem
  key_file: $work/served.key
http_server_config:
  headers:
    Strict-Transport-Security: max-age=31536000
basic_auth_users:
  prometheus: $secret_hash
EOF2
tls_port="$(free_port)"
tls_port6="$(free_port)"
start_exporter "$work/tls.log" --web.config.file "$work/tls.yml" \
    --web.listen-address "127.0.0.1:$tls_port" --web.listen-address "[::1]:$tls_port6"
tls_pid="$exporter_pid"
wait_until 10 "the TLS exporter to listen" curl -s -o /dev/null --cacert "$work/ca.pem" "https://127.0.0.1:$tls_port/"
check "TLS without the password: 401" 401 "$(status "https://127.0.0.1:$tls_port/metrics" --cacert "$work/ca.pem")"
check "TLS with the password: 200" 200 \
    "$(status "https://127.0.0.1:$tls_port/metrics" --cacert "$work/ca.pem" -u prometheus:secret)"
check "TLS on ::1, the certificate verified: 200" 200 \
    "$(status "https://[::1]:$tls_port6/metrics" --cacert "$work/ca.pem" -u prometheus:secret)"
check "a CA that did not sign it: refused" 000 \
    "$(status "https://127.0.0.1:$tls_port/metrics" --cacert "$work/otherca.pem" -u prometheus:secret)"
check "/targets without the password: 401" 401 "$(status "https://127.0.0.1:$tls_port/targets" --cacert "$work/ca.pem")"
check "/targets with it: 200" 200 \
    "$(status "https://127.0.0.1:$tls_port/targets" --cacert "$work/ca.pem" -u prometheus:secret)"
check "the configured header" "strict-transport-security: max-age=31536000" \
    "$(curl -s --cacert "$work/ca.pem" -u prometheus:secret -D - -o /dev/null "https://127.0.0.1:$tls_port/metrics" |
        tr -d '\r' | grep -i '^strict-transport-security:' | tr 'A-Z' 'a-z')"
plain="$(curl -s --max-time 5 -u prometheus:secret "http://127.0.0.1:$tls_port/metrics" 2>/dev/null | head -c 100000)"
check "plain HTTP on the TLS port: no metrics" 0 "$(grep -c lumivex_ <<<"$plain")"
check "TLS 1.1: refused" 000 "$(status "https://127.0.0.1:$tls_port/metrics" --cacert "$work/ca.pem" \
    -u prometheus:secret --tlsv1.1 --tls-max 1.1 --ciphers 'DEFAULT:@SECLEVEL=0')"
check "TLS 1.2: served" 200 "$(status "https://127.0.0.1:$tls_port/metrics" --cacert "$work/ca.pem" \
    -u prometheus:secret --tlsv1.2 --tls-max 1.2)"

# SIGHUP: a certificate replaced on disk is served to the next connection by
# the same process; a broken one keeps the one in force, and says why.
first_serial="$(serial "$tls_port")"
cp "$work/renewed.pem" "$work/served.pem"
cp "$work/renewed.key" "$work/served.key"
renewed_serial="$(openssl x509 -noout -serial -in "$work/renewed.pem")"
kill -HUP "$tls_pid"
renewed_served() { [[ "$(serial "$tls_port")" == "$renewed_serial" ]]; }
wait_until 10 "the renewed certificate to be served" renewed_served
check "SIGHUP: the renewed certificate, the same process" "$renewed_serial alive" \
    "$(serial "$tls_port") $(kill -0 "$tls_pid" 2>/dev/null && echo alive)"
if [[ "$first_serial" == "$renewed_serial" ]]; then
    echo "FAIL: the two certificates have the same serial"
    failures=$((failures + 1))
fi
cp "$work/server.key" "$work/served.key"  # the key of the other certificate
kill -HUP "$tls_pid"
second_reload_told() { (($(grep -c '^lumivex-exporter: SIGHUP: ' "$work/tls.log") >= 2)); }
wait_until 10 "the broken reload to be told" second_reload_told
check "a key that does not match: said, the configuration in force kept" \
    "lumivex-exporter: SIGHUP: $work/served.key: cannot serve with $work/served.pem: The certificate and the given key do not match.; the web configuration in force stays" \
    "$(grep '^lumivex-exporter: SIGHUP: ' "$work/tls.log" | tail -n 1)"
check "still served after it" "$renewed_serial 200" "$(serial "$tls_port") $(status "https://127.0.0.1:$tls_port/metrics" \
    --cacert "$work/ca.pem" -u prometheus:secret)"
kill -TERM "$tls_pid"
wait "$tls_pid"
check "SIGTERM after SIGHUPs ends it with 0" 0 "$?"

# Client certificates, by policy: what a client without one, with one of
# another CA, and with ours gets (200 served; 403 refused).
# client_policy POLICY EXPECTED: EXPECTED is "NONE STRANGER OURS".
client_policy() {
    local policy="$1" expected="$2" port ca_line="" answers=() arguments
    [[ "$policy" == *Verify* ]] && ca_line="  client_ca_file: $work/clientca.pem"
    printf 'tls_server_config:\n  cert_file: %s\n  key_file: %s\n  client_auth_type: %s\n%s\n' \
        "$work/server.pem" "$work/server.key" "$policy" "$ca_line" >"$work/mtls.yml"
    port="$(free_port)"
    start_exporter "$work/mtls.log" --web.config.file "$work/mtls.yml" --web.listen-address "127.0.0.1:$port"
    wait_until 10 "the $policy exporter to listen" \
        curl -s -o /dev/null --cacert "$work/ca.pem" --cert "$work/client.pem" --key "$work/client.key" \
        "https://127.0.0.1:$port/"
    for arguments in "" "--cert $work/stranger.pem --key $work/stranger.key" \
        "--cert $work/client.pem --key $work/client.key"; do
        # shellcheck disable=SC2086 # the arguments are words
        answers+=("$(status "https://127.0.0.1:$port/metrics" --cacert "$work/ca.pem" $arguments)")
    done
    check "$policy: no certificate, another CA's, ours" "$expected" "${answers[*]}"
    kill -TERM "$exporter_pid"
    wait "$exporter_pid"
}
client_policy NoClientCert "200 200 200"
client_policy RequestClientCert "200 200 200"
client_policy RequireAnyClientCert "403 200 200"
client_policy VerifyClientCertIfGiven "200 403 200"
client_policy RequireAndVerifyClientCert "403 403 200"

# min_version: TLS11 lets TLS 1.1 in, so the refusal above was the server's
# default (TLS12), not the client's.
cat >"$work/tls11.yml" <<EOF2
tls_server_config:
  cert_file: $work/server.pem
  key_file: $work/server.key
  min_version: TLS11
EOF2
tls11_port="$(free_port)"
start_exporter "$work/tls11.log" --web.config.file "$work/tls11.yml" --web.listen-address "127.0.0.1:$tls11_port"
wait_until 10 "the TLS 1.1 exporter to listen" curl -s -o /dev/null --cacert "$work/ca.pem" "https://127.0.0.1:$tls11_port/"
check "min_version TLS11: TLS 1.1 served" 200 "$(status "https://127.0.0.1:$tls11_port/metrics" \
    --cacert "$work/ca.pem" --tlsv1.1 --tls-max 1.1 --ciphers 'DEFAULT:@SECLEVEL=0')"
kill -TERM "$exporter_pid"
wait "$exporter_pid"

# Refused at the start, never served without TLS: status 1, the file and the reason.
starts_badly() {  # starts_badly NAME EXPECTED_MESSAGE CONFIG_TEXT
    printf '%s\n' "$3" >"$work/bad.yml"
    timeout 10 "$exporter" --host 127.0.0.1 --port "$sim_port" --web.listen-address "127.0.0.1:$(free_port)" \
        --web.config.file "$work/bad.yml" >/dev/null 2>"$work/start.err"
    check "$1: status 1" 1 "$?"
    check "$1: message" "$2" "$(head -n 1 "$work/start.err")"
}
starts_badly "a key that does not match" \
    "lumivex-exporter: --web.config.file: $work/client.key: cannot serve with $work/server.pem: The certificate and the given key do not match." \
    "tls_server_config: {cert_file: $work/server.pem, key_file: $work/client.key}"
starts_badly "a missing certificate" \
    "lumivex-exporter: --web.config.file: $work/none.pem: cannot be read: No such file or directory" \
    "tls_server_config: {cert_file: $work/none.pem, key_file: $work/server.key}"
starts_badly "a key that is not one" \
    "lumivex-exporter: --web.config.file: $work/server.pem: not an unencrypted PEM private key: The requested data were not available." \
    "tls_server_config: {cert_file: $work/server.pem, key_file: $work/server.pem}"

[[ $failures -eq 0 ]]
