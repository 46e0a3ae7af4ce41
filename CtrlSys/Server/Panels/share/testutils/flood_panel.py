#!/usr/bin/env python3
"""A one-press desk panel (4704, 4706) of the demo that floods its panel server with presses.

Usage: flood_panel.py SERVER-PORT PANEL-ID TYPE-BYTE

The panel announces itself until the server's first lamp datagram, prints "online", then until
it is ended presses, as fast as the socket takes them, a source (SRC01..SRC08 at buttons 8..15:
each a take on the selected destination) and now and then the other destination (DST01, DST02
at buttons 0 and 1), answering the server's polls meanwhile. Every 1000 presses it prints the
count.
"""
import socket
import struct
import sys
import time


def main():
    port, panel_id, type_byte = (int(a) for a in sys.argv[1:4])
    server = ("127.0.0.1", port)
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    seq = 0

    def send(code, payload=b""):
        nonlocal seq
        seq = (seq + 1) & 0xFFFF
        sock.sendto(struct.pack(">HHI", seq, code, len(payload)) + payload, server)

    def drain(timeout):
        """Reads what came within `timeout`, answering polls; whether a lamp datagram came."""
        lamps = False
        sock.settimeout(timeout)
        while True:
            try:
                data, _ = sock.recvfrom(2048)
            except (socket.timeout, BlockingIOError):
                return lamps
            if len(data) >= 8:
                their_seq, code, _ = struct.unpack(">HHI", data[:8])
                if code == 288:
                    sock.sendto(struct.pack(">HHI", their_seq, 260, 0), server)
                lamps = lamps or code == 289
            sock.settimeout(0)

    deadline = time.monotonic() + 60
    while not drain(0.5):
        if time.monotonic() > deadline:
            print("FAIL: no lamp datagram after the start-up announcement", flush=True)
            return 1
        send(305, struct.pack(">I", panel_id) + bytes([type_byte]))
    print("online", flush=True)

    presses = 0
    while True:
        button = 8 + presses % 8
        if presses % 50 == 49:
            button = (presses // 50) % 2
        send(304, bytes([button]))
        presses += 1
        if presses % 1000 == 0:
            print("presses", presses, flush=True)
        drain(0)


if __name__ == "__main__":
    sys.exit(main())
