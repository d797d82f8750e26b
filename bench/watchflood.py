#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A flood of random device names, as a user tried it on lumivex-discover --watch.

Runs `lumivex-discover --watch PERIOD` against a flooder on 127.0.0.1 that
answers each request with distinct random names at RATE datagrams a second
for SECONDS, then sends SIGTERM. Prints how long after the flood's last reply
the last search's events were printed (a search ends one second after its
last reply), the tool's CPU time and peak RSS, and how long SIGTERM took.
Usage: bench/watchflood.py PATH/TO/lumivex-discover [SECONDS] [RATE] [PERIOD]
"""
import os
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from replyflood import ReplyFlood  # noqa: E402

discover = sys.argv[1]
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
rate = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
period = sys.argv[4] if len(sys.argv) > 4 else "5"

listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
listener.bind(("127.0.0.1", 0))
port = listener.getsockname()[1]
stop_at = time.monotonic() + seconds
flood_source = ReplyFlood(listener, rate, seconds, 20261213)


def flood():
    """Answers every request with a stream of new names until stop_at."""
    flood_source.run(until=stop_at)


tool = subprocess.Popen([discover, "--host", "127.0.0.1", "--port", str(port), "--watch", period, "-f", "jsonl"],
                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
flooder = threading.Thread(target=flood)
flooder.start()
lines = 0
last_output = None
bursts = []  # when each search's events began to come
os.set_blocking(tool.stdout.fileno(), False)
while time.monotonic() < stop_at + 20:
    ready, _, _ = select.select([tool.stdout], [], [], 0.2)
    if ready:
        chunk = tool.stdout.read() or b""
        if chunk:
            if last_output is None or time.monotonic() - last_output > 0.5:
                bursts.append(time.monotonic())
            last_output = time.monotonic()
        lines += chunk.count(b"\n")
flooder.join()
with open(f"/proc/{tool.pid}/status") as status:
    rss = [line for line in status if line.startswith("VmHWM")][0].split()[1]
term = time.monotonic()
tool.send_signal(signal.SIGTERM)
tool.wait()
ended = time.monotonic() - term
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
# The last search ends one second after the last reply (the pause that
# ends every search), and prints at once.
last_sent = flood_source.last_sent or 0.0
after = next((f"{t - last_sent:.2f} s" for t in bursts if t > last_sent), "none")
print("bursts of events at (s after the flood began): " + " ".join(f"{t - (stop_at - seconds):.1f}" for t in bursts))
print(f"events printed: {lines}; the first events after the flood's last reply came {after} after it; "
      f"peak RSS {int(rss) // 1024} MB; "
      f"CPU {usage.ru_utime + usage.ru_stime:.1f} s; SIGTERM ended it in {ended * 1000:.0f} ms (status {tool.returncode})")
