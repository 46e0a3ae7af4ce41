#!/usr/bin/env python3
"""A 4702 desk panel on UDP for end-to-end tests.

Usage: scripted_4702.py <journal> <server port> <panel id> <type byte> <command file>

It announces itself to the panel server (message 305: the panel ID, then the type byte), prints
"ready", and journals every datagram the server sends as "<code> <payload in hex>". Lines the
test appends to the command file are carried out once each, in order: "press <index>" sends the
button press (304). It stops on SIGTERM.
"""
import os
import select
import signal
import socket
import struct
import sys
import time


def datagram(code, payload, seq=1):
    return struct.pack(">HHI", seq, code, len(payload)) + payload


def main():
    journal_path, server_port, panel_id, type_byte, command_path = sys.argv[1:6]
    server = ("127.0.0.1", int(server_port))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    sock.sendto(datagram(305, struct.pack(">iB", int(panel_id), int(type_byte))), server)
    print("ready", flush=True)
    done = 0
    deadline = time.monotonic() + 170  # never outlives its test
    with open(journal_path, "a", buffering=1) as journal:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([sock], [], [], 0.02)
            if ready:
                data, _ = sock.recvfrom(4096)
                if len(data) >= 8:
                    seq, code, length = struct.unpack(">HHI", data[:8])
                    journal.write("%d %s\n" % (code, data[8:8 + length].hex()))
                    if code == 288:  # a poll: acknowledged as a panel does
                        sock.sendto(datagram(260, b"", seq), server)
            commands = []
            if os.path.exists(command_path):
                with open(command_path) as source:
                    commands = source.read().splitlines()
            for line in commands[done:]:
                words = line.split()
                if len(words) == 2 and words[0] == "press":
                    sock.sendto(datagram(304, bytes([int(words[1])])), server)
            done = max(done, len(commands))


if __name__ == "__main__":
    main()
