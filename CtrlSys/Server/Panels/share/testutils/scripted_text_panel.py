#!/usr/bin/env python3
"""A text-display desk panel on UDP, driven line by line on stdin.

  announce <panel id> <type byte>   the start-up message (305)
  press <button index>              a button press (304)
  wait <text>                       the display messages (289) until one whose 16, 24 or 32
                                    characters contain <text>, within 20 s

Each command answers one line on stdout: "ok", or for wait "ok <text>|<lamps>" (lamps as hex
bytes) or "timeout <last text>|<lamps>". Polls (288) are acknowledged all along, also between
commands, as a panel does: the server drops a panel that leaves them unanswered.
"""
import os
import select
import socket
import struct
import sys
import time

server_port = int(sys.argv[1])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
sequence = 0
last = ("", "")


def send(code, payload):
    global sequence
    sequence = (sequence + 1) & 0xFFFF
    sock.sendto(struct.pack(">HHI", sequence, code, len(payload)) + payload, ("127.0.0.1", server_port))


def display(payload):
    """The text and lamps of a display message, or None for another form."""
    if len(payload) < 5 or payload[:3] != b"\x02\x01\x01":
        return None
    length = struct.unpack(">H", payload[3:5])[0]
    attributes = length // 4
    text_start = 5 + attributes
    text = payload[text_start:text_start + length].decode("latin-1")
    lamps_start = text_start + length + 2
    return text, payload[lamps_start:].hex()


def receive():
    """One datagram from the server: its code and data; a poll is acknowledged at once."""
    data, _ = sock.recvfrom(2048)
    if len(data) < 8:
        return None, data
    seq, code = struct.unpack(">HH", data[:4])
    if code == 288:
        sock.sendto(struct.pack(">HHI", seq, 260, 0), ("127.0.0.1", server_port))
    return code, data


def wait(wanted):
    global last
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        ready, _, _ = select.select([sock], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        code, data = receive()
        if code != 289:
            continue
        shown = display(data[8:])
        if shown is None:
            continue
        last = shown
        if wanted in shown[0]:
            return "ok %s|%s" % shown
    return "timeout %s|%s" % last


def commands():
    """The lines of stdin as they come, the server's polls answered meanwhile. Read from the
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
