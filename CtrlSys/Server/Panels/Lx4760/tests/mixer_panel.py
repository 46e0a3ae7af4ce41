#!/usr/bin/env python3
"""The demo's 4760 mixer panel on UDP against the panel server of the running demo controller.

Usage: mixer_panel.py SERVER-PORT PANEL-ID TYPE-BYTE LAMPS LXROUTE

The panel writes from port 814 and listens on port 813, as a 4760 does, announces itself,
answers the server's polls and checks every state datagram (code 289: 2, 1, 1, 264, 66 zeros, 11
rows of 24 characters, 11, eleven lamps, 3 zeros). It starts a selection (316 with 2), chooses
channel 2 (DST03), the CAM category and, after six detents of the knob that leave CAM's one page
where it is, its fifth source, and reads the route back with `lxroute STATUS`; the panel must be
told the selection ended (300) and show SRC05 on channel 2's row. The category and source pages
are pinned byte for byte. Prints PASS and exits 0 when every step saw what it expects.
"""
import re
import socket
import struct
import subprocess
import sys
import time


class Panel:
    def __init__(self, port, panel_id):
        self.server = ("127.0.0.1", port)
        self.panel_id = panel_id
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # A 4760 writes from port 814 and the server answers it on port 813.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", 813))
        self.out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.out.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.out.bind(("127.0.0.1", 814))
        self.seq = 0
        self.rows = None
        self.lamps = None
        self.state = None
        self.released = False

    def send(self, code, payload=b""):
        self.seq = (self.seq + 1) & 0xFFFF
        self.out.sendto(struct.pack(">HHI", self.seq, code, len(payload)) + payload, self.server)

    def receive(self, timeout):
        self.sock.settimeout(max(timeout, 0.01))
        try:
            data, _ = self.sock.recvfrom(2048)
        except socket.timeout:
            return
        if len(data) < 8:
            return
        seq, code, length = struct.unpack(">HHI", data[:8])
        payload = data[8:8 + length]
        if code == 288:
            self.out.sendto(struct.pack(">HHI", seq, 260, 0), self.server)
        elif code == 289:
            self.keep_state(payload)
        elif code == 300:
            self.released = True

    def wait_state(self, what, rows, lamps, limit=15.0):
        """Until the last state datagram is, byte for byte, the one of these rows and lamps."""
        expected = state_datagram(rows, lamps)
        self.wait_for(what, lambda: self.state == expected, limit)

    def keep_state(self, payload):
        if len(payload) != 351 or payload[:5] != b"\x02\x01\x01\x01\x08" or any(payload[5:71]) or \
                payload[335:337] != b"\x00\x0b" or any(payload[348:]):
            fail("malformed state datagram: " + payload.hex())
        self.state = bytes(payload)
        text = payload[71:335].decode("latin-1")
        self.rows = [text[24 * r:24 * (r + 1)] for r in range(11)]
        self.lamps = list(payload[337:348])

    def wait_for(self, what, done, limit=15.0):
        deadline = time.monotonic() + limit
        while not (self.rows is not None and done()):
            left = deadline - time.monotonic()
            if left <= 0:
                fail("%s: rows %s, lamps %s" % (what, self.rows, self.lamps))
            self.receive(left)
        print("ok:", what, flush=True)

    def settle(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.receive(end - time.monotonic())


def state_datagram(rows, lamps):
    """The 289 state laid out field by field: 2, 1, 1, 264, 66 zeros, the 11 rows of three
    8-character cells, 11, the lamps of keys 0 to 10, 3 zeros."""
    payload = bytearray(351)
    text = "".join(row.ljust(24) for row in rows + [""] * (11 - len(rows)))
    for offset, field in ((0, b"\x02\x01\x01"), (3, struct.pack(">H", 264)), (71, text.encode("latin-1")),
                          (335, struct.pack(">H", 11)), (337, bytes(lamps))):
        payload[offset:offset + len(field)] = field
    return bytes(payload)


def cells(*texts):
    return "".join(texts)


BLANK = " " * 8


def fail(text):
    print("FAIL:", text, flush=True)
    sys.exit(1)


def wait_status(panel, program, destination, source, limit=15.0):
    deadline = time.monotonic() + limit
    pattern = re.compile(r"VIDEO\s+VIDEO\s+" + source + r"\b")
    while True:
        done = subprocess.run([program, "STATUS", destination], capture_output=True, text=True, timeout=60)
        if done.returncode == 0 and pattern.search(done.stdout):
            print("ok: lxroute STATUS %s shows %s" % (destination, source), flush=True)
            return
        if time.monotonic() > deadline:
            fail("lxroute STATUS %s: %s" % (destination, done.stdout + done.stderr))
        panel.settle(0.5)


def main():
    port, panel_id, type_byte = (int(a) for a in sys.argv[1:4])
    program = sys.argv[5]
    panel = Panel(port, panel_id)
    deadline = time.monotonic() + 60
    while panel.rows is None:
        if time.monotonic() > deadline:
            fail("no state datagram after the start-up announcement")
        panel.send(305, struct.pack(">I", panel_id) + bytes([type_byte]))
        end = time.monotonic() + 2
        while panel.rows is None and time.monotonic() < end:
            panel.receive(end - time.monotonic())
    panel.wait_for("at rest the channel keys are lit", lambda: panel.lamps == [0x12] * 8 + [0, 0, 0])
    panel.send(316, b"\x02")
    panel.wait_for("the channel page", lambda: panel.rows[10] == " SELECT CHANNEL  BUTTON ")
    panel.send(304, b"\x02")
    title = [cells(" SELECT ", "CATEGORY", BLANK)]
    panel.wait_state("the category page: CAM and VTR, the list keys and key 10 lit",
                     [cells(BLANK, "  CAM   "), cells(BLANK, "  VTR   ")] + [""] * 8 + title, [0x12] * 11)
    panel.send(315, bytes(7) + b"\x01")  # one detent: no page turns on a list of one page
    panel.send(304, b"\x00")
    panel.wait_state("the CAM sources SRC01 to SRC08",
                     [cells(BLANK, " SRC0%d  " % n) for n in range(1, 9)] + ["", "", cells(" SELECT ", "DESIRED ", " SOURCE ")],
                     [0x12] * 11)
    # Six detents would turn a page; on CAM's one page the list stays, so its fifth key still
    # takes SRC05.
    for _ in range(6):
        panel.send(315, bytes(7) + b"\x01")
    panel.send(304, b"\x04")
    wait_status(panel, program, "DST03", "SRC05")
    panel.wait_for("channel 2 shows SRC05, the selection ended",
                   lambda: panel.released and panel.rows[2][0:8] == " SRC05  ")
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
