#!/usr/bin/env python3
"""A Quadrel router on a loopback UDP port, for the Quadrel plug-in's tests.

Usage: quadrel_sim.py <journal file>. Prints its port on the first line, then answers whoever
sends: a handshake frame (type 1) with the wake-up datagram, the initialisation (type 2) with the
status of outputs 1 to 128, the 3-second heart-beat (type 7) with an answer, and a take datagram
with the status of the take's block. Every datagram received is journalled as one line of hex.
Outputs start without a source (700).
"""
import socket
import struct
import sys

BLOCKS = [0xE0000080, 0xE0008080, 0xE0010080, 0xE0018080]


def status_block(sources, block):
    head = bytearray(36)
    struct.pack_into(">H", head, 2, 16)
    struct.pack_into(">HHHH", head, 12, 0x9E34, 0, 3, 1)
    struct.pack_into(">I", head, 24, BLOCKS[block])
    body = bytearray()
    for o in range(block * 128, block * 128 + 128):
        body += bytes(5) + struct.pack(">H", sources[o])
    return bytes(head + body)


def main():
    journal = sys.argv[1]
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    sources = [700] * 512
    while True:
        data, peer = s.recvfrom(2048)
        with open(journal, "a") as j:
            j.write(data.hex() + "\n")
        if len(data) < 4:
            continue
        kind = struct.unpack_from(">H", data, 2)[0]
        if len(data) == 920 and data[12:14] == b"\x9e\x34":
            block = BLOCKS.index(struct.unpack_from(">I", data, 16)[0])
            for e in range(128):
                entry = data[24 + 7 * e: 31 + 7 * e]
                if entry[0] == 0xFF:
                    sources[block * 128 + e] = struct.unpack(">H", entry[5:7])[0] & 0x7FFF
            s.sendto(status_block(sources, block), peer)
        elif kind == 1:
            wake = bytearray(14)
            struct.pack_into(">H", wake, 2, 5)
            struct.pack_into(">H", wake, 12, 44)
            s.sendto(bytes(wake), peer)
        elif kind == 2:
            s.sendto(status_block(sources, 0), peer)
        elif kind == 7:
            answer = bytearray(14)
            struct.pack_into(">H", answer, 2, 16)
            struct.pack_into(">H", answer, 12, 0x9E3E)
            s.sendto(bytes(answer), peer)


if __name__ == "__main__":
    main()
