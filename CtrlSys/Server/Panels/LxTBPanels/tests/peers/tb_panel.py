#!/usr/bin/env python3
"""A scripted remote panel (TB16 or TB32) speaking the panel protocol over UDP.

    tb_panel.py <server host:port> <panel id> <type byte> <script> [address]

The panel binds a port of its own on `address` (default 127.0.0.1), announces itself (again
every 2 s until it is acknowledged, at most 60 s), answers
every poll with an acknowledgement and runs the script, one command a line:

    press <index>                  a button press
    lamps <index>=<hex> ...        waits (at most 15 s) for lamp bytes with these values
    mark <text>                    prints "mark <text>"
    quiet <ms>                     keeps serving for that long

Output, one line each: "served" once the announcement is acknowledged, "lamps <hex>" for every
lamp message (the whole payload), "illumination <hex>", "timeout <command>" when a wait ends
unmet (the script then stops, exit code 1), "done" at the end.
"""
import select
import socket
import struct
import sys
import time

ACKNOWLEDGE, POLL, OUTPUT, ILLUMINATION, PRESS, STARTUP = 260, 288, 289, 290, 304, 305
LAMP_OFFSET = 27


class Panel:
    def __init__(self, server, panel_id, type_byte, address):
        host, port = server.rsplit(":", 1)
        self.server = (host, int(port))
        self.panel_id = panel_id
        self.type_byte = type_byte
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((address, 0))
        self.seq = 0
        self.lamps = None
        self.served = False

    def send(self, code, payload=b""):
        self.seq = (self.seq + 1) & 0xFFFF
        self.sock.sendto(struct.pack(">HHI", self.seq, code, len(payload)) + payload, self.server)

    def announce(self):
        self.send(STARTUP, struct.pack(">iB", self.panel_id, self.type_byte))

    def serve(self, seconds, until=None):
        """Handles datagrams for `seconds` or until `until()` holds; True when it held."""
        deadline = time.monotonic() + seconds
        while True:
            if until is not None and until():
                return True
            left = deadline - time.monotonic()
            if left <= 0:
                return until is None
            ready, _, _ = select.select([self.sock], [], [], left)
            if ready:
                self.handle(self.sock.recv(2048))

    def handle(self, datagram):
        if len(datagram) < 8:
            return
        _, code, length = struct.unpack(">HHI", datagram[:8])
        payload = datagram[8:8 + length]
        if code == POLL:
            self.send(ACKNOWLEDGE)
        elif code == ACKNOWLEDGE and not self.served:
            self.served = True
            print("served", flush=True)
        elif code == OUTPUT and len(payload) > LAMP_OFFSET:
            self.lamps = payload[LAMP_OFFSET:]
            print("lamps " + payload.hex(), flush=True)
        elif code == ILLUMINATION:
            print("illumination " + payload.hex(), flush=True)

    def lamps_are(self, wanted):
        return self.lamps is not None and all(
            index < len(self.lamps) and self.lamps[index] == value for index, value in wanted.items())


def main():
    if len(sys.argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    panel = Panel(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[5] if len(sys.argv) > 5 else "127.0.0.1")
    # A panel announces itself until the server answers (it may not be listening yet).
    deadline = time.monotonic() + 60
    while not panel.served:
        if time.monotonic() >= deadline:
            print("timeout announce", flush=True)
            return 1
        panel.announce()
        panel.serve(2, lambda: panel.served)
    with open(sys.argv[4]) as script:
        for line in script:
            words = line.split()
            if not words:
                continue
            command = words[0]
            if command == "press":
                panel.send(PRESS, bytes([int(words[1])]))
            elif command == "lamps":
                wanted = {int(k): int(v, 16) for k, v in (word.split("=") for word in words[1:])}
                if not panel.serve(15, lambda: panel.lamps_are(wanted)):
                    print("timeout " + line.strip(), flush=True)
                    return 1
            elif command == "mark":
                print(line.strip(), flush=True)
            elif command == "quiet":
                panel.serve(int(words[1]) / 1000.0)
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
