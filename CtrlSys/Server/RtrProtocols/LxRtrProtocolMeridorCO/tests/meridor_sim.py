#!/usr/bin/env python3
"""A Meridor router on a serial line, for the Meridor plug-in's tests.

Usage: meridor_sim.py <journal file> <serial device> [options]. Prints "ready" once the line is
open; journals every command line received. Four levels, 0 to 3; takes ("TIN o,i,l") set the
crosspoint and are answered with their echo, the status line "o: i" and the prompt; "DIN o"
answers "o: " and one three-digit source per level ("---" for none), then the prompt.

  --wrong-input OUTPUT  takes to OUTPUT are answered with another input than asked
  --silent OUTPUT       commands about OUTPUT are not answered
  --flood OUTPUT        "DIN OUTPUT" is answered with 600 bytes and no prompt
"""
import argparse
import os
import select
import tty


def main():
    p = argparse.ArgumentParser()
    p.add_argument("journal")
    p.add_argument("line")
    for name in ("wrong-input", "silent", "flood"):
        p.add_argument("--" + name, type=int, action="append", default=[])
    args = p.parse_args()
    fd = os.open(args.line, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    print("ready", flush=True)
    xpts = {}
    data = b""
    while True:
        select.select([fd], [], [])
        data += os.read(fd, 256)
        while b"\r" in data:
            line, data = data.split(b"\r", 1)
            text = line.decode("latin-1")
            with open(args.journal, "a") as j:
                j.write(text + "\n")
            words = text.split(" ", 1)
            if words[0] == "DIN":
                out = int(words[1])
                if out in args.silent:
                    continue
                if out in args.flood:
                    os.write(fd, b"x" * 600)
                    continue
                sources = " ".join("%03d" % xpts[(out, l)] if (out, l) in xpts else "---" for l in range(4))
                os.write(fd, ("%d: %s\r\n>" % (out, sources)).encode())
            elif words[0] == "TIN":
                out, inp, level = (int(v) for v in words[1].split(","))
                if out in args.silent:
                    continue
                xpts[(out, level)] = inp
                shown = inp + 1 if out in args.wrong_input else inp
                os.write(fd, ("%s\r\n%d: %d\r\n>" % (text, out, shown)).encode())
            else:
                os.write(fd, b"\r\n>")


if __name__ == "__main__":
    main()
