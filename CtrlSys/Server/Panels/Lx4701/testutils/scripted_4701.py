#!/usr/bin/env python3
"""A 4701 desk panel for tests: it announces itself to the panel server over UDP, presses the
buttons named on its standard input ("press N", one a line) and writes every datagram the
server sends to a journal file, one line each: the code, then the payload in hex. It ends at
the end of its input. It acknowledges the server's polls (288), as a panel does."""
import select
import socket
import struct
import sys


def datagram(code, payload, seq=1):
    return struct.pack(">HHI", seq, code, len(payload)) + payload


def main():
    server_port, panel_id, type_code, journal_path = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", 0))
    server = ("127.0.0.1", server_port)
    sock.sendto(datagram(305, struct.pack(">IB", panel_id, type_code)), server)
    with open(journal_path, "a", buffering=1) as journal:
        while True:
            ready, _, _ = select.select([sock, sys.stdin], [], [], 10.0)
            if sock in ready:
                data, _ = sock.recvfrom(4096)
                if len(data) >= 8:
                    seq, code, length = struct.unpack(">HHI", data[:8])
                    journal.write("%d %s\n" % (code, data[8:8 + length].hex()))
                    if code == 288:
                        sock.sendto(datagram(260, b"", seq), server)
            if sys.stdin in ready:
                line = sys.stdin.readline()
                if not line:
                    return
                words = line.split()
                if len(words) == 2 and words[0] == "press":
                    sock.sendto(datagram(304, bytes([int(words[1])])), server)


if __name__ == "__main__":
    main()
