#!/usr/bin/env python3
"""An automation controller on an LXSP serial line, for the distributor's tests.

Usage: lxsp_client.py <serial device> <plan.json>. The plan holds {"probe": frame or null,
"cases": [{"hex": frame, "wait": seconds}...]}, every frame as bytes in hex. A probe is sent
every 0.5 s (for at most 30 s) until a frame answers it. Then each case is sent and the frames
that arrive during its wait (default 1 s) are printed one a line: "<case index> <frame in hex>";
bytes that do not make a frame are printed as "<case index> junk <bytes in hex>".
"""
import json
import os
import select
import sys
import termios
import time
import tty


def open_line(path):
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[4] = attrs[5] = termios.B9600
    termios.tcsetattr(fd, termios.TCSANOW, attrs)
    return fd


def read_for(fd, seconds):
    data = b""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return data
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            data += os.read(fd, 4096)


def frames(data):
    """Cuts LXSP frames (FF, 4 header bytes, n, n bytes, checksum) out of the bytes."""
    found, junk = [], b""
    while data:
        if data[0] != 0xFF or len(data) < 6 or len(data) < 7 + data[5]:
            junk += data[:1]
            data = data[1:]
            continue
        size = 7 + data[5]
        found.append(data[:size])
        data = data[size:]
    return found, junk


def exchange(fd, frame_hex, wait):
    os.write(fd, bytes.fromhex(frame_hex))
    return frames(read_for(fd, wait))


def main():
    fd = open_line(sys.argv[1])
    plan = json.load(open(sys.argv[2]))
    probe = plan.get("probe")
    if probe:
        deadline = time.monotonic() + 30
        while not exchange(fd, probe, 0.5)[0]:
            if time.monotonic() > deadline:
                print("no answer to the probe", file=sys.stderr)
                return 1
    for index, case in enumerate(plan["cases"]):
        found, junk = exchange(fd, case["hex"], case.get("wait", 1.0))
        for frame in found:
            print(index, frame.hex())
        if junk:
            print(index, "junk", junk.hex())
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
