#!/usr/bin/env python3
"""A scripted ES-Bus master on a serial line (a pseudo-terminal): it sends the frames its script
names and prints what the interface answers, one line each:

  ack / nak            a single acknowledgement byte
  frame <hex>          a frame's data (keyword first), which it acknowledges unless told not to
  mark <text>          the script's own marks, to find sections in the output; "mark ready"
                       first, once the line is set up (what came before is flushed)

Script lines:
  send <hex data>      a frame built from its data (count and checksum added)
  raw <hex bytes>      bytes as they stand (a damaged frame)
  listen <ms>          reads for that long, acknowledging every frame
  deaf <ms>            reads for that long, acknowledging none
  until <hex> <ms>     reads (acknowledging) until a frame whose data begin with <hex> came
  mark <text>

Usage: esbus_master.py <device> <script>
"""
import os
import select
import sys
import termios
import time
import tty


def checksum(data):
    return (-sum(data)) & 0xFF


def frame_of(data):
    body = bytes([len(data)]) + bytes(data)
    return b"\x02" + body + bytes([checksum(body)])


class Master:
    def __init__(self, device):
        self.fd = os.open(device, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        attrs = termios.tcgetattr(self.fd)
        attrs[4] = attrs[5] = termios.B38400
        termios.tcsetattr(self.fd, termios.TCSANOW, attrs)
        self.pending = b""

    def byte(self, deadline):
        while not self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                self.pending += os.read(self.fd, 512)
        b, self.pending = self.pending[0], self.pending[1:]
        return b

    def read(self, ms, acknowledge=True, until=None):
        """Prints what comes within `ms`; True when a frame beginning with `until` came."""
        deadline = time.monotonic() + ms / 1000.0
        while True:
            b = self.byte(deadline)
            if b is None:
                return False
            if b == 0x04:
                print("ack", flush=True)
            elif b == 0x05:
                print("nak", flush=True)
            elif b == 0x02:
                count = self.byte(deadline + 0.5)
                if count is None:
                    return False
                rest = []
                while len(rest) < count + 1:
                    c = self.byte(deadline + 0.5)
                    if c is None:
                        return False
                    rest.append(c)
                data = rest[:count]
                good = checksum([count] + data) == rest[count]
                print(("frame " if good else "badframe ") + bytes(data).hex(), flush=True)
                if acknowledge:
                    os.write(self.fd, b"\x04" if good else b"\x05")
                if good and until is not None and bytes(data).startswith(until):
                    return True
            else:
                print("byte %02x" % b, flush=True)


def main():
    master = Master(sys.argv[1])
    print("mark ready", flush=True)
    with open(sys.argv[2]) as script:
        for line in script:
            words = line.split()
            if not words:
                continue
            command, args = words[0], words[1:]
            if command == "send":
                os.write(master.fd, frame_of(bytes.fromhex("".join(args))))
            elif command == "raw":
                os.write(master.fd, bytes.fromhex("".join(args)))
            elif command == "listen":
                master.read(int(args[0]))
            elif command == "deaf":
                master.read(int(args[0]), acknowledge=False)
            elif command == "until":
                if not master.read(int(args[1]), until=bytes.fromhex(args[0])):
                    print("timeout " + args[0], flush=True)
            elif command == "mark":
                print("mark " + " ".join(args), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
