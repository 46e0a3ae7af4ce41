#!/usr/bin/env python3
"""A graphic desk panel (4749, 4754) on UDP against the panel server of the running demo controller.

Usage: graphic_panel.py SERVER-PORT PANEL-ID TYPE-BYTE LAMPS LXROUTE

The panel announces itself, answers the server's polls and checks the lamp datagrams (code 289:
1, 0, the count, the lamps), the label groups (1, 1, the group, 26 per record, records of 27
bytes: two markers, the layout code, three lines of 8; four groups of 7 and two zero bytes on
the 4749, six of 9 on the 4754, as LABEL_GROUPS gives them) and the text display (group 4: 32,
8 attribute bytes, 32 characters on the 4749; 24, 6 and 24 on the 4748; the 4747's 4x21 screen)
while it presses buttons of the demo's configuration of its model, and reads the routes it makes
back with `lxroute STATUS`. A route made by another client (lxroute TAKE) must show too. Every
datagram's length word must count the bytes after its header; where a step pins a whole payload
(a label group, the lamps, the text display, a client's name line) each byte must be the one
expected. Prints
PASS and exits 0 when every step saw its lamps and routes.

The demo's 4749 in its 4709 behaviour (panel 4753) walks its source and destination modes, the
salvo list and its menu.

The demo's 4749 server (panel 4750) walks with its two 4748 clients (4751, 4752) beside it: a
client group's take, the server's TAKE ALL, a group assigned the server's destination, and the
clients' Set-Ups saved and recalled through the server's menu, each panel restarting on them. The
server sends a client's labels, names and lamps to the client's address at its own reply port,
so each client binds that port on an address of its own (127.0.0.2, 127.0.0.3).
"""
import re
import select
import socket
import struct
import subprocess
import sys
import time

LIT, ACTIVE, LOCK, PRESET = 0x10, 0x20, 0x25, 0x26
# The label groups by lamp count: labels per group, groups, the length word of a group, zero bytes
# after its records (the 4747 and 4748, whose walks share this panel, read their own).
LABEL_GROUPS = {28: (7, 4, 182, 2), 54: (9, 6, 234, 0), 32: (8, 4, 208, 1), 27: (9, 3, 229, 0)}
# The text display in group 4 by lamp count: its characters, the attribute bytes before them and
# the zero bytes after them.
DISPLAYS = {28: (32, 8, 0), 27: (24, 6, 0), 32: (84, 21, 2)}


# Every panel of the walk: while one waits, the others keep answering polls and keeping what they
# are sent.
PANELS = []


