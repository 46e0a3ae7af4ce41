#!/usr/bin/env python3
"""A Tessel control system on a loopback TCP port, for the plug-in's tests.

Prints its port on the first line of stdout, then serves one connection after another. Every
payload received is appended to the journal file as one line (TABs shown as ','). Crosspoints
are kept by destination name as (source name, level bitmap); takes by name switch every level
in --levels. Behaviours for the faults a real control system shows are chosen by destination:

  --silent NAME    never answers a take or query of NAME
  --chatty NAME    answers a take of NAME with an endless stream of other destinations' status
  --garbage NAME   answers a take of NAME with a frame whose checksum is in lower case
  --long NAME      answers a query of NAME with a 117-byte frame
  --er-qd NAME     answers a take of NAME with "ER 00 QD" first, then refuses it (unknown source)
  --owner NAME     NAME is protected by another session: PR and UP get ER A7
  --forget-session the first query in the RCL form is answered with ER 8D (session unknown)
  --forget-always  every command but RC is answered with ER 8D: the session is never kept
  --no-session     RC is never answered: no session is ever opened
  --reset          BK F reports the changed bit (8000)
  --rcl            frames in the R form
"""
import argparse
import socket
import sys
import time

SOH, EOT = 0x01, 0x04


def checksum(body: bytes) -> bytes:
    return b"%02X" % ((-sum(body)) & 0xFF)


class Link:
    def __init__(self, conn, args, journal):
        self.conn, self.args, self.journal = conn, args, journal
        self.session = b"00"
        self.sequence = 0
        self.buffer = b""

    def frame(self, payload: str, status: str = "0", lower: bool = False) -> bytes:
        if self.args.rcl:
            self.sequence = (self.sequence + 1) % 256
            more = "0000" if status == "0" else "0001"
            body = b"R" + self.session + b"00" + b"%02X" % self.sequence + more.encode() + b"FFFF"
        else:
            body = b"N" + status.encode()
        body += payload.encode()
        cs = checksum(body)
        return bytes([SOH]) + body + (cs.lower() if lower else cs) + bytes([EOT])

    def send(self, payload, **kw):
        self.conn.sendall(self.frame(payload, **kw))

    def frames(self):
        while True:
            start = self.buffer.find(bytes([SOH]))
            end = self.buffer.find(bytes([EOT]), start + 1) if start >= 0 else -1
            if start >= 0 and end >= 0:
                raw, self.buffer = self.buffer[start:end + 1], self.buffer[end + 1:]
                header = 16 if raw[1:2] == b"R" else 3
                body = raw[1:-3]
                if checksum(body) != raw[-3:-1]:
                    continue
                if raw[1:2] == b"R":
                    self.peer_session = raw[2:4]
                yield raw[header:-3].decode("latin-1")
                continue
            data = self.conn.recv(4096)
            if not data:
                return
            self.buffer += data


def serve(conn, args, state, journal):
    link = Link(conn, args, journal)
    forgot = False
    for payload in link.frames():
        with open(args.journal, "a") as j:
            j.write(payload.replace("\t", ",") + "\n")
        fields = payload.split("\t")
        cmd = fields[0]
        if args.forget_always and cmd != "RC":
            link.send("ER\t8D\t" + cmd[:2])
            continue
        if cmd == "RC" and args.no_session:
            continue
        if cmd == "RC":
            link.session = b"4Z"
            link.send("RA\t4Z")
        elif cmd == "BK":
            sub = fields[1] if len(fields) > 1 else ""
            if sub in ("I", "E"):
                link.send("KB\t" + "\t".join(fields[1:]))
            elif sub == "F":
                link.send("KB\tF\t" + ("8000" if args.reset else "0"))
            else:
                link.send("ER\t00\tBK")
        elif cmd == "TD":
            dst, src = (fields[2], fields[3]) if args.rcl else (fields[1], fields[2])
            short = dst.split(":", 1)[-1]
            if short in args.silent:
                continue
            if short in args.chatty:
                while True:
                    link.send("DQ\tOTHER\t0")
            if short in args.garbage:
                link.send("ER\t00\tTD", lower=True)
                continue
            if short in args.er_qd:
                link.send("ER\t00\tQD")
                link.send("ER\t43\tTD")
                continue
            bitmap = int(fields[4], 16) if args.rcl else args.levels
            old_src, old_bits = state.get(dst, (None, 0))
            state[dst] = (src, bitmap | (old_bits if old_src == src else 0))
            state.setdefault("__changed", []).append(dst)
            link.send("ER\t00\tTD")
        elif cmd in ("PR", "UP"):
            dst = fields[1]
            if dst.split(":", 1)[-1] in args.owner:
                link.send("ER\tA7\t" + cmd)
            else:
                state.setdefault("__protect", {})[dst] = cmd == "PR"
                state.setdefault("__changed", []).append(dst)
                link.send("ER\t00\t" + cmd)
        elif cmd == "QD" and len(fields) > 1:
            dst = fields[1]
            if dst.split(":", 1)[-1] in args.silent:
                continue
            if args.rcl and args.forget_session and not forgot:
                forgot = True
                link.send("ER\t8D\tQD")
                continue
            if dst.split(":", 1)[-1] in args.long:
                link.conn.sendall(bytes([SOH]) + b"N0DQ\t" + b"A" * 107 + b"00" + bytes([EOT]))
                continue
            send_status(link, state, dst)
        elif cmd == "QD":
            for dst in dict.fromkeys(state.pop("__changed", [])):
                send_status(link, state, dst, status="1")
            link.send("ER\t00\tQD")
        else:
            link.send("ER\t80\t" + cmd[:2])


def send_status(link, state, dst, status="0"):
    if dst not in state:
        link.send("ER\t00\tQD")
        return
    src, bits = state[dst]
    protected = state.get("__protect", {}).get(dst, False)
    link.send("DQ\t%s\t1\t%s\tx\t%s\t%08X\t%s\t" % (dst, "P" if protected else "N", src, bits,
                                                   "OPERATOR" if protected else ""), status=status)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("journal")
    p.add_argument("--levels", type=lambda v: int(v, 16), default=0x6)
    p.add_argument("--rcl", action="store_true")
    p.add_argument("--reset", action="store_true")
    p.add_argument("--forget-session", action="store_true")
    p.add_argument("--forget-always", action="store_true")
    p.add_argument("--no-session", action="store_true")
    for name in ("silent", "chatty", "garbage", "long", "er-qd", "owner"):
        p.add_argument("--" + name, action="append", default=[])
    args = p.parse_args()
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)
    state = {}
    while True:
        conn, _ = server.accept()
        try:
            serve(conn, args, state, args.journal)
        except (BrokenPipeError, ConnectionResetError):
            pass
        conn.close()


if __name__ == "__main__":
    main()
