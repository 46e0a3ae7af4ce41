#!/usr/bin/env python3
"""A desk panel with LCD button labels on UDP (4740, 4741), driven line by line on stdin.

  announce <panel id> <type byte>   the start-up message (305)
  press <button index>              a button press (304)
  wait <text>                       the panel messages (289) until, after one of them, the
                                    panel's labels or its display contain <text>, within 20 s

The panel keeps what it was sent: the lamp bytes (289: 1, 0, count, lamps), the label cells
(289: 1, 1, part, length, then per cell of the part a marker byte and 24 characters; or 1, 1, 0,
length, then every cell with two marker bytes and 24 characters) and the text display (289: 1,
1, 2, length, a quarter of it in zero bytes, the characters). Each command answers one
line on stdout: "ok", or for wait "ok <labels and display>|<lamps>" (blanks collapsed) (lamps as hex bytes) or
"timeout <labels and display>|<lamps>". Polls (288) are acknowledged all along, also between
commands, as a panel does: the server drops a panel that leaves them unanswered.
"""
import os
import select
import socket
import struct
import sys
import time

CELLS_PER_PART = 15
CELL_BYTES = 25
WHOLE_CELL_BYTES = 26
DISPLAY_PART = 2

server_port = int(sys.argv[1])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
sequence = 0
lamps = b""
labels = {}
display_text = ""


def send(code, payload):
    global sequence
    sequence = (sequence + 1) & 0xFFFF
    sock.sendto(struct.pack(">HHI", sequence, code, len(payload)) + payload, ("127.0.0.1", server_port))


def apply(payload):
    """Keeps what a 289 message shows; False for a form this panel does not draw."""
    global lamps, display_text
    if len(payload) >= 3 and payload[:2] == b"\x01\x00":
        lamps = payload[3:3 + payload[2]]
        return True
    if len(payload) < 5 or payload[:2] != b"\x01\x01":
        return False
    part = payload[2]
    length = struct.unpack(">H", payload[3:5])[0]
    if part == DISPLAY_PART:
        start = 5 + length // 4
        display_text = payload[start:start + length].decode("latin-1")
        return True
    body = payload[5:]
    if length % WHOLE_CELL_BYTES == 0:
        # All cells at once, two marker bytes before each cell's 24 characters.
        for cell in range(length // WHOLE_CELL_BYTES):
            chunk = body[cell * WHOLE_CELL_BYTES:(cell + 1) * WHOLE_CELL_BYTES]
            labels[cell] = chunk[2:].decode("latin-1")
        return True
    for cell in range(CELLS_PER_PART):
        chunk = body[cell * CELL_BYTES:(cell + 1) * CELL_BYTES]
        if len(chunk) == CELL_BYTES:
            labels[part * CELLS_PER_PART + cell] = chunk[1:].decode("latin-1")
    return True


def shown():
    """Labels and display with their runs of blanks made one (so that an answer fits a line of
    the test's reader), then the lamps."""
    cells = " ".join(labels[index] for index in sorted(labels))
    text = " ".join((cells + " " + display_text).replace("|", "/").split())
    return "%s|%s" % (text, lamps.hex())


def receive():
    """One datagram from the server: its code and data; a poll is acknowledged at once."""
    data, _ = sock.recvfrom(2048)
    if len(data) < 8:
        return None, data
    seq, code = struct.unpack(">HH", data[:4])
    if code == 288:
        sock.sendto(struct.pack(">HHI", seq, 260, 0), ("127.0.0.1", server_port))
    elif code == 289:
        apply(data[8:])
    return code, data


def wait(wanted):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        code, _ = receive()
        if code == 289 and wanted in shown().split("|")[0]:
            return "ok " + shown()
    return "timeout " + shown()


def commands():
    """The lines of stdin as they come, the server's messages taken meanwhile. Read from the
    descriptor itself: a buffered reader could hold a line that select no longer reports."""
    pending = b""
    while True:
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            yield line.decode() + "\n"
        ready, _, _ = select.select([sock, sys.stdin.fileno()], [], [])
        if sock in ready:
            receive()
        if sys.stdin.fileno() in ready:
            chunk = os.read(sys.stdin.fileno(), 4096)
            if not chunk:
                if pending:
                    yield pending.decode()
                return
            pending += chunk


for line in commands():
    words = line.rstrip("\n").split(" ", 1)
    if words[0] == "announce":
        panel_id, type_code = (int(w) for w in words[1].split())
        send(305, struct.pack(">I", panel_id) + bytes([type_code]))
        answer = "ok"
    elif words[0] == "press":
        send(304, bytes([int(words[1])]))
        answer = "ok"
    elif words[0] == "wait":
        answer = wait(words[1] if len(words) > 1 else "")
    else:
        answer = "unknown " + words[0]
    print(answer, flush=True)
