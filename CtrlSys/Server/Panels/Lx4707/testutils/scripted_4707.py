#!/usr/bin/env python3
"""A scripted 4707 desk panel: the panel end of the panel protocol over UDP, for tests.

Usage: scripted_4707.py <journal> <server port> <panel ID> <type byte> <command file>

Binds a UDP socket on 127.0.0.1, prints "ready", and announces itself to the server on
127.0.0.1:<server port> (code 305: the panel ID, big-endian, then the type byte). Every datagram
it receives is journalled as "<code> <payload in hex>". The command file holds one command a
line, appended by the test; each new line is carried out once:
  press <n>   a button press (code 304 with the button index)
"""
import os
import select
import socket
import struct
import sys


def datagram(sequence, code, payload):
    return struct.pack(">HHI", sequence, code, len(payload)) + payload


def new_commands(path, done):
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return done, []
    # Only whole lines count: the test appends a line with its newline at once.
    return len(lines), lines[done:]


def main():
    journal_path, server_port, panel_id, type_byte, command_path = sys.argv[1:6]
    server = ("127.0.0.1", int(server_port))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    print("ready", flush=True)
    sequence = 1
    sock.sendto(datagram(sequence, 305, struct.pack(">IB", int(panel_id), int(type_byte))), server)
    done = 0
    with open(journal_path, "a") as journal:
        while True:
            readable, _, _ = select.select([sock], [], [], 0.02)
            if readable:
                data, _ = sock.recvfrom(65536)
                if len(data) >= 8:
                    seq, code, length = struct.unpack(">HHI", data[:8])
                    journal.write("%d %s\n" % (code, data[8:8 + length].hex()))
                    journal.flush()
                    if code == 288:  # a poll: acknowledged as a panel does
                        sock.sendto(datagram(seq, 260, b""), server)
            done, commands = new_commands(command_path, done)
            for command in commands:
                words = command.split()
                if len(words) == 2 and words[0] == "press":
                    sequence = (sequence + 1) & 0xFFFF
                    sock.sendto(datagram(sequence, 304, bytes([int(words[1]) & 0xFF])), server)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
    sys.stdout.flush()
    os._exit(0)
