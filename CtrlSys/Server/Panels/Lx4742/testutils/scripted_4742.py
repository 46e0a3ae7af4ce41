#!/usr/bin/env python3
"""A scripted 4742 desk panel, or the 4746 expansion stacked under it, for tests: the panel end
of the panel protocol over UDP.

Usage: scripted_4742.py <journal> <server port> <panel ID> <type byte> <command file> [<address> <port>]
       scripted_4742.py <journal> listen <address> <port>

As a panel it binds a UDP socket on 127.0.0.1 (or on <address>:<port>: a stacked panel of its own
where its master draws it), prints "ready <its port>", and announces itself to the server on
127.0.0.1:<server port> (code 305: the panel ID, big-endian, then the type byte). The command file holds one command a line, appended by the test; each new line is
carried out once:
  press <n>   a button press (code 304 with the button index)
As an expansion it binds <address>:<port> (the master sends to the expansion's own address on
the port its master panel answers from), prints "ready", and only receives.
Every datagram received is journalled as "<code> <payload in hex>"; polls (288) are
acknowledged as a panel does.
"""
import os
import select
import socket
import struct
import sys


def datagram(sequence, code, payload):
    return struct.pack(">HHI", sequence, code, len(payload)) + payload


def new_commands(path, done):
    if path is None:
        return done, []
    try:
        with open(path) as f:
            lines = f.read().splitlines()
    except OSError:
        return done, []
    # Only whole lines count: the test appends a line with its newline at once.
    return len(lines), lines[done:]


def main():
    journal_path = sys.argv[1]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if sys.argv[2] == "listen":
        sock.bind((sys.argv[3], int(sys.argv[4])))
        server, command_path = None, None
        print("ready", flush=True)
    else:
        server_port, panel_id, type_byte, command_path = sys.argv[2:6]
        server = ("127.0.0.1", int(server_port))
        sock.bind((sys.argv[6], int(sys.argv[7])) if len(sys.argv) > 7 else ("127.0.0.1", 0))
        print("ready %d" % sock.getsockname()[1], flush=True)
        sock.sendto(datagram(1, 305, struct.pack(">IB", int(panel_id), int(type_byte))), server)
    sequence = 1
    done = 0
    with open(journal_path, "a") as journal:
        while True:
            readable, _, _ = select.select([sock], [], [], 0.02)
            if readable:
                data, sender = sock.recvfrom(65536)
                if len(data) >= 8:
                    seq, code, length = struct.unpack(">HHI", data[:8])
                    journal.write("%d %s\n" % (code, data[8:8 + length].hex()))
                    journal.flush()
                    if code == 288:
                        sock.sendto(datagram(seq, 260, b""), server or sender)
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
