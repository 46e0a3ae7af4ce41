#!/usr/bin/env python3
"""A scripted SW-P-08 controller: connects over TCP (host:port) or opens a serial device (a path),
sends the requests of a script (a file, else stdin) and prints what the router side answers, one
line per message.

Script lines, numbers as the protocol carries them (Probel numbers, levels from 0):
  connect <level> <dst> <src>          interrogate <level> <dst>
  xconnect <level> <dst> <src>         xinterrogate <level> <dst>
  protect <level> <dst> <device>       unprotect <level> <dst> <device>
  protectq <level> <dst>               dump <level>
  srcname <level> <code> <src>         dstname <code> <dst>
  alldstnames <code>                   dcstatus
  badchecksum                          split <level> <dst>   (one interrogate in two segments)
  joined <level> <dst1> <dst2>         (two interrogates in one segment)
  expect <n>                           wait for n more messages (acknowledgements not counted)
  quiet <ms>                           report anything that arrives within ms
  mark <name>                          prints "mark <name>" (sections of the output)
  served <s>                           asks for the dual controller status until it is answered
                                       (a standby controller answers nothing), at most s seconds
Output lines: "ack", "nak", or "msg <hex payload>", and "timeout" when an expect is not met.
"""
import os
import select
import socket
import sys
import time

DLE, STX, ETX, ACK, NAK = 0x10, 0x02, 0x03, 0x06, 0x15


def frame(message):
    payload = list(message) + [len(message)]
    payload.append((-sum(payload)) & 0xFF)
    out = [DLE, STX]
    for b in payload:
        out.append(b)
        if b == DLE:
            out.append(DLE)
    return bytes(out + [DLE, ETX])


class Line:
    def __init__(self, where):
        if ':' in where and not where.startswith('/'):
            host, port = where.rsplit(':', 1)
            self.sock = socket.create_connection((host, int(port)), timeout=5)
            self.fd = self.sock.fileno()
            self.write = self.sock.sendall
        else:
            import termios
            import tty
            self.fd = os.open(where, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(self.fd)
            self.write = lambda data: os.write(self.fd, data)
        self.buffer = b''
        self.in_frame = False
        self.dle = False
        self.payload = []
        self.found = []

    def feed(self, data):
        for b in data:
            if self.dle:
                self.dle = False
                if not self.in_frame:
                    if b == STX:
                        self.in_frame, self.payload = True, []
                    elif b in (ACK, NAK):
                        self.found.append('ack' if b == ACK else 'nak')
                    elif b == DLE:
                        self.dle = True
                    continue
                if b == ETX:
                    self.found.append('msg ' + bytes(self.payload).hex())
                    self.in_frame = False
                    continue
                self.payload.append(DLE)
                if b == DLE:
                    continue
            if b == DLE:
                self.dle = True
            elif self.in_frame:
                self.payload.append(b)

    def read_for(self, seconds):
        end = time.time() + seconds
        while True:
            left = end - time.time()
            if left <= 0:
                return
            ready, _, _ = select.select([self.fd], [], [], left)
            if not ready:
                return
            data = os.read(self.fd, 4096)
            if not data:
                return
            self.feed(data)
            if self.found:
                return


def w(n):
    return [(n >> 8) & 0xFF, n & 0xFF]


def main():
    line = Line(sys.argv[1])
    pending = 0
    script = open(sys.argv[2]) if len(sys.argv) > 2 else sys.stdin
    for raw in script:
        words = raw.split()
        if not words:
            continue
        op, args = words[0], [int(x) for x in words[1:] if x.lstrip('-').isdigit()]
        if op == 'connect':
            lvl, d, s = args
            line.write(frame([0x02, lvl & 0x0F, ((d // 128) & 7) << 4 | ((s // 128) & 7), d % 128, s % 128]))
        elif op == 'xconnect':
            lvl, d, s = args
            line.write(frame([0x82, 0, lvl] + w(d) + w(s)))
        elif op == 'interrogate':
            lvl, d = args
            line.write(frame([0x01, lvl & 0x0F, ((d // 128) & 7) << 4, d % 128]))
        elif op == 'xinterrogate':
            lvl, d = args
            line.write(frame([0x81, 0, lvl] + w(d)))
        elif op in ('protect', 'unprotect'):
            lvl, d, v = args
            cmd = 0x0C if op == 'protect' else 0x0E
            line.write(frame([cmd, lvl & 0x0F, ((d // 128) & 7) << 4 | ((v // 128) & 7), d % 128, v % 128]))
        elif op == 'protectq':
            lvl, d = args
            line.write(frame([0x0A, lvl & 0x0F, ((d // 128) & 7) << 4, d % 128]))
        elif op == 'dump':
            line.write(frame([0x15, args[0] & 0x0F]))
        elif op == 'srcname':
            lvl, code, s = args
            line.write(frame([0x65, lvl & 0x0F, code] + w(s)))
        elif op == 'dstname':
            code, d = args
            line.write(frame([0x67, 0, code] + w(d)))
        elif op == 'alldstnames':
            line.write(frame([0x66, 0, args[0]]))
        elif op == 'dcstatus':
            line.write(frame([0x08, 0x00]))
        elif op == 'badchecksum':
            bad = bytearray(frame([0x01, 0, 0, 1]))
            bad[-3] ^= 1
            line.write(bytes(bad))
        elif op == 'split':
            lvl, d = args
            f = frame([0x01, lvl & 0x0F, 0, d])
            line.write(f[:3])
            time.sleep(0.05)
            line.write(f[3:])
        elif op == 'joined':
            lvl, d1, d2 = args
            line.write(frame([0x01, lvl, 0, d1]) + frame([0x01, lvl, 0, d2]))
        elif op == 'expect':
            pending = args[0]
            deadline = time.time() + 10
            while pending > 0 and time.time() < deadline:
                line.read_for(deadline - time.time())
                while line.found:
                    item = line.found.pop(0)
                    print(item, flush=True)
                    if item.startswith('msg'):
                        pending -= 1
            if pending > 0:
                print('timeout', flush=True)
        elif op == 'served':
            deadline = time.time() + args[0]
            answered = False
            while not answered and time.time() < deadline:
                line.write(frame([0x08, 0x00]))
                line.read_for(0.5)
                while line.found:
                    if line.found.pop(0).startswith('msg 09'):
                        answered = True
            print('served' if answered else 'timeout', flush=True)
        elif op == 'mark':
            print('mark ' + words[1], flush=True)
        elif op == 'quiet':
            deadline = time.time() + args[0] / 1000
            while time.time() < deadline:
                line.read_for(deadline - time.time())
                while line.found:
                    print(line.found.pop(0), flush=True)
        else:
            print('unknown op ' + op, flush=True)
            return 2
    return 0


if __name__ == '__main__':
    sys.exit(main())
