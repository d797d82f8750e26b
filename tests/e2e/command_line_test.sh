#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window program's command line, with no display: --help and --version
# answer and end with 0; a wrong option or value says why, shows the usage
# on stderr and ends with 2. None of these sends a request: a 127.0.0.1
# listener on the port that they name sees nothing, even when a display
# (offscreen) is there to open.
#
#   command_line_test.sh CONFIG VERSION
set -uo pipefail
config="$1" version="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/lumivex-cmdline.XXXXXX")"
listener_pid=""
cleanup() {
    [[ -n "$listener_pid" ]] && kill "$listener_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=1; }
source "$(dirname "$(realpath "${BASH_SOURCE[0]}")")/wait_for.sh"

# Counts what reaches 127.0.0.1:<its port> until its input closes.
mkfifo "$work/stop"
python3 -u - "$work/port" "$work/count" <"$work/stop" <<'PY' &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
sys.stdin.read()
s.setblocking(False)
count = 0
try:
    while True:
        s.recv(2048)
        count += 1
except BlockingIOError:
    pass
open(sys.argv[2], "w").write(str(count))
PY
listener_pid=$!
exec 3>"$work/stop"
wait_until 10 "the listener's port" test -s "$work/port"
port="$(cat "$work/port")"

# run NAME EXPECTED_STATUS [env ...] -- ARGUMENTS...
run() {
    local name="$1" expected="$2"
    shift 2
    local environment=()
    while [[ "$1" != "--" ]]; do environment+=("$1"); shift; done
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${environment[@]}" "$config" "$@" \
        >"$work/out" 2>"$work/err" </dev/null
    status=$?
    if [[ $status -ne $expected ]]; then
        fail "$name: exit code $status, not $expected; stderr: $(cat "$work/err")"
        return 1
    fi
    echo "ok ($name): exit $status"
}

# refused NAME MESSAGE [env ...] -- ARGUMENTS...: exit 2, the message and the usage on stderr, nothing on stdout.
refused() {
    local name="$1" message="$2"
    shift 2
    run "$name" 2 "$@" || return
    grep -qF -- "$message" "$work/err" || fail "$name: no '$message' in stderr: $(cat "$work/err")"
    grep -q '^Usage: lumivex-config' "$work/err" || fail "$name: no usage in stderr: $(cat "$work/err")"
    [[ ! -s "$work/out" ]] || fail "$name: stdout is not empty: $(cat "$work/out")"
}

run "--help" 0 -- --help && {
    # The usage names every option of a run, --watch on its second line.
    grep -q '^Usage: lumivex-config \[--host ADDRESS\]... \[--port N\] \[--requests N\]$' "$work/out" || fail "--help: no usage line: $(cat "$work/out")"
    grep -q '^ *\[--watch SECONDS\]$' "$work/out" || fail "--help: no --watch in the usage: $(cat "$work/out")"
    grep -q -- '--version' "$work/out" || fail "--help names no --version"
    [[ ! -s "$work/err" ]] || fail "--help wrote to stderr: $(cat "$work/err")"
}
run "-h" 0 -- -h && { grep -q '^Usage: lumivex-config' "$work/out" || fail "-h: no usage"; }
run "--version" 0 -- --version && {
    [[ "$(cat "$work/out")" == "lumivex-config $version" ]] || fail "--version printed '$(cat "$work/out")'"
}
refused "unknown option" "Unknown option 'bogus'" -- --host 127.0.0.1 --port "$port" --bogus
refused "port 0" "--port: expected a number from 1 to 65535, got '0'" -- --host 127.0.0.1 --port 0
refused "port 65536" "--port: expected a number from 1 to 65535, got '65536'" -- --host 127.0.0.1 --port 65536
refused "host name" "--host: not a dotted IPv4 address: 'localhost'" -- --host localhost --port "$port"
refused "missing value" "Missing value after '--port'" -- --host 127.0.0.1 --port
refused "positional argument" "unexpected argument 'extra'" -- --host 127.0.0.1 --port "$port" extra
# A display to open, and still nothing is opened or sent.
refused "unknown option, offscreen" "Unknown option 'bogus'" QT_QPA_PLATFORM=offscreen -- --host 127.0.0.1 --port "$port" --bogus
refused "host name, offscreen" "--host: not a dotted IPv4 address: 'localhost'" QT_QPA_PLATFORM=offscreen -- --host localhost --port "$port"
# The existing start without a display is still refused with 1, after a good command line.
run "no display" 1 -- --host 127.0.0.1 --port "$port" && {
    grep -q 'no display' "$work/err" || fail "no display: stderr: $(cat "$work/err")"
}

exec 3>&-
wait "$listener_pid"
listener_pid=""
count="$(cat "$work/count" 2>/dev/null)"
[[ "$count" == 0 ]] || fail "the listener on 127.0.0.1:$port received ${count:-?} datagrams"
[[ $failures -eq 0 ]] && echo "command_line_test: passed (nothing reached 127.0.0.1:$port)"
exit $failures
