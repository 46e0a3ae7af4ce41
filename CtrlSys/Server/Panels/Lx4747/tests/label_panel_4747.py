#!/usr/bin/env python3
"""The demo's 4747 on UDP against the panel server of the running demo controller, on the graphic
panels' scripted panel (Lx4749/tests/graphic_panel.py).

Usage: label_panel_4747.py SERVER-PORT PANEL-ID TYPE-BYTE LAMPS LXROUTE

An XY take read back with `lxroute STATUS`, a route of another client shown on the lamps, a pick
and take from the CAM list (its back button is button 0, its take 28), the panel lock and the DEMO
salvo. Prints PASS and exits 0 when every step saw its lamps and routes.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Lx4749", "tests"))
from graphic_panel import ACTIVE, LIT, LOCK, Panel, fail, lxroute, start, wait_status  # noqa: E402


def walk_4747(panel, program):
    panel.wait_lamps("start-up: DST01 is the XY destination, nothing to take", {8: ACTIVE, 9: LIT, 19: LIT})
    panel.press(1)
    panel.wait_lamps("SRC02 preset", {1: ACTIVE, 19: ACTIVE})
    panel.press(19)
    wait_status(panel, program, "DST01", "SRC02")
    panel.wait_lamps("the take done", {1: ACTIVE, 19: LIT})

    code, output = lxroute(program, "TAKE", "SRC03", "DST01")
    if code != 0:
        fail("lxroute TAKE: " + output)
    panel.wait_lamps("SRC03 to DST01 by another client", {2: ACTIVE, 1: LIT})

    panel.press(24)  # the CAM list: every configured button is a list position
    panel.wait_lamps("the CAM list", {0: LIT, 28: LIT})
    panel.press(5)   # position 4: SRC05
    panel.press(28)  # the list's take
    wait_status(panel, program, "DST01", "SRC05")
    panel.press(0)   # back from list page 0
    panel.wait_lamps("back in XY operation", {4: ACTIVE, 8: ACTIVE, 24: LIT})

    panel.press(21)
    panel.wait_lamps("locked", {21: LOCK, 0: 0, 8: 0, 19: 0})
    panel.press(0)
    panel.press(21)
    panel.wait_lamps("unlocked", {21: LIT, 4: ACTIVE})

    panel.press(20)  # the DEMO salvo (SRC01 to DST01): armed, then run by TAKE
    panel.wait_lamps("the salvo armed", {20: ACTIVE, 19: ACTIVE})
    panel.press(19)
    wait_status(panel, program, "DST01", "SRC01")


def main():
    port, panel_id, type_byte, lamps = (int(a) for a in sys.argv[1:5])
    panel = Panel(port, panel_id, lamps)
    start(panel, type_byte)
    walk_4747(panel, sys.argv[5])
    print("PASS", flush=True)


if __name__ == "__main__":
    main()
