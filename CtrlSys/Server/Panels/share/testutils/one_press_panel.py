#!/usr/bin/env python3
"""A one-press desk panel (4704, 4706) on UDP against the panel server of the running demo controller.

Usage: one_press_panel.py SERVER-PORT PANEL-ID TYPE-BYTE BUTTONS LXROUTE [LOCK-BUTTON]

The panel announces itself, answers the server's polls and checks the lamp datagrams (code 289)
the server sends while it presses buttons of the demo's one-press configuration: DST01 and DST02
at buttons 0 and 1, SRC01..SRC08 at 8..15, the DEMO salvo at 18, and the panel lock when given.
A route made by another client (lxroute) must show too. Prints PASS and exits 0 when every step
saw its lamps.
"""
import socket
import struct
import subprocess
import sys
import time

DIM_DESTINATION, DIM_ACTION, DESTINATION, SOURCE = 0x11, 0x12, 0x21, 0x22
UNLOCKED, LOCKED = 0x15, 0x25


class Panel:
    def __init__(self, port, panel_id, buttons):
        self.server = ("127.0.0.1", port)
        self.panel_id = panel_id
        self.buttons = buttons
        self.lamp_header = bytes([0x02, 0x01, 0x01, 0x00, 0x10, 0, 0, 0, 0]) + b" " * 16 + struct.pack(">H", buttons)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.seq = 0
        self.lamps = None

    def send(self, code, payload=b""):
        self.seq = (self.seq + 1) & 0xFFFF
        self.sock.sendto(struct.pack(">HHI", self.seq, code, len(payload)) + payload, self.server)

    def receive(self, timeout):
        """One datagram within `timeout`; polls are answered, lamp messages kept."""
        self.sock.settimeout(max(timeout, 0.01))
        try:
            data, _ = self.sock.recvfrom(2048)
        except socket.timeout:
            return None
        if len(data) < 8:
            return None
        seq, code, length = struct.unpack(">HHI", data[:8])
        payload = data[8:8 + length]
        if code == 288:  # a poll: the acknowledgement keeps the panel on line
            self.sock.sendto(struct.pack(">HHI", seq, 260, 0), self.server)
        if code == 289:
            header = len(self.lamp_header)
            if payload[:header] != self.lamp_header or len(payload) != header + self.buttons:
                fail("malformed lamp datagram: " + payload.hex())
            self.lamps = list(payload[header:])
        return code

    def wait_lamps(self, what, expected, limit=15.0):
        """Waits until the last lamp datagram has every (button, lamp) of `expected`."""
        deadline = time.monotonic() + limit
        while True:
            if self.lamps is not None and all(self.lamps[b] == v for b, v in expected.items()):
                print("ok:", what, flush=True)
                return
            left = deadline - time.monotonic()
            if left <= 0:
                fail("%s: lamps %s, expected %s" % (what, self.lamps, expected))
            self.receive(left)

    def press(self, button):
        self.send(304, bytes([button]))


def fail(text):
    print("FAIL:", text, flush=True)
    sys.exit(1)


def main():
    port, panel_id, type_byte, buttons = (int(a) for a in sys.argv[1:5])
    lxroute = sys.argv[5]
    lock = int(sys.argv[6]) if len(sys.argv) > 6 else None
    panel = Panel(port, panel_id, buttons)

    # Start-up: announced with the model's type byte until the first lamp datagram comes.
    deadline = time.monotonic() + 60
    while panel.lamps is None:
        if time.monotonic() > deadline:
            fail("no lamp datagram after the start-up announcement")
        panel.send(305, struct.pack(">I", panel_id) + bytes([type_byte]))
        end = time.monotonic() + 2
        while panel.lamps is None and time.monotonic() < end:
            panel.receive(end - time.monotonic())
    panel.wait_lamps("start-up: DST01 is the XY destination",
                     {0: DESTINATION, 1: DIM_DESTINATION, 16: DIM_ACTION, 17: DIM_ACTION, 18: DIM_ACTION})

    panel.press(9)  # SRC02 to DST01 at once
    panel.wait_lamps("take SRC02 to DST01", {0: DESTINATION, 9: SOURCE, 8: DIM_ACTION})

    panel.press(1)  # DST02
    panel.wait_lamps("DST02 selected", {0: DIM_DESTINATION, 1: DESTINATION})

    # Another client routes SRC05 to DST02.
    routed = subprocess.run([lxroute, "TAKE", "SRC05", "DST02"], capture_output=True, text=True, timeout=60)
    if routed.returncode != 0:
        fail("lxroute: " + routed.stdout + routed.stderr)
    panel.wait_lamps("SRC05 to DST02 by another client", {1: DESTINATION, 12: SOURCE, 9: DIM_ACTION})

    panel.press(0)
    panel.wait_lamps("DST01 selected again", {0: DESTINATION, 9: SOURCE})

    if lock is not None:
        # Locked, the panel shows only its lock and a source press takes nothing: selecting DST01
        # again once unlocked reads its crosspoint back, still SRC02.
        panel.wait_lamps("unlocked", {lock: UNLOCKED})
        panel.press(lock)
        panel.wait_lamps("locked", {lock: LOCKED, 0: 0, 9: 0, 18: 0})
        panel.press(10)
        panel.press(lock)
        panel.wait_lamps("unlocked again", {lock: UNLOCKED, 0: DESTINATION, 9: SOURCE})
        panel.press(1)
        panel.wait_lamps("DST02 selected", {1: DESTINATION})
        panel.press(0)
        panel.wait_lamps("SRC03 was not taken while locked", {0: DESTINATION, 9: SOURCE, 10: DIM_ACTION})

    # The DEMO salvo routes SRC01 to DST01 (and locks its video level).
    panel.press(18)
    panel.wait_lamps("DEMO salvo: SRC01 to DST01", {0: DESTINATION, 8: SOURCE, 9: DIM_ACTION})
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
