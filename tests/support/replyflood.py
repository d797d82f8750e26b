#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A flood of device replies with random names, for the flood tests and benchmarks.

Once it hears a request on its socket, the flood streams valid replies, each
a new random name and address (seeded), to the request's source address and
port at RATE datagrams a second for SECONDS; a later request moves the flood
to its source. As a program, in a lab namespace:

    replyflood.py [--listen ADDRESS] [--port N] [--rate N] [--seconds S] [--seed N]

it binds ADDRESS:N (default 0.0.0.0:10001, where the broadcast request
arrives), prints "ready ADDRESS:PORT", then "flooding ADDRESS:PORT" when the
first request comes, and "sent N in S s" when the flood is over.
"""
import argparse
import random
import select
import socket
import struct
import sys
import time

NAME_FIELD = 0x0C
ADDRESS_FIELD = 0x02


def reply(name, address):
    """A device's reply: the header, the name field, the address field (six zero bytes, then the address)."""
    fields = bytes([NAME_FIELD, 0, len(name)]) + name + bytes([ADDRESS_FIELD, 0, 10]) + bytes(6) + address
    return bytes([1, 0, 0, len(fields)]) + fields


class ReplyFlood:
    """Streams random-name replies to whoever sent the last request on `listener`."""

    def __init__(self, listener, rate, seconds, seed):
        self.listener = listener
        self.rate = rate
        self.seconds = seconds
        self.rng = random.Random(seed)
        self.requester = None
        self.sent = 0
        self.started = None  # when the first request came (time.monotonic)
        self.last_sent = None

    def next_reply(self):
        name = ("F%08x" % self.rng.getrandbits(32)).encode()
        return reply(name, struct.pack("!I", self.rng.getrandbits(32)))

    def wait_for_request(self, until=None):
        """True once a request came; False when `until` (time.monotonic) passed first."""
        while until is None or time.monotonic() < until:
            ready, _, _ = select.select([self.listener], [], [], 0.1)
            if ready:
                _, self.requester = self.listener.recvfrom(64)
                self.started = time.monotonic()
                return True
        return False

    def run(self, until=None):
        """Waits for a request, then floods for `seconds` (or until `until`); returns the datagrams sent."""
        if self.requester is None and not self.wait_for_request(until):
            return self.sent
        stop_at = self.started + self.seconds
        if until is not None:
            stop_at = min(stop_at, until)
        while (now := time.monotonic()) < stop_at:
            ready, _, _ = select.select([self.listener], [], [], 0.0)
            if ready:
                _, self.requester = self.listener.recvfrom(64)
            due = int((now - self.started) * self.rate)
            while self.sent < due:
                self.listener.sendto(self.next_reply(), self.requester)
                self.sent += 1
            self.last_sent = time.monotonic()
            time.sleep(0.001)
        return self.sent


def main():
    parser = argparse.ArgumentParser(description="Floods the first requester with random-name replies.")
    parser.add_argument("--listen", default="0.0.0.0")
    parser.add_argument("--port", type=int, default=10001)
    parser.add_argument("--rate", type=int, default=10000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--seed", type=int, default=20261213)
    arguments = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.bind((arguments.listen, arguments.port))
    print("ready %s:%d" % listener.getsockname(), flush=True)
    flood = ReplyFlood(listener, arguments.rate, arguments.seconds, arguments.seed)
    flood.wait_for_request()
    print("flooding %s:%d" % flood.requester, flush=True)
    flood.run()
    print("sent %d in %.1f s" % (flood.sent, flood.last_sent - flood.started), flush=True)


if __name__ == "__main__":
    sys.exit(main())
