#!/usr/bin/env python3
"""A scripted R80 router controller: listens on 127.0.0.1 at the port of the second argument (0:
a free one; the port is written to the file named by the first), takes one connection from the
S-Bus interface and plays the primary: Primary Start, clear to send, the equipment type
question, a too-long length word, a matrix switch, and Primary Stop. It checks every answer and
exits 0 when all were right. The third argument, "fake", adds the checks that only the link test's
fake controller makes true (its 300 destinations and their sources, a change on the R80's own
router)."""
import socket
import struct
import sys
import time

SSID = 7
TAKE_DST = 5
REFUSED_DST = 6  # the fake controller refuses its takes
FAKE_DESTINATIONS = 300
UNKNOWN_DST = 400  # beyond the fake controller's level: its takes are refused


def message(kind, data=b""):
    return struct.pack(">HHBBBB", len(data) + 6, len(data), kind, 0x09, 0, 0) + data


def group(bitmap, dst, src):
    return bytes([bitmap, dst & 0xFF, ((dst >> 4) & 0xF0) | ((src >> 8) & 0x0F), src & 0xFF])


class Link:
    def __init__(self, conn):
        self.conn = conn
        self.buffer = b""
        self.unmatched = []  # messages read while waiting for another: later waits look here first

    def read(self, n, deadline):
        while len(self.buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise socket.timeout()
            self.conn.settimeout(min(1.0, left))
            try:
                chunk = self.conn.recv(4096)
            except socket.timeout:
                self.conn.sendall(message(0x20, b"\x00"))  # a heartbeat keeps the link from timing out
                continue
            if not chunk:
                raise EOFError("the interface closed the link")
            self.buffer += chunk
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def next(self, deadline):
        total, length, kind, station, _, _ = struct.unpack(">HHBBBB", self.read(8, deadline))
        if total != length + 6 or station != SSID:
            raise ValueError("bad header %d %d station %d" % (total, length, station))
        return kind, self.read(length, deadline)

    def within(self, seconds, match):
        """What `match` finds among the messages of the next `seconds`, or None."""
        try:
            return self.expect("", match, seconds)
        except AssertionError:
            return None

    def expect(self, what, match, seconds=15):
        """The first message, read before or now, for which `match(kind, data)` is true; its value."""
        for i, (kind, data) in enumerate(self.unmatched):
            found = match(kind, data)
            if found:
                del self.unmatched[i]
                return found
        deadline = time.monotonic() + seconds
        while True:
            try:
                kind, data = self.next(deadline)
            except socket.timeout:
                raise AssertionError("no " + what)
            found = match(kind, data)
            if found:
                return found
            self.unmatched.append((kind, data))


def switch_results(kind, data):
    if kind != 0 or len(data) < 3 or data[1] & 0x0F != 9:
        return None
    groups = data[3:]
    return [(groups[i], groups[i + 1] | (groups[i + 2] & 0xF0) << 4, (groups[i + 2] & 0x0F) << 8 | groups[i + 3])
            for i in range(0, len(groups) - 3, 4)]


def main():
    fake = len(sys.argv) > 3 and sys.argv[3] == "fake"
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", int(sys.argv[2])))
    listener.listen(1)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(listener.getsockname()[1]))
    import os
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    listener.settimeout(30)
    conn, _ = listener.accept()
    link = Link(conn)

    # Before Primary Start the link is not valid: heartbeats and clear to send bring no S-Bus data.
    conn.sendall(message(0x20, b"\x00") + message(0x23))
    early = link.within(2, lambda k, d: (k, d) if k == 0 else None)
    if early is not None:
        raise AssertionError("S-Bus data before Primary Start: %r" % (early,))

    conn.sendall(message(0x22))  # Primary Start
    link.expect("ACK", lambda k, d: k == 0x24)
    link.expect("heartbeat after Primary Start", lambda k, d: k == 0x20 and d == b"\x00")
    conn.sendall(message(0x23))  # clear to send

    # The full state of the level, each destination with its current source.
    state = {}
    batches = []
    while TAKE_DST not in state or (fake and len(state) < FAKE_DESTINATIONS):
        batch = link.expect("crosspoint state", switch_results)
        batches.append(len(batch))
        for bitmap, dst, src in batch:
            if bitmap != 1:
                raise AssertionError("state on level bitmap %d" % bitmap)
            state[dst] = src
    if fake and state.get(TAKE_DST) != 1000 + TAKE_DST:
        raise AssertionError("state of destination %d: %r" % (TAKE_DST, state.get(TAKE_DST)))
    if fake and batches != [56, 56, 56, 56, 56, 20]:
        raise AssertionError("state sent in batches of %r" % batches)
    take_src = 3 if state[TAKE_DST] != 3 else 4  # a source the destination does not have yet

    names = link.expect("names", lambda k, d: d[6:] if k == 0 and len(d) > 6 and d[3] == 0x31 else None)
    if len(names) < 22 or names[6:22].rstrip(b"\x00") == b"":
        raise AssertionError("alias transfer without a name: %r" % names)

    # A too-long length word first: the interface skips it and reads on.
    conn.sendall(b"\x01\x07" + message(0x00, bytes([0x01, 0x83, 0x09, 0x1F, 0xFF, 0x00, 0x01])))
    equipment = link.expect("equipment type", lambda k, d: d if k == 0 and len(d) >= 6 and d[1] & 0x0F == 4 else None)
    if equipment != bytes([0x01, 0x04, SSID, 0x1F, 0xFF, 75]):
        raise AssertionError("equipment type answer %r" % equipment)

    conn.sendall(message(0x00, bytes([0x01, 0x81, 0x09]) + group(0x01, TAKE_DST, take_src)))
    result = link.expect("switch result of the take", lambda k, d: [g for g in (switch_results(k, d) or []) if g[1] == TAKE_DST])
    if result[0] != (0x01, TAKE_DST, take_src):
        raise AssertionError("switch result %r" % (result,))

    if fake:  # a switch the controller refuses: the R80 is told the crosspoint as it stays
        refused = [s for s in (1, 2) if s != state[REFUSED_DST]][0]
        conn.sendall(message(0x00, bytes([0x01, 0x81, 0x09]) + group(0x01, REFUSED_DST, refused)))
        stays = link.expect("switch result of the refused take",
                            lambda k, d: [g for g in (switch_results(k, d) or []) if g[1] == REFUSED_DST])
        if stays[0] != (0x01, REFUSED_DST, state[REFUSED_DST]):
            raise AssertionError("switch result of the refused take %r" % (stays,))
        # Sony level 8 is not configured for this R80 (twice, logged once), and a destination the
        # level does not have: each request refused with an S-Bus NAK
        for _ in range(2):
            conn.sendall(message(0x00, bytes([0x01, 0x81, 0x09]) + group(0x80, TAKE_DST, take_src)))
        conn.sendall(message(0x00, bytes([0x01, 0x81, 0x09]) + group(0x01, UNKNOWN_DST, take_src)))
        for i in range(3):
            link.expect("S-Bus NAK %d of the refused requests" % (i + 1),
                        lambda k, d: k == 0 and len(d) == 3 and d[1] & 0x0F == 14 and d[2] == SSID)

    if fake:  # a change on the R80's own router (its level number 2) comes as a matrix switch
        own = link.expect("matrix switch of the R80's own router",
                          lambda k, d: d[3:7] if k == 0 and len(d) >= 7 and d[1] & 0x0F == 1 else None, seconds=30)
        if own != group(0x02, 7, 2):
            raise AssertionError("matrix switch %r" % own)

    conn.sendall(message(0x21))  # Primary Stop
    link.expect("heartbeat after Primary Stop", lambda k, d: k == 0x20 and d == b"\x01")
    print("PASS")
    conn.close()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:  # noqa: BLE001 - any failure of the script is the test's failure
        print("FAIL", error)
        sys.exit(1)
