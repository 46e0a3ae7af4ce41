#!/usr/bin/env python3
"""A scripted SW-P-02 controller on a serial device (a path): sends the requests of a script file
and prints every message the router side answers as "msg <hex>".

Script lines: connect <dst> <src> | interrogate <dst> | badconnect <dst> <src> | quiet <ms>
"""
import os
import select
import sys
import time
import tty


def message(command, d, s=None):
    body = [command, ((d // 128) & 7) << 4 | (((s or 0) // 128) & 7), d % 128]
    if s is not None:
        body.append(s % 128)
    return bytes([0xFF] + body + [(-sum(body)) & 0x7F])


def main():
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    pending = b''
    for raw in open(sys.argv[2]):
        words = raw.split()
        if not words:
            continue
        op, args = words[0], [int(x) for x in words[1:]]
        if op == 'connect':
            os.write(fd, message(0x02, args[0], args[1]))
        elif op == 'interrogate':
            os.write(fd, message(0x01, args[0]))
        elif op == 'badconnect':
            bad = bytearray(message(0x02, args[0], args[1]))
            bad[-1] ^= 0x01
            os.write(fd, bytes(bad))
        elif op == 'quiet':
            deadline = time.time() + args[0] / 1000
            while time.time() < deadline:
                ready, _, _ = select.select([fd], [], [], max(0, deadline - time.time()))
                if ready:
                    pending += os.read(fd, 256)
                while len(pending) >= 6 and pending[0] == 0xFF:
                    print('msg ' + pending[:6].hex(), flush=True)
                    pending = pending[6:]
                if pending and pending[0] != 0xFF:
                    pending = pending[1:]
    return 0


if __name__ == '__main__':
    sys.exit(main())
