#!/usr/bin/env python3
"""The demo's 4747 or 4748, or its 4746 stacked under its 4742 master, on UDP against the panel
server of the running demo controller, on the graphic panels' scripted panel
(Lx4749/tests/graphic_panel.py).

Usage: label_panel.py SERVER-PORT PANEL-ID TYPE-BYTE LAMPS LXROUTE

SRC02's name in the model's label groups, an XY take read back with `lxroute STATUS`, a route of
another client shown on the lamps, the panel lock, a multi-destination take and the DEMO salvo;
the 4747 also picks and takes from the CAM list (its back button is button 0, its take 28) and
opens and closes its information page; both open their set-up menu, read its keys and leave
it, and assign a level (LEVEL ASSIGN at 26 on the 4747, 24 on the 4748), whose take feeds DST01's
second level from SRC06's first. Prints PASS and exits 0 when every step saw its lamps and routes.

Named the 4742 (panel 4742, 36 lamps), the script plays the master and its 4746 expansion (panel
4746, 46 lamps): the master draws the expansion at the expansion's own address on the port the
master's panel answers from, so the expansion binds that port on 127.0.0.2. Every step is pressed
on the expansion and read on its labels and lamps (and the master's where the master shows it): a
preset and take, another client's route, the panel lock, a level assignment, the DEMO salvo, the
information page and the set-up menu, which takes the master's keys and leaves the expansion dark
and blank until the master's EXIT.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Lx4749", "tests"))
from graphic_panel import (ACTIVE, DISPLAYS, LABEL_GROUPS, LIT, LOCK, PRESET, Panel, fail, lxroute,  # noqa: E402
                           name_record, start, wait_status)

LEVEL_ASSIGN = {32: 26, 27: 24}
WAIT = 60.0  # seconds a step may take on a loaded machine


def take_and_follow(panel, program):
    """SRC02 taken on DST01 (TAKE at 19), then SRC03 routed there by another client."""
    panel.wait_lamps("start-up: DST01 is the XY destination, nothing to take", {8: ACTIVE, 9: LIT, 19: 0})
    panel.wait_label("SRC02's name on its button, in the model's label groups", 1, name_record("SRC02"))
    panel.press(1)
    panel.wait_lamps("SRC02 preset", {1: PRESET, 19: LIT})
    panel.press(19)
    wait_status(panel, program, "DST01", "SRC02")
    panel.wait_lamps("the take done", {1: ACTIVE, 19: 0})
    code, output = lxroute(program, "TAKE", "SRC03", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    panel.wait_lamps("SRC03 to DST01 by another client", {2: ACTIVE, 1: LIT})


def lock_and_unlock(panel, after):
    """The panel lock at 21: everything else dark and inert until it is pressed again."""
    panel.press(21)
    panel.wait_lamps("locked", {21: LOCK, 0: 0, 8: 0, 19: 0})
    panel.press(0)
    panel.press(21)
    panel.wait_lamps("unlocked", {21: LIT, **after})


def take_in_md(panel, program, source_button, source):
    """XY/MD mode at 18 into multi-destination operation, DST01's entry (the selection at 10)
    takes a source, and the mode key back to XY on DST01, which shows the take."""
    panel.press(18)
    panel.wait_lamps("multi-destination operation", {18: LIT | 1, 10: LIT, 19: 0})
    if panel.count == 27:  # the 4748's display shows the one selected entry: none yet
        panel.wait_for("the text display blank", lambda: panel.text == " " * 24)
    panel.press(10)
    if panel.count == 27:
        panel.wait_for("the text display shows DST01's entry",
                       lambda: panel.text is not None and panel.text[16:24] == "DST01   ")
    panel.press(source_button)
    panel.wait_lamps("a source preset on DST01's entry", {19: LIT})
    panel.press(19)
    wait_status(panel, program, "DST01", source)
    panel.wait_lamps("nothing left to take", {19: 0})
    panel.press(18)
    panel.wait_lamps("back in XY operation on DST01", {18: LIT | 2, 8: ACTIVE, source_button: ACTIVE})


def setup_menu(panel, after):
    """The set-up menu at 22: its main page's keys on their labels and lamps, the rest dark, the
    software versions and back, and EXIT (the demo's key of no function at 16) out again."""
    panel.press(22)
    panel.wait_lamps("the set-up menu", {0: 0x12, 3: 0x12, 16: 0x12, 4: 0, 19: 0, 22: 0})
    panel.wait_label("EXIT on key 16", 16, name_record("EXIT"))
    panel.wait_label("USER on key 1", 1, name_record("USER"))
    panel.press(0)
    panel.wait_label("the boot version", 0, b"\x00\x00\x03" + b"  BOOT  " + b"SV" + b"0" * 4 + b"-" + b" " * 1 + b"0" * 6 + b"  ")
    panel.press(16)
    panel.wait_label("back on the main page", 0, b"\x00\x00\x02" + b"SOFTWARE" + b" " * 8 + b"VERSIONS")
    panel.press(16)
    panel.wait_lamps("the menu left", {22: LIT, **after})
    panel.wait_label("SRC02's name again", 1, name_record("SRC02"))


def run_salvo(panel, program):
    """The DEMO salvo (SRC01 to DST01) at 20: armed, then run by TAKE."""
    panel.press(20)
    panel.wait_lamps("the salvo armed", {20: ACTIVE, 19: LIT}, WAIT)
    panel.press(19)
    wait_status(panel, program, "DST01", "SRC01", WAIT)


def assign_level(panel, program):
    """SRC06 preset on DST01, then LEVEL ASSIGN: the first selection (slot 0, VIDEO) as the source
    level, the second (slot 1, AUD1) as the destination level; only the level keys and the
    assignment's own keys lit meanwhile. The take feeds AUD1 from SRC06's VIDEO."""
    assign = LEVEL_ASSIGN[panel.count]
    panel.press(5)
    panel.wait_lamps("SRC06 preset", {5: PRESET, 19: LIT, assign: LIT}, WAIT)
    panel.press(assign)
    panel.wait_lamps("choosing the source level: LEVEL ASSIGN high", {assign: ACTIVE, 10: LIT, 11: LIT, 5: 0, 19: 0}, WAIT)
    panel.press(10)
    panel.press(11)
    panel.wait_lamps("the level assigned, back in XY operation", {5: PRESET, 19: LIT, 8: ACTIVE}, WAIT)
    panel.press(19)
    wait_assigned(panel, program, "SRC06")


def wait_assigned(panel, program, source):
    """Until `lxroute STATUS DST01` shows AUD1 fed from `source`'s VIDEO."""
    deadline = time.monotonic() + WAIT
    pattern = re.compile(r"AUD1\s+VIDEO\s+" + source + r"\b")
    while True:
        code, output = lxroute(program, "STATUS", "DST01")
        if code == 0 and pattern.search(output):
            print("ok: lxroute STATUS DST01 shows AUD1 fed from %s's VIDEO" % source, flush=True)
            return
        if time.monotonic() > deadline:
            fail("lxroute STATUS DST01 after the level assignment: " + output)
        panel.settle(0.5)


def walk_4748(panel, program):
    take_and_follow(panel, program)
    setup_menu(panel, {2: ACTIVE, 8: ACTIVE})
    panel.wait_for("the text display shows SRC03 on DST01",
                   lambda: panel.text is not None and panel.text[0:8] == "SRC03   " and panel.text[16:24] == "DST01   ")
    lock_and_unlock(panel, {2: ACTIVE})
    take_in_md(panel, program, 3, "SRC04")
    assign_level(panel, program)
    run_salvo(panel, program)


def walk_4747(panel, program):
    take_and_follow(panel, program)
    panel.wait_for("the screen shows DST01", lambda: panel.text is not None and "DST01" in panel.text)

    panel.press(24)  # the CAM list: every configured button is a list position
    panel.wait_lamps("the CAM list", {0: LIT | 6, 3: ACTIVE | 2, 28: 0})
    panel.press(5)   # position 4: SRC05
    panel.press(28)  # the list's take
    wait_status(panel, program, "DST01", "SRC05")
    panel.press(0)   # back from list page 0
    panel.wait_lamps("back in XY operation", {4: ACTIVE, 8: ACTIVE, 24: LIT})

    lock_and_unlock(panel, {4: ACTIVE})
    setup_menu(panel, {4: ACTIVE, 8: ACTIVE})

    panel.press(25)  # the information page: only its own keys
    panel.wait_lamps("the information page: INFO high, the lock dark", {25: ACTIVE, 21: 0, 0: 0, 19: 0})
    panel.press(25)
    panel.wait_lamps("the information page closed", {25: LIT, 4: ACTIVE, 8: ACTIVE})
    take_in_md(panel, program, 2, "SRC03")
    assign_level(panel, program)
    # Last: the salvo ends by locking DST01's video level, 500 ms after its takes.
    run_salvo(panel, program)


# The 4742 master: four label groups of 9 and its 4x21 screen as group 4; the 4746 under it: five
# groups of 9, then button 45 alone in group 5 (length 26, 8 zero bytes behind).
LABEL_GROUPS.update({36: (9, 4, 234, 0), 46: (9, 5, 234, 0)})
DISPLAYS[36] = (84, 21, 2)
EXPANSION_LAST_GROUP = 5
EXPANSION_TYPE = 27
YELLOW_LIT = LIT | 6  # the expansion's sources (colour code 5); preset and current both 0x26


class Expansion(Panel):
    """The 4746 stacked under the master: its last label group holds button 45 alone."""

    def keep_labels(self, payload):
        if payload[2] != EXPANSION_LAST_GROUP:
            super().keep_labels(payload)
            return
        if payload[3:5] != b"\x00\x1a" or len(payload) != 5 + 27 + 8 or any(payload[32:]):
            fail("malformed last label group of the expansion: " + payload.hex())
        self.labels[45] = payload[5:32]
        self.received[EXPANSION_LAST_GROUP] = bytes(payload)


def lines(panel, button):
    """A button's three label lines without their padding."""
    record = panel.labels.get(button)
    if record is None:
        return None
    return tuple(record[3 + 8 * n:11 + 8 * n].decode("latin-1").strip() for n in range(3))


def wait_lines(panel, what, button, expected):
    panel.wait_for(what, lambda: lines(panel, button) == expected)


def walk_stacked(master, program, port):
    """The 4746 under its 4742: SRC17 to SRC24 at 0 to 7, TAKE 10, panel lock 11, the DEMO salvo
    12, LEVEL ASSIGN 13, INFO 14, MENU 15 and the level keys of slots 0 to 2 at 16 to 18."""
    master.wait_lamps("the master: DST01 its XY destination, nothing to take", {12: ACTIVE | 1, 8: 0})
    expansion = Expansion(port, 4746, 46, ("127.0.0.2", master.sock.getsockname()[1]))
    start(expansion, EXPANSION_TYPE)
    wait_lines(expansion, "the master drew SRC17 on the expansion's button 0", 0, ("", "SRC17", ""))
    expansion.wait_lamps("the expansion's keys: sources, take dark, lock, salvo and menu lit",
                         {0: YELLOW_LIT, 7: YELLOW_LIT, 10: 0, 11: LIT, 12: LIT, 15: LIT})
    wait_lines(expansion, "the panel lock key's face", 11, ("Panel", "Lock", ""))

    expansion.press(1)  # SRC18 preset on the master's DST01, taken by the expansion's TAKE
    expansion.wait_lamps("SRC18 preset", {1: PRESET, 0: YELLOW_LIT, 10: LIT, 13: LIT})
    master.wait_lamps("the master's TAKE lit too", {8: LIT})
    expansion.press(10)
    wait_status(expansion, program, "DST01", "SRC18")
    expansion.wait_lamps("the take done", {1: ACTIVE | 6, 10: 0})
    code, output = lxroute(program, "TAKE", "SRC19", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    expansion.wait_lamps("SRC19 to DST01 by another client", {2: ACTIVE | 6, 1: YELLOW_LIT})

    expansion.press(11)  # the panel lock: master and expansion dark but for their lock keys
    expansion.wait_lamps("locked", {11: ACTIVE, 0: 0, 2: 0, 10: 0, 15: 0})
    wait_lines(expansion, "the lock key offers the unlock", 11, ("UNLOCK", "", "PANEL"))
    master.wait_lamps("the master locked as well", {8: 0, 12: 0})
    expansion.press(3)  # inert while locked
    expansion.press(11)
    expansion.wait_lamps("unlocked", {11: LIT, 2: ACTIVE | 6, 3: YELLOW_LIT, 10: 0})
    wait_lines(expansion, "the panel lock key's face again", 11, ("Panel", "Lock", ""))

    expansion.press(5)  # SRC22 preset, then VIDEO (slot 0) assigned to AUD1 (slot 1)
    expansion.wait_lamps("SRC22 preset", {5: PRESET, 10: LIT, 13: LIT})
    expansion.press(13)
    expansion.wait_lamps("choosing the source level: the level keys lit, LEVEL ASSIGN high",
                         {13: ACTIVE, 16: LIT, 17: LIT, 18: LIT, 5: 0, 10: 0})
    expansion.wait_for("the level keys show DST01's levels",
                       lambda: [(lines(expansion, b) or ("",) * 3)[2] for b in (16, 17, 18)] == ["VIDEO", "AUD1", "AUD2"])
    expansion.press(16)
    expansion.wait_lamps("choosing the destination level", {13: LIT, 16: LIT, 17: LIT})
    expansion.press(17)
    expansion.wait_lamps("the level assigned, back in XY operation: something to take", {10: LIT, 13: LIT})
    expansion.press(10)
    wait_assigned(expansion, program, "SRC22")

    expansion.press(12)  # the DEMO salvo (SRC01 to DST01) armed, then run by TAKE
    expansion.wait_lamps("the salvo armed", {12: ACTIVE, 10: LIT, 0: 0}, WAIT)
    expansion.press(10)
    wait_status(expansion, program, "DST01", "SRC01", WAIT)
    expansion.wait_lamps("the salvo ran: its report makes INFO lit", {12: LIT, 14: LIT, 0: YELLOW_LIT}, WAIT)
    master.wait_lamps("SRC01 current on the master", {0: ACTIVE | 6})

    expansion.press(14)  # the information page on the master's screen: only INFO lit
    expansion.wait_lamps("the information page", {14: ACTIVE, 0: 0, 10: 0, 12: 0})
    master.wait_for("the salvo's report on the master's screen",
                    lambda: master.text is not None and "salvo" in master.text)
    expansion.press(14)
    expansion.wait_lamps("the information page closed", {14: LIT, 0: YELLOW_LIT, 12: LIT})

    expansion.press(15)  # the set-up menu on the master's keys; the expansion dark and blank
    master.wait_lamps("the master's menu", {0: 0x12, 1: 0x12, 2: 0x12, 3: 0x12, 16: 0x12, 8: 0})
    wait_lines(master, "EXIT on the master's key 16", 16, ("", "EXIT", ""))
    expansion.wait_lamps("the expansion dark during the menu", {b: 0 for b in range(46)})
    wait_lines(expansion, "the expansion blank during the menu", 0, ("", "", ""))
    master.press(16)
    expansion.wait_lamps("the menu left", {15: LIT, 0: YELLOW_LIT, 12: LIT})
    wait_lines(expansion, "SRC17 back on the expansion", 0, ("", "SRC17", ""))


def main():
    port, panel_id, type_byte, lamps = (int(a) for a in sys.argv[1:5])
    panel = Panel(port, panel_id, lamps)
    start(panel, type_byte)
    if panel_id == 4742:
        walk_stacked(panel, sys.argv[5], port)
    else:
        (walk_4747 if panel_id == 4747 else walk_4748)(panel, sys.argv[5])
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
