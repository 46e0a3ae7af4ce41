#!/usr/bin/env python3
"""An outside routing-control system speaking the native protocol to the demo site's controller.

Usage: np_peer.py PORT. Prints one line per check; exits 0 when every check passed.
"""
import socket
import sys
import time

SOH, EOT, TAB = b"\x01", b"\x04", b"\t"
PORT = int(sys.argv[1])
failures = []


def frame(command, *fields, address=b"0", closing=0):
    body = b"N" + address + command.encode() + b"".join(TAB + f.encode() for f in fields) + TAB * closing
    checksum = (-sum(body)) & 0xFF
    return SOH + body + b"%02X" % checksum + EOT


reply = frame  # replies are frames of the same form


class Peer:
    def __init__(self, source="127.0.0.1"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock.bind((source, 0))
        self.sock.connect(("127.0.0.1", PORT))
        self.sock.settimeout(10)
        self.held = b""

    def send(self, *parts, pause=0.1):
        for i, part in enumerate(parts):
            if i:
                time.sleep(pause)  # each part its own read at the service
            self.sock.sendall(part)

    def read(self, timeout=10):
        """The next frame, or None at the end of the connection or after the time-out."""
        self.sock.settimeout(timeout)
        while EOT not in self.held:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                return None
            if not data:
                return None
            self.held += data
        end = self.held.index(EOT) + 1
        got, self.held = self.held[:end], self.held[end:]
        return got

    def ask(self, request, timeout=10):
        self.send(request)
        return self.read(timeout)


def check(what, got, expected):
    if got == expected:
        print("ok  ", what)
    else:
        print("FAIL", what, "got", got, "expected", expected)
        failures.append(what)


def connect():
    """The first connection the service keeps: it refuses peers until its link is initialised."""
    deadline = time.time() + 120
    while time.time() < deadline:
        try:
            peer = Peer()
            if peer.ask(frame("BK", "N"), timeout=5) == reply("KB", "N", "LX4000"):
                return peer
        except OSError:
            pass
        time.sleep(0.5)
    print("FAIL the service never answered on port", PORT)
    sys.exit(1)


def wait_for(peer, request, expected, what, limit=10):
    """Asks again until the answer is the one expected (the routers report a take a moment later)."""
    deadline = time.time() + limit
    got = None
    while time.time() < deadline:
        got = peer.ask(request)
        if got == expected:
            break
        time.sleep(0.2)
    check(what, got, expected)


peer = connect()

# Framing: a frame over three reads, two frames in one read, the length limit.
bk = frame("BK", "d")
peer.send(bk[:3], bk[3:6], bk[6:])
check("a frame over three reads", peer.read(), reply("KB", "d", "vMCPU", closing=1))
peer.send(frame("BK", "N") + frame("BK", "E", "ON"))
check("two frames in one read: the first", peer.read(), reply("KB", "N", "LX4000"))
check("two frames in one read: the second", peer.read(), reply("KB", "E", "ON", closing=1))
longest = frame("BK", "E", "ON", "x" * 102)
too_long = frame("BK", "E", "ON", "x" * 103)
check("116-byte frame length", len(longest), 116)
peer.send(too_long, longest)
check("a 117-byte frame is refused", peer.read(), reply("ER", "03", "BK", closing=1))
check("a 116-byte frame is answered", peer.read(), reply("KB", "E", "ON", closing=1))

# Takes and status by name (echo is on now, so successes are acknowledged).
check("TD all levels", peer.ask(frame("TD", "DST01", "SRC03", "ffffffff")), reply("ER", "00", "TD", closing=1))
wait_for(peer, frame("QD", "DST01"), reply("DQ", "DST01", "01", "N", "N", "SRC03", "00000007", closing=1),
         "QD after TD shows the source on all three levels")
check("TD unknown destination", peer.ask(frame("TD", "NOPE", "SRC01")), reply("ER", "42", "TD", closing=1))
check("TD unknown source", peer.ask(frame("TD", "DST01", "NOPE")), reply("ER", "43", "TD", closing=1))
check("TA two sources", peer.ask(frame("TA", "DST02", "XXXXX", "2", "SRC01", "1", "SRC02", "6")),
      reply("ER", "00", "TA", closing=1))
wait_for(peer, frame("QD", "DST02"),
         reply("DQ", "DST02", "02", "N", "N", "SRC01", "00000001", "N", "N", "SRC02", "00000006", closing=1),
         "QD after TA shows each source on its levels")

# By index: TI takes the one level it names.
check("TD to start DST03 from SRC01", peer.ask(frame("TD", "DST03", "SRC01")), reply("ER", "00", "TD", closing=1))
wait_for(peer, frame("QJ", "0002"), reply("JQ", "0002", "01", "N", "N", "0000", "00000007", closing=1),
         "QJ shows SRC01 on DST03")
check("TI level 2 only", peer.ask(frame("TI", "0002", "0004", "2")), reply("ER", "00", "TI", closing=1))
wait_for(peer, frame("QJ", "0002"),
         reply("JQ", "0002", "02", "N", "N", "0000", "00000003", "N", "N", "0004", "00000004", closing=1),
         "QJ after TI: only AUD2 moved to SRC05")
check("TI unknown destination", peer.ask(frame("TI", "00ff", "0001", "0")), reply("ER", "92", "TI", closing=1))

# Names.
check("QN L", peer.ask(frame("QN", "L")),
      reply("NQ", "L", "03", "VIDEO", "00", "N", "AUD1", "01", "N", "AUD2", "02", "N", closing=1))
check("QN D, first of eight", peer.ask(frame("QN", "D")),
      reply("NQ", "D", "04", "DST01", "N", "00000007", "DST02", "N", "00000007", "DST03", "N", "00000007",
            "DST04", "N", "00000007", address=b"1", closing=1))
for _ in range(7):
    last = peer.read()
check("QN D, the last of eight", last,
      reply("NQ", "D", "04", "DST29", "N", "00000001", "DST30", "N", "00000001", "DST31", "N", "00000001",
            "DST32", "N", "00000001", closing=1))

# Protect and release.
check("PR", peer.ask(frame("PR", "DST04", "1")), reply("ER", "01", "MC", closing=1))
check("UP", peer.ask(frame("UP", "DST04", "1")), reply("ER", "01", "MC", closing=1))
check("BK F", peer.ask(frame("BK", "F")), reply("KB", "F", "7f00"))

# The peer connecting again replaces its earlier connection.
again = Peer()
check("a second connection of the peer is served", again.ask(frame("BK", "N")), reply("KB", "N", "LX4000"))
check("and the first one is closed", peer.read(timeout=5), None)

# A peer from an address no application names is refused.
stranger = Peer("127.0.0.2")
try:
    stranger.send(frame("BK", "N"))
    check("a peer from another address is closed unanswered", stranger.read(), None)
except OSError:
    print("ok   a peer from another address is closed unanswered")

sys.exit(1 if failures else 0)
