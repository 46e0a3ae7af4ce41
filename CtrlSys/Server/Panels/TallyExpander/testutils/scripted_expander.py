#!/usr/bin/env python3
"""A scripted tally expander: the device end of TCP port 5050, for tests.

Usage: scripted_expander.py <journal> <port, 0 for any> <state file>

Prints the port it listens on (127.0.0.1), then serves one connection at a time. Every frame it
receives is journalled as "frame <connection> <name> <data>", connections as "connect <n>" and
"closed <n>". The state file (JSON, re-read for every frame, replaced whole by the test) says how
it answers:
  inputs   32 characters, the input states it reports to "RGS" and "SGTX" (all "0" by default)
  mode     "answer" (default), "silent" (no replies), "split" (each reply in two pieces, a moment
           apart), "junk" (bytes that are no frame before each reply), "close" (closes the
           connection on the next poll)
  grs      64 characters: one "GRS" frame sent in the same write as the next reply, then dropped
"""
import json
import os
import socket
import sys
import time


def frame(name, data):
    return b"\x01\x00\x00," + name.encode() + b",VFS,1.0\x02" + data.encode() + b"\x0300\x04"


def read_state(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def drop_grs(path, state):
    state.pop("grs", None)
    temporary = path + ".script"
    with open(temporary, "w") as f:
        json.dump(state, f)
    os.replace(temporary, path)


class Journal:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1)

    def line(self, text):
        self.file.write(text + "\n")
        self.file.flush()


def frames_in(buffer):
    """Splits complete frames off the buffer: (frames, rest)."""
    frames = []
    while True:
        start = buffer.find(b"\x01")
        end = buffer.find(b"\x04", start + 1) if start >= 0 else -1
        if start < 0 or end < 0:
            return frames, buffer[start:] if start >= 0 else b""
        frames.append(buffer[start:end + 1])
        buffer = buffer[end + 1:]


def name_and_data(raw):
    body = raw[4:]
    name = body.split(b",", 1)[0].decode(errors="replace")
    data = b""
    if b"\x02" in raw:
        data = raw.split(b"\x02", 1)[1].split(b"\x03", 1)[0]
    return name, data.decode(errors="replace")


def answer(connection, state_path, name):
    """Sends the reply to a received command; False when the connection is to end."""
    state = read_state(state_path)
    mode = state.get("mode", "answer")
    if mode == "close" and name == "RGS":
        return False
    if mode == "silent" or name not in ("RGS", "SGTX"):
        return True
    reply = frame(name, state.get("inputs", "0" * 32))
    if "grs" in state:
        reply += frame("GRS", state["grs"])
        drop_grs(state_path, state)
    if mode == "junk":
        reply = b"\x7fxx" + reply
    if mode == "split":
        half = len(reply) // 2
        connection.sendall(reply[:half])
        time.sleep(0.05)
        reply = reply[half:]
    connection.sendall(reply)
    return True


def serve(connection, number, journal, state_path):
    buffer = b""
    while True:
        try:
            chunk = connection.recv(4096)
        except OSError:
            return
        if not chunk:
            return
        frames, buffer = frames_in(buffer + chunk)
        for raw in frames:
            name, data = name_and_data(raw)
            journal.line("frame %d %s %s" % (number, name, data))
            try:
                if not answer(connection, state_path, name):
                    return
            except OSError:  # the panel closed the connection: wait for its next one
                return


def main():
    journal = Journal(sys.argv[1])
    port = int(sys.argv[2])
    state_path = sys.argv[3]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(4)
    print(listener.getsockname()[1], flush=True)
    number = 0
    while True:
        connection, _ = listener.accept()
        number += 1
        journal.line("connect %d" % number)
        try:
            serve(connection, number, journal, state_path)
        finally:
            connection.close()
            journal.line("closed %d" % number)


if __name__ == "__main__":
    main()
