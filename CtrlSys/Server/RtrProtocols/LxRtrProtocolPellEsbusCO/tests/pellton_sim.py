#!/usr/bin/env python3
"""A Pellton system controller (or, with --euphonix, a Euphonix console) on an ES-Bus serial line,
for the Pellton plug-ins' tests.

Usage: pellton_sim.py <journal file> <serial device> [options]. Prints "ready" once the line is
open. Every good frame is acknowledged (0x04), every bad one refused (0x05), and journalled as
one line of hex. Takes set crosspoints by (level, output); the controller reports them at once in
an update frame, the console when asked for a destination's preset update.

  --inactive        the status read's reply says the controller is not active
  --deaf            acknowledges and answers nothing (a controller switched off)
  --refuse-takes N  refuses the first N take frames (0x05) as a line with noise would
  --answer-delay-ms MS  answers each frame MS milliseconds after it came (a slow far end)
"""
import argparse
import os
import select
import termios
import time
import tty

STX, ACK, NAK = 0x02, 0x04, 0x05


def frame(data):
    return bytes([STX, len(data)]) + bytes(data) + bytes([(-(len(data) + sum(data))) & 0xFF])


def entry(level, output, inputs):
    out = [0x47, 0x00, level, output >> 8, output & 0xFF, len(inputs) >> 8, len(inputs) & 0xFF]
    for i in inputs:
        out += [i >> 8, i & 0xFF]
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("journal")
    p.add_argument("line")
    p.add_argument("--euphonix", action="store_true")
    p.add_argument("--inactive", action="store_true")
    p.add_argument("--deaf", action="store_true")
    p.add_argument("--refuse-takes", type=int, default=0)
    p.add_argument("--answer-delay-ms", type=int, default=0)
    args = p.parse_args()
    fd = os.open(args.line, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    print("ready", flush=True)
    xpts = {}
    refuse = args.refuse_takes
    data = b""
    while True:
        select.select([fd], [], [])
        data += os.read(fd, 512)
        while data:
            if data[0] != STX:
                data = data[1:]
                continue
            if len(data) < 2 or len(data) < data[1] + 3:
                break
            raw, data = data[: data[1] + 3], data[data[1] + 3:]
            body = raw[2:-1]
            is_take = len(body) % 7 == 0 and len(body) > 0 and body[0] == 0x42
            refused = sum(raw[1:]) % 256 != 0 or (is_take and refuse > 0)
            if not args.deaf:
                time.sleep(args.answer_delay_ms / 1000)
                os.write(fd, bytes([NAK if refused else ACK]))
            # Journalled once answered, so that a test that saw the frame also finds its answer sent.
            with open(args.journal, "a") as j:
                j.write(raw.hex() + "\n")
            if args.deaf or refused:
                refuse -= 1 if is_take and refuse > 0 else 0
                continue
            if body[:2] == bytes([0x22, 0x27]):
                os.write(fd, frame([0xA2, 0x27, 0x00, 0x00 if args.inactive else 0x02]))
            elif is_take:
                for g in range(0, len(body), 7):
                    level = 1 if body[g + 2] == 0xFF else body[g + 2]
                    inp, out = (body[g + 3] << 8) | body[g + 4], (body[g + 5] << 8) | body[g + 6]
                    xpts[(level, out)] = inp
                    if not args.euphonix:
                        os.write(fd, frame([0x23] + entry(level, out, [inp])))
            elif body[:3] == bytes([0x01, 0x60, 0x44]):
                dst = (body[3] << 8) | body[4]
                known = (1, dst) in xpts
                os.write(fd, frame([0x23] + entry(1, dst, [xpts[(1, dst)]] if known else [])))


if __name__ == "__main__":
    main()
