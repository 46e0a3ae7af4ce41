#!/usr/bin/env python3
"""A Pellton system controller on an ES-Bus serial line, for the distributor's tests.

Usage: esbus_peer.py <serial device> <plan.json>. The plan holds {"cases": [{"send": [bytes in
hex, ...], "pause": seconds between the pieces, "wait": seconds}...]}: each case's pieces are
written one after the other, then what arrives during its wait (default 1 s) is printed one
item a line: "<case index> ack", "<case index> nak", "<case index> frame <frame in hex>" or
"<case index> junk <bytes in hex>". Every frame received with a right checksum is acknowledged
(0x04), every other whole frame refused (0x05), as the controller does.
"""
import json
import os
import select
import sys
import termios
import time
import tty

STX, ACK, NAK = 0x02, 0x04, 0x05


def open_line(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B9600
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def checksum_ok(frame):
    return sum(frame[1:]) % 256 == 0


def take_items(data, fd, out):
    """Cuts acknowledgements and frames off the front of the bytes; returns what is left over
    (the start of a frame still arriving)."""
    while data:
        first = data[0]
        if first in (ACK, NAK):
            out.append("ack" if first == ACK else "nak")
            data = data[1:]
        elif first == STX:
            if len(data) < 2 or len(data) < data[1] + 3:
                return data
            frame, data = data[: data[1] + 3], data[data[1] + 3:]
            good = checksum_ok(frame)
            os.write(fd, bytes([ACK if good else NAK]))
            out.append("frame " + frame.hex())
        else:
            out.append("junk " + data[:1].hex())
            data = data[1:]
    return data


def run_case(fd, case):
    for index, piece in enumerate(case["send"]):
        if index:
            time.sleep(case.get("pause", 0))
        os.write(fd, bytes.fromhex(piece))
    out, pending = [], b""
    end = time.monotonic() + case.get("wait", 1.0)
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            pending = take_items(pending + os.read(fd, 4096), fd, out)
    if pending:
        out.append("junk " + pending.hex())
    return out


def main():
    fd = open_line(sys.argv[1])
    plan = json.load(open(sys.argv[2]))
    for index, case in enumerate(plan["cases"]):
        for item in run_case(fd, case):
            print(index, item)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
