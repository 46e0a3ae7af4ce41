#!/usr/bin/env python3
"""A hybrid frame's control card for the tests: an LXEP server that answers the requests the
hybrid service sends (level dimensions, port present, crosspoints, takes) from a crosspoint
table of its own. Writes its TCP port to --port-file once it listens.

--first-reply shapes the answer to the first request of each connection:
  late      the reply comes 1.5 s late, just before the reply to the next request
  garbage   bytes that cannot start a reply come before it
  oversize  a header whose length word says 8193 comes instead (no body)
  close     the connection is closed instead
--take-log appends each take request's entries to a file, one JSON list of
  [level, user, source, destination] per line; --take-status I=S answers status S for entry I
  of every take; --take-error S answers every take with an error reply of status S.
--xpt L:D=S[:T] reports source S (status T) for destination D of level L; --xpt-log appends
  "level first count" for each crosspoint request; --xpt-error S answers them with error S.
--change L=T:D:S is a change (status T, destination D, source S) of level L, reported once.
--close-on-keepalive closes each connection at its first keep-alive (port present) request: a
  session that is read whole, then lost.
"""
import json
import argparse
import socket
import struct
import sys

LEVELS = [(1, 6, 1, 576, 1, 1, 1152, 1), (2, 1, 1, 9216, 1, 1, 18432, 1)]


def reply(request_seq, code, words, seq=[1]):
    body = struct.pack(">%dI" % len(words), *words)
    seq[0] += 1
    return struct.pack(">5I", 12, seq[0], 20 + len(body), code, request_seq) + body


class Frame:
    def __init__(self, args):
        self.video = {}  # destination -> source
        self.take_log = args.take_log
        self.take_status = dict(tuple(int(v) for v in item.split("=")) for item in args.take_status)
        self.take_error = args.take_error
        self.xpt_log = args.xpt_log
        self.xpt_error = args.xpt_error
        self.changes = {}  # level -> [(status, dest, src)], answered once
        for item in args.change:  # "level=status:dest:src"
            level, value = item.split("=")
            self.changes.setdefault(int(level), []).append(tuple(int(v) for v in value.split(":")))
        self.xpt_status = {}
        for item in args.xpt:  # "level:dest=src[:status]"
            where, value = item.split("=")
            level, dest = (int(v) for v in where.split(":"))
            parts = [int(v) for v in value.split(":")]
            if level == 1:
                self.video[dest] = parts[0]
            self.xpt_status[(level, dest)] = (parts[1] if len(parts) > 1 else 0, parts[0])

    def answer(self, code, seq, words):
        if code == 0x59:
            flat = [w for level in LEVELS for w in level]
            return reply(seq, 0x80000059, [len(LEVELS)] + flat)
        if code == 0x5E and len(words) >= 3:
            level, first, count = words[:3]
            if self.xpt_log:
                with open(self.xpt_log, "a") as f:
                    f.write("%d %d %d\n" % (level, first, count))
            if self.xpt_error is not None:
                return reply(seq, 0x80000000, [self.xpt_error])
            out = [level, first, count]
            for dest in range(first, first + count):
                default = (0, self.video.get(dest, 0xFFFF)) if level == 1 else (0, 0xFFFF)
                out += list(self.xpt_status.get((level, dest), default))
            return reply(seq, 0x8000005E, out)
        if code == 0x50 and words:
            n = words[0]
            entries = [words[1 + 4 * k: 5 + 4 * k] for k in range(n)]
            if self.take_log:
                with open(self.take_log, "a") as f:
                    f.write(json.dumps(entries) + "\n")
            if self.take_error is not None:
                return reply(seq, 0x80000000, [self.take_error])
            results = []
            for k, (level, _user, src, dest) in enumerate(entries):
                status = self.take_status.get(k, 0)
                if level == 1 and status == 0:
                    self.video[dest] = src
                results.append(status)
            return reply(seq, 0x80000050, [n] + results)
        if code == 0x53 and len(words) >= 2:
            fmt, level = words[:2]
            changes = self.changes.pop(level, [])
            out = [fmt, level, len(changes), 0]
            for status, dest, src in changes:
                out += [status, dest, src] + ([0, 0] if fmt == 2 else [])
            return reply(seq, 0x80000053, out)
        if code == 0x5000:
            # format, device, frame, card, spare, control-card state (0: this card active), more
            return reply(seq, 0x80005000, [1, 2, 3, 4, 0, 0, 7, 8, 9, 10])
        if code == 0x93:
            return reply(seq, 0x80000001, [])
        if code == 0x4000:  # port present: the status word
            return reply(seq, 0x80004000, [0])
        return reply(seq, 0x80000000, [10])


def read_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def serve(conn, frame, first_reply, close_on_keepalive=False):
    held = None
    count = 0
    while True:
        header = read_exact(conn, 16)
        if header is None:
            return
        _src, seq, length, code = struct.unpack(">4I", header)
        body = read_exact(conn, length - 16) if length > 16 else b""
        if body is None:
            return
        words = list(struct.unpack(">%dI" % (len(body) // 4), body[: len(body) // 4 * 4]))
        if close_on_keepalive and code == 0x4000:
            return
        answer = frame.answer(code, seq, words)
        count += 1
        if count == 1 and first_reply == "late":
            held = answer
            continue
        if count == 1 and first_reply == "garbage":
            answer = b"\x01\x00\x00\x05\x00\x00\xff\x00\x00\x00\x0b" + answer
        if count == 1 and first_reply == "oversize":
            answer = struct.pack(">5I", 12, 1, 8193, code | 0x80000000, seq)
        if count == 1 and first_reply == "close":
            return
        if held is not None:
            conn.sendall(held)
            held = None
        conn.sendall(answer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--first-reply", default="")
    parser.add_argument("--take-log", default="")
    parser.add_argument("--take-status", action="append", default=[])
    parser.add_argument("--take-error", type=int, default=None)
    parser.add_argument("--xpt", action="append", default=[])
    parser.add_argument("--xpt-log", default="")
    parser.add_argument("--xpt-error", type=int, default=None)
    parser.add_argument("--change", action="append", default=[])
    parser.add_argument("--close-on-keepalive", action="store_true")
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    with open(args.port_file + ".tmp", "w") as f:
        f.write("%d\n" % server.getsockname()[1])
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    frame = Frame(args)
    while True:
        conn, _ = server.accept()
        try:
            serve(conn, frame, args.first_reply, args.close_on_keepalive)
        except (ConnectionError, OSError):
            pass
        finally:
            conn.close()


if __name__ == "__main__":
    sys.exit(main())