class Panel:
    def __init__(self, port, panel_id, lamps, address=("127.0.0.1", 0)):
        self.server = ("127.0.0.1", port)
        self.panel_id = panel_id
        self.count = lamps
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(address)
        self.seq = 0
        self.lamps = None
        self.cells, self.groups, self.length, self.padding = LABEL_GROUPS[lamps]
        self.labels = {}  # button: its 27-byte record
        self.text = None
        # The text display's attribute and padding bytes are zero on the 4749 and on the server's
        # clients; the last datagram of each kind as received ("lamps", "text", a label group).
        self.zero_attributes = lamps == 28 or address[0] != "127.0.0.1"
        self.received = {}
        self.restarts = 0  # ID messages (291): the panel server restarted the panel's object
        PANELS.append(self)

    def send(self, code, payload=b""):
        self.seq = (self.seq + 1) & 0xFFFF
        self.sock.sendto(struct.pack(">HHI", self.seq, code, len(payload)) + payload, self.server)

    def receive(self, timeout):
        """One datagram for this panel within `timeout`; the other panels' are handled meanwhile."""
        deadline = time.monotonic() + max(timeout, 0.01)
        while True:
            ready, _, _ = select.select([p.sock for p in PANELS], [], [], max(deadline - time.monotonic(), 0))
            if not ready:
                return None
            for panel in PANELS:
                if panel.sock in ready and panel is not self:
                    panel.handle(panel.sock.recv(2048))
            if self.sock in ready:
                return self.handle(self.sock.recv(2048))

    def handle(self, data):
        """A datagram: polls are answered, lamp messages and labels kept; its code."""
        if len(data) < 8:
            return None
        seq, code, length = struct.unpack(">HHI", data[:8])
        if len(data) != 8 + length:
            fail("the length word %d does not count the %d bytes after the header: %s" % (length, len(data) - 8, data.hex()))
        payload = data[8:]
        if code == 288:  # a poll: the acknowledgement keeps the panel on line
            self.sock.sendto(struct.pack(">HHI", seq, 260, 0), self.server)
        if code == 291:  # a restart: what the panel showed is sent again from the new object
            self.restarts += 1
            self.lamps, self.text = None, None
            self.received.clear()
        if code == 289 and payload[:2] == b"\x01\x00":
            if payload[2] != self.count or len(payload) != 3 + self.count:
                fail("malformed lamp datagram: " + payload.hex())
            self.lamps = list(payload[3:])
            self.received["lamps"] = bytes(payload)
        elif code == 289 and payload[:2] == b"\x01\x01":
            self.keep_labels(payload)
        return code

    def keep_labels(self, payload):
        group = payload[2]
        (length,) = struct.unpack(">H", payload[3:5])
        if group == 4 and self.count in DISPLAYS:
            characters, attributes, padding = DISPLAYS[self.count]
            if length != characters or len(payload) != 5 + attributes + characters + padding:
                fail("malformed text display: " + payload.hex())
            if self.zero_attributes and (any(payload[5:5 + attributes]) or any(payload[5 + attributes + characters:])):
                fail("text display with attribute or padding bytes: " + payload.hex())
            self.text = payload[5 + attributes:5 + attributes + characters].decode("latin-1")
            self.received["text"] = bytes(payload)
            return
        if group >= self.groups or length != self.length or \
                len(payload) != 5 + 27 * self.cells + self.padding or any(payload[5 + 27 * self.cells:]):
            fail("malformed label group: " + payload.hex())
        for n in range(self.cells):
            self.labels[group * self.cells + n] = payload[5 + 27 * n:5 + 27 * (n + 1)]
        self.received[group] = bytes(payload)

    def wait_payload(self, what, kind, payload, limit=15.0):
        """Until the last datagram of `kind` carried exactly `payload` after its header."""
        deadline = time.monotonic() + limit
        while self.received.get(kind) != payload:
            left = deadline - time.monotonic()
            if left <= 0:
                got = self.received.get(kind)
                fail("%s: received %s, expected %s" % (what, got.hex() if got else None, payload.hex()))
            self.receive(left)
        print("ok:", what, flush=True)

    def wait_for(self, what, done, limit=15.0):
        deadline = time.monotonic() + limit
        while not done():
            left = deadline - time.monotonic()
            if left <= 0:
                fail("%s: labels %s, text %r" % (what, self.labels, self.text))
            self.receive(left)
        print("ok:", what, flush=True)

    def wait_label(self, what, button, record):
        self.wait_for(what, lambda: self.labels.get(button) == record)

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

    def settle(self, seconds):
        """Keeps answering polls for a while."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.receive(end - time.monotonic())


def fail(text):
    print("FAIL:", text, flush=True)
    sys.exit(1)


def lxroute(program, *words):
    done = subprocess.run([program, *words], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout + done.stderr


def wait_status(panel, program, destination, source, limit=15.0):
    """Until `lxroute STATUS` shows `source` on the video level of `destination`."""
    deadline = time.monotonic() + limit
    pattern = re.compile(r"VIDEO\s+VIDEO\s+" + source + r"\b")
    while True:
        code, output = lxroute(program, "STATUS", destination)
        if code == 0 and pattern.search(output):
            print("ok: lxroute STATUS %s shows %s" % (destination, source), flush=True)
            return
        if time.monotonic() > deadline:
            fail("lxroute STATUS %s: %s" % (destination, output))
        panel.settle(0.5)


def start(panel, type_byte):
    deadline = time.monotonic() + 60
    while panel.lamps is None:
        if time.monotonic() > deadline:
            fail("no lamp datagram after the start-up announcement")
        panel.send(305, struct.pack(">I", panel.panel_id) + bytes([type_byte]))
        end = time.monotonic() + 2
        while panel.lamps is None and time.monotonic() < end:
            panel.receive(end - time.monotonic())


def name_record(name):
    """A device button's label record: its device's name alone, centred on the middle line."""
    return b"\x00\x00\x01" + b" " * 8 + name.center(8).encode() + b" " * 8


def walk_4749(panel, program):
    panel.wait_lamps("start-up: DST01 is the XY destination, nothing to take", {8: ACTIVE, 9: LIT, 26: 0})
    panel.wait_label("SRC02's name on its button", 1, name_record("SRC02"))
    panel.wait_payload("label group 0: SRC01-SRC07, two zero bytes behind", 0,
                       b"\x01\x01\x00\x00\xb6" + b"".join(name_record("SRC0%d" % n) for n in range(1, 8)) + b"\x00\x00")
    panel.press(1)
    panel.wait_lamps("SRC02 preset", {1: PRESET, 26: LIT})
    panel.press(26)
    wait_status(panel, program, "DST01", "SRC02")
    panel.wait_lamps("the take done", {1: ACTIVE, 26: 0})
    panel.wait_for("the text display shows SRC02 on DST01",
                   lambda: panel.text is not None and panel.text[0:8] == "SRC02   " and panel.text[16:24] == "DST01   ")

    code, output = lxroute(program, "TAKE", "SRC03", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    panel.wait_lamps("SRC03 to DST01 by another client", {2: ACTIVE, 1: LIT})

    panel.press(13)  # the CAM list: its sources on the buttons, SRC03 the current one, Page Up
    panel.wait_lamps("the CAM list", {0: LIT | 2, 2: ACTIVE | 2, 8: 0, 13: 0, 15: LIT | 6, 27: 0})
    panel.wait_label("Page Up on the list's back key", 15, b"\x00\x00\x02  Page  " + b" " * 8 + b"   Up   ")
    panel.press(4)   # SRC05, the list's fifth source
    panel.press(26)  # the list's take
    wait_status(panel, program, "DST01", "SRC05")
    panel.press(15)  # back from list page 0
    panel.wait_lamps("back in XY operation", {4: ACTIVE, 8: ACTIVE})

    panel.press(22)
    panel.wait_lamps("locked", {22: LOCK, 0: 0, 8: 0, 26: 0})
    panel.press(0)
    panel.press(26)
    panel.press(22)
    panel.wait_lamps("unlocked", {22: LIT, 4: ACTIVE, 0: LIT})
    wait_status(panel, program, "DST01", "SRC05")

    # The DEMO salvo routes SRC01 to DST01 (and locks its video level): armed by its button, run
    # by TAKE.
    panel.press(14)
    panel.wait_lamps("the salvo armed", {14: ACTIVE, 26: LIT, 0: 0})
    panel.press(26)
    wait_status(panel, program, "DST01", "SRC01")
    panel.wait_lamps("the salvo ran", {0: ACTIVE, 14: LIT})


def walk_4754(panel, program):
    panel.wait_lamps("start-up: multi-destination operation, nothing to take", {18: LIT | 1, 10: LIT, 19: 0})
    panel.wait_label("SRC02's name on its button", 1, name_record("SRC02"))
    panel.wait_payload("label group 0: SRC01-SRC08 and DST01, nothing behind", 0,
                       b"\x01\x01\x00\x00\xea" + b"".join(name_record("SRC0%d" % n) for n in range(1, 9)) +
                       name_record("DST01"))
    panel.press(10)  # DST01
    panel.press(1)   # SRC02 on it
    panel.wait_lamps("SRC02 preset", {19: LIT})
    panel.press(19)
    wait_status(panel, program, "DST01", "SRC02")
    panel.press(11)  # DST02
    panel.press(2)   # SRC03 on it
    panel.press(19)
    wait_status(panel, program, "DST02", "SRC03")
    panel.wait_lamps("nothing left to take", {19: 0})

    panel.press(21)
    panel.wait_lamps("locked", {21: LOCK, 10: 0, 19: 0})
    panel.press(10)
    panel.press(21)
    panel.wait_lamps("unlocked", {21: LIT, 10: LIT})

    panel.press(18)  # XY operation on DST01, whose current source shows
    panel.wait_lamps("XY operation on DST01", {8: ACTIVE, 1: ACTIVE})
    code, output = lxroute(program, "TAKE", "SRC04", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    panel.wait_lamps("SRC04 to DST01 by another client", {3: ACTIVE, 1: LIT})


def wait_text(panel, what, field, text):
    """Until the text display shows `text` at the 8-character field `field` (0 to 3)."""
    panel.wait_for(what, lambda: panel.text is not None and panel.text[8 * field:8 * field + 8] == text.ljust(8))


def walk_4709(panel, program):
    """The demo's 4749 in its 4709 behaviour (panel 4753): source buttons, names spelled by the
    category key and its digit suffixes on either side, a route of another client, the DEMO salvo
    chosen on the page keys, and the menu's pages."""
    panel.wait_lamps("start-up: the source mode, CAM offered, nothing to take", {0: LIT | 2, 3: 0, 11: 0, 12: ACTIVE | 2})
    wait_text(panel, "DST01 the XY destination", 2, "DST01")
    panel.press(9)
    panel.wait_lamps("SRC02 preset", {11: LIT})
    panel.press(11)
    wait_status(panel, program, "DST01", "SRC02")
    panel.wait_lamps("the take done", {9: ACTIVE, 11: 0})

    panel.press(0)  # CAM, then its device "3"
    panel.wait_lamps("CAM chosen: the suffixes that lead to a device lit", {3: LIT | 2, 11: 0})
    wait_text(panel, "the category being spelled", 1, "CAM_____")
    panel.press(3)
    wait_text(panel, "CAM 3 is SRC03, preset", 1, "SRC03")
    panel.wait_lamps("something to take", {11: LIT})
    panel.press(11)
    wait_status(panel, program, "DST01", "SRC03")
    panel.wait_lamps("the take done, the name forgotten", {9: LIT, 3: 0, 11: 0})

    code, output = lxroute(program, "TAKE", "SRC02", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    panel.wait_lamps("SRC02 to DST01 by another client", {9: ACTIVE})
    wait_text(panel, "the status shows SRC02", 0, "SRC02")

    panel.press(12)  # the destination side: MON, then its device "2"
    panel.wait_lamps("the destination mode, MON offered", {12: ACTIVE | 1, 0: LIT | 1})
    panel.press(0)
    panel.press(2)
    wait_text(panel, "MON 2 is DST02, the XY destination", 2, "DST02")
    panel.press(12)
    panel.wait_lamps("back in the source mode", {12: ACTIVE | 2, 0: LIT | 2})
    panel.press(9)
    panel.wait_lamps("SRC02 preset on DST02", {11: LIT})
    panel.press(11)
    wait_status(panel, program, "DST02", "SRC02")
    panel.wait_payload("the lamps: CAM offered, SRC02 current, the side key on the source side, MENU", "lamps",
                       bytes([1, 0, 28, LIT | 2] + [0] * 8 + [ACTIVE, LIT, 0, ACTIVE | 2, 0, 0, LIT, LIT, LIT,
                                                              LIT | 2, LIT] + [0] * 8))
    panel.wait_payload("the text display: SRC02 on DST02 on all levels, nothing preset", "text",
                       b"\x01\x01\x04\x00\x20" + bytes(8) + b"SRC02   " + b" " * 8 + b"DST02   AllLevel")

    # The salvo list: page down chooses its one salvo, DEMO (SRC01 to DST01), TAKE runs it.
    panel.press(15)
    panel.wait_lamps("salvo selection: nothing chosen, nothing to take", {15: ACTIVE, 11: 0, 14: LIT | 2, 13: 0})
    panel.press(14)
    panel.wait_for("the DEMO salvo chosen", lambda: panel.text is not None and panel.text.startswith("SALVO   DEMO"))
    panel.wait_lamps("the salvo can be taken", {11: LIT, 13: LIT | 2})
    panel.press(11)
    wait_status(panel, program, "DST01", "SRC01")
    panel.press(10)
    panel.wait_lamps("CLEAR: back in the source mode", {0: LIT | 2, 15: LIT})

    # The menu's pages in turn on the text display, each on a press of MENU, until it leaves.
    panel.press(18)
    panel.wait_for("the menu's panel ID page",
                   lambda: panel.text is not None and panel.text.startswith("Panel ID" + str(panel.panel_id).rjust(8, "_")))
    panel.wait_lamps("the ID's digit keys lit (the demo's file turns USER_PROGRAM on)",
                     {0: LIT | 2, 8: LIT | 2, 10: LIT | 2, 9: 0, 11: 0, 18: ACTIVE | 2})
    panel.press(18)
    panel.wait_for("the panel name page", lambda: panel.text.startswith("Pnl Name"))
    panel.press(18)
    panel.wait_for("the user ID page", lambda: panel.text.startswith("Usr ID"))
    for _ in range(8):  # the user name and the versions (the panel's own once it has sent them)
        if panel.text.startswith("Illum Lo"):
            break
        shown = panel.text
        panel.press(18)
        panel.wait_for("the menu's next page", lambda: panel.text != shown)
    panel.wait_for("the lamp levels page", lambda: panel.text.startswith("Illum Lo"))
    panel.press(18)
    panel.wait_lamps("the menu left: the source mode again, SRC02 on DST02", {0: LIT | 2, 9: ACTIVE, 18: LIT | 2})
    wait_text(panel, "DST02 back on the display", 2, "DST02")


def walk_server(server, program, port):
    server.wait_lamps("start-up: DST01 the XY destination, nothing to take", {8: ACTIVE, 26: 0, 25: 0})
    reply_port = server.sock.getsockname()[1]
    a, b = (Panel(port, panel_id, 27, (address, reply_port))
            for panel_id, address in ((4751, "127.0.0.2"), (4752, "127.0.0.3")))
    for client in (a, b):
        start(client, 24)
        client.wait_lamps("client %d: its groups' takes dark" % client.panel_id, {1: 0, 10: 0, 19: 0})
    b.wait_for("client 4752's name line: its groups' destinations",
               lambda: b.text == "".join(name.center(8) for name in ("DST05", "DST06", "DST07")))

    a.press(0)  # group 0 (DST02): SRC05 preset, then taken
    a.wait_lamps("client 4751: SRC05 preset on its first group", {0: PRESET, 1: LIT, 10: 0})
    a.press(1)
    wait_status(a, program, "DST02", "SRC05")
    a.wait_lamps("client 4751: the take done", {0: ACTIVE, 1: 0})
    a.wait_payload("client 4751's lamps: SRC05 current on its first group, the locks of free destinations low",
                   "lamps", bytes([1, 0, 27] + [ACTIVE, 0, LIT] + [0] * 6 + ([LIT, 0, LIT] + [0] * 6) * 2))
    b.press(9)  # group 1 (DST06): SRC06
    b.press(10)
    wait_status(b, program, "DST06", "SRC06")

    server.press(2)   # SRC03 preset on the server's XY destination
    server.wait_lamps("the server: SRC03 preset, TAKE ALL lit", {2: PRESET, 25: LIT})
    server.press(25)  # to every client group
    for destination in ("DST02", "DST04", "DST05", "DST07"):
        wait_status(server, program, destination, "SRC03")
    a.wait_lamps("client 4751: SRC03 is its groups' source now", {0: LIT, 1: 0})

    server.press(24)  # ASSIGN on the destination side: the next client group gets DST01
    server.wait_lamps("assigning: ASSIGN high, the server's own sources dark", {24: ACTIVE, 0: 0})
    a.wait_lamps("assigning: only the clients' source buttons lit", {0: LIT, 18: LIT, 2: 0, 19: 0})
    a.press(18)
    a.wait_for("client 4751's third group stands for DST01 now",
               lambda: a.text == "".join(name.center(8) for name in ("DST02", "DST03", "DST01")))
    a.press(18)  # SRC07 to the group's new destination
    a.press(19)
    wait_status(a, program, "DST01", "SRC07")
    walk_set_ups(server, a, b)


def names_line(*names):
    return "".join(name.center(8) for name in names)


def open_set_ups(server, choice, lamps):
    """MENU, MANAGE CONFIGS, then the Set-Up page of `choice` (0 recall, 1 save) with `lamps`."""
    server.press(27)
    server.wait_lamps("the server's menu: MANAGE CONFIGS offered", {3: 0x16})
    server.press(3)
    server.wait_lamps("the Set-Ups page: recall and save", {0: 0x18, 1: 0x11})
    server.press(choice)
    server.wait_lamps("the Set-Ups to %s" % ("recall", "save")[choice], lamps)


def recall(server, set_up, panels):
    """Recalls `set_up` on its page and waits until each of `panels` was restarted."""
    before = [panel.restarts for panel in panels]
    server.press(set_up)
    for panel, count in zip(panels, before):
        panel.wait_for("panel %d restarted" % panel.panel_id, lambda: panel.restarts > count, 60)


def walk_set_ups(server, a, b):
    """The clients' Set-Ups saved through the server's menu and recalled: every panel restarts and
    shows the recalled Set-Up's files, not what it showed before nor its configuration's groups."""
    open_set_ups(server, 1, {0: 0x21, 3: 0x11})  # DAY (0) in use, EVENING (3) named
    server.press(3)
    server.wait_lamps("EVENING's save to be confirmed", {3: 0x25})
    server.press(3)
    server.wait_lamps("EVENING saved and in use", {3: 0x21, 0: 0x11})
    server.press(20)  # out of the menu
    server.wait_lamps("the menu left", {8: ACTIVE})

    server.press(24)  # ASSIGN, kept in EVENING only: client 4752's first group gets DST01
    server.wait_lamps("assigning: ASSIGN high, the server's own sources dark", {24: ACTIVE, 0: 0})
    b.wait_lamps("assigning on client 4752: only its source buttons lit", {0: LIT, 1: 0, 2: 0})
    b.press(0)
    b.wait_for("client 4752's first group stands for DST01", lambda: b.text == names_line("DST01", "DST06", "DST07"))

    open_set_ups(server, 0, {0: 0x18, 3: 0x28})
    recall(server, 0, (server, a, b))  # DAY: every panel restarts on its files
    b.wait_payload("DAY recalled: client 4752's name line back on its configuration's groups", "text",
                   b"\x01\x01\x04\x00\x18" + bytes(6) + names_line("DST05", "DST06", "DST07").encode(), 60)
    a.wait_for("DAY recalled: client 4751 keeps the assignment DAY was given",
               lambda: a.text == names_line("DST02", "DST03", "DST01"), 60)
    server.wait_lamps("the restarted server", {8: ACTIVE}, 60)

    open_set_ups(server, 0, {0: 0x28, 3: 0x18})
    recall(server, 3, (server, a, b))  # EVENING again
    b.wait_for("EVENING recalled: client 4752's assignment read back",
               lambda: b.text == names_line("DST01", "DST06", "DST07"), 60)
    a.wait_for("EVENING recalled: client 4751 as saved", lambda: a.text == names_line("DST02", "DST03", "DST01"), 60)


def main():
    port, panel_id, type_byte, lamps = (int(a) for a in sys.argv[1:5])
    program = sys.argv[5]
    panel = Panel(port, panel_id, lamps)
    start(panel, type_byte)
    if panel_id in (4749, 4753):
        # The panel server takes a 4749's presses only 10 s after its start (it would release its
        # clients meanwhile); a press before then is dropped.
        panel.settle(10.5)
    if panel_id == 4749:
        walk_4749(panel, program)
    elif panel_id == 4750:
        walk_server(panel, program, port)
    elif panel_id == 4753:
        walk_4709(panel, program)
    else:
        walk_4754(panel, program)
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
