#!/usr/bin/env python3
"""A scripted 4705 desk panel speaking the panel protocol over UDP.

    lx4705_panel.py <server host:port> <panel id> <script>

It binds a loopback port of its own, announces itself (type byte 14) every 2 s until the server
acknowledges (at most 60 s), acknowledges every poll, and runs the script, one command a line:

    press <key>                 a press of the key (0-37) of the page shown
    show <regex>                waits (at most 15 s) for a display whose 24 characters match
    lamps <key>=<hex> ...       waits (at most 15 s) for a display message with these lamps
    mark <text>                 prints "mark <text>"
    wait <ms>                   keeps serving for that long

Output, a line each: "served"; "display <24 characters>|<38 lamp bytes as hex>" for every
display message; "timeout <command>" when a wait ends unmet (exit code 1); "done".
"""
import re
import select
import socket
import struct
import sys
import time

ACK, POLL, DISPLAY, PRESS, STARTUP = 260, 288, 289, 304, 305
TYPE_4705 = 14
TEXT_AT, TEXT_SIZE, LAMPS_AT = 11, 24, 37
WAIT_LIMIT = 15


class DeskPanel:
    def __init__(self, server, panel_id):
        host, port = server.rsplit(":", 1)
        self.server = (host, int(port))
        self.panel_id = panel_id
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.seq = 0
        self.served = False
        self.text = None
        self.lamps = b""

    def send(self, code, payload=b""):
        self.seq = (self.seq + 1) & 0xFFFF
        self.sock.sendto(struct.pack(">HHI", self.seq, code, len(payload)) + payload, self.server)

    def receive(self, datagram):
        if len(datagram) < 8:
            return
        _, code, length = struct.unpack(">HHI", datagram[:8])
        payload = datagram[8:8 + length]
        if code == POLL:
            self.send(ACK)
        elif code == ACK and not self.served:
            self.served = True
            print("served", flush=True)
        elif code == DISPLAY and len(payload) >= LAMPS_AT:
            self.text = payload[TEXT_AT:TEXT_AT + TEXT_SIZE].decode("latin-1")
            self.lamps = payload[LAMPS_AT:]
            print("display %s|%s" % (self.text, self.lamps.hex()), flush=True)

    def serve_until(self, seconds, done=lambda: False):
        """Serves datagrams for `seconds` or until done() holds; whether it held."""
        deadline = time.monotonic() + seconds
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            ready, _, _ = select.select([self.sock], [], [], left)
            if ready:
                self.receive(self.sock.recv(2048))
        return True

    def lamps_are(self, wanted):
        return all(key < len(self.lamps) and self.lamps[key] == value for key, value in wanted.items())


def run(panel, lines):
    for line in lines:
        words = line.split(None, 1)
        if not words:
            continue
        command, rest = words[0], (words[1].rstrip("\n") if len(words) > 1 else "")
        met = True
        if command == "press":
            panel.send(PRESS, bytes([int(rest)]))
        elif command == "show":
            pattern = re.compile(rest)
            met = panel.serve_until(WAIT_LIMIT, lambda: panel.text is not None and pattern.search(panel.text))
        elif command == "lamps":
            wanted = {int(k): int(v, 16) for k, v in (word.split("=") for word in rest.split())}
            met = panel.serve_until(WAIT_LIMIT, lambda: panel.lamps_are(wanted))
        elif command == "mark":
            print("mark " + rest, flush=True)
        elif command == "wait":
            panel.serve_until(int(rest) / 1000.0)
        if not met:
            print("timeout " + line.strip(), flush=True)
            return 1
    print("done", flush=True)
    return 0


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    panel = DeskPanel(sys.argv[1], int(sys.argv[2]))
    deadline = time.monotonic() + 60
    while not panel.served:
        if time.monotonic() >= deadline:
            print("timeout announce", flush=True)
            return 1
        panel.send(STARTUP, struct.pack(">iB", panel.panel_id, TYPE_4705))
        panel.serve_until(2, lambda: panel.served)
    with open(sys.argv[3]) as script:
        return run(panel, script.readlines())


if __name__ == "__main__":
    sys.exit(main())
