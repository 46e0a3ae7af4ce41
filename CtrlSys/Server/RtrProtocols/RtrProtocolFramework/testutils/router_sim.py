#!/usr/bin/env python3
"""A router of another make on a pseudo-terminal or TCP, for the tests of its plug-in.

Usage: router_sim.py <protocol> <levels> <outputs>. A serial router opens a pseudo-terminal pair
and prints "ready <device>" (the plug-in opens that device as its port); a TCP router (lawo,
swp08, swp02, panasonic) listens on its fixed port (TCP_PORTS) on a loopback address of its own
and prints "ready tcp <address>". Every output starts on input 1 on every level. Each protocol is one table entry below: how its requests end, and what
the router answers to each. A take made prints "take <level> <output> <input>".

Commands on standard input, each answered with "ok <command>":
  mode normal | mode silent | mode garbage   answer, stay silent, or answer bytes of no meaning
  mode locked                                every output locked: no take is made, and the
                                             protocol answers as its routers do then (a locked
                                             answer, a refusal, or the input kept)
  mode other-port                            answers about an output name and describe the next
                                             one instead (where the protocol's answers name it)
  mode flood                                 each answer comes after a burst of unasked status
                                             answers about another output (REPORTS below)
  mode down                                  (TCP) close the connection and stop listening
  set <level> <output> <input>               a crosspoint changed at the router itself
  option <name>                              a protocol's own behaviour (see its table)
End of input ends the simulator.
"""
import os
import random
import re
import select
import socket
import struct
import sys
import time
import tty

GARBAGE = b"\x00\xff?#\xfe\x02\x80"
ANSWERING = ("normal", "locked", "other-port", "flood")


class Router:
    def __init__(self, levels, outputs):
        self.levels, self.outputs = levels, outputs
        self.options = set()
        self.mode = "normal"
        self.protects, self.names = {}, {}
        # Level 0 is there for the protocols that number their levels from 0.
        self.xpt = {(l, o): 1 for l in range(0, levels + 1) for o in range(1, outputs + 1)}

    def valid(self, level, output, inp):
        return 0 <= level <= self.levels and 1 <= output <= self.outputs and 1 <= inp <= self.outputs

    def take(self, level, output, inp):
        if not self.valid(level, output, inp) or self.mode == "locked":
            return False
        self.xpt[(level, output)] = inp
        print("take %d %d %d" % (level, output, inp), flush=True)
        return True

    def shown(self, output):
        """The output an answer about `output` names and describes."""
        return output % self.outputs + 1 if self.mode == "other-port" else output


# ---- Klotz: "ZA", "ZR<ch>", "ZC<out ch><in ch><out ch+1><in ch+1>", each ending in a line feed;
# router port p is the channel pair 2p, 2p+1 (one level).
def klotz_status(router, out):
    return ("ZYZR%03d%03d\r" % (2 * out, 2 * router.xpt[(1, out)])).encode()


def klotz(router, request):
    text = request.decode("latin-1")
    if text == "ZA":
        return b"ZA\r"
    m = re.fullmatch(r"ZR(\d{3})", text)
    if m:
        out = int(m.group(1)) // 2
        if (1, out) not in router.xpt:
            return b"ZN\r"
        return klotz_status(router, router.shown(out))
    m = re.fullmatch(r"ZC(\d{3})(\d{3})(\d{3})(\d{3})", text)
    if m and router.take(1, int(m.group(1)) // 2, int(m.group(2)) // 2):
        return b"ZY\r"
    return b"ZE\r"


# ---- Datatek: "T<out:3>A" and "Q<out:3><level:1><in:3>", each ending in a carriage return; a
# status answer lists the input of each level from level 1.
def datatek(router, request):
    text = request.decode("latin-1")
    m = re.fullmatch(r"T(\d{3})A", text)
    if m:
        out = int(m.group(1))
        if (1, out) not in router.xpt:
            return b"RXX\r"
        return ("RA" + ",".join("%03d" % router.xpt[(l, out)] for l in range(1, router.levels + 1)) + "\r").encode()
    m = re.fullmatch(r"Q(\d{3})(\d)(\d{3})", text)
    if m and router.take(int(m.group(2)), int(m.group(1)), int(m.group(3))):
        return ("R%03d\r" % int(m.group(3))).encode()
    return b"RXX\r"


# ---- ISIS: "X<out>" and "X<out>,<in>,<level>", each ending in a carriage return; a status
# answer lists the input of each level from level 1.
def isis(router, request):
    text = request.decode("latin-1")
    m = re.fullmatch(r"X(\d+)", text)
    if m:
        out = int(m.group(1))
        if (1, out) not in router.xpt:
            return b"E3\r"
        return (",".join(str(router.xpt[(l, out)]) for l in range(1, router.levels + 1)) + "\r").encode()
    m = re.fullmatch(r"X(\d+),(\d+)(?:,(\d+))?", text)
    if m:
        level = int(m.group(3) or 0)
        if not 0 <= level <= router.levels:
            return b"E4\r"
        if router.take(level, int(m.group(1)), int(m.group(2))):
            return b"OK\r"
        return b"E2\r"
    return b"E1\r"


# ---- Pesa: text, two check characters (the 8-bit sum, 4 bits each plus 0x30), CR LF. "Y<out>"
# asks for the status, "H<out><in per level>" takes (000: that level stays); ports are three
# characters, from 1000 on a letter for the thousands and hundreds.
def pesa_port(value):
    return "%03d" % value if value < 1000 else "%c%02d" % (chr(ord("A") + (value - 1000) // 100), value % 100)


def pesa_unport(field):
    if field[0].isalpha():
        return 1000 + 100 * min(ord(field[0]) - ord("A"), 9) + int(field[1:])
    return int(field)


def pesa_frame(text):
    total = sum(text.encode()) & 0xFF
    return (text + chr((total >> 4) + 0x30) + chr((total & 0x0F) + 0x30) + "\r\n").encode()


def pesa_status(router, out):
    return pesa_frame(pesa_port(out) + "XX" + "".join(pesa_port(router.xpt[(l, out)]) for l in range(1, router.levels + 1)))


def pesa(router, request):
    text = request.decode("latin-1").rstrip("\r")
    body, check = text[:-2], text[-2:]
    if pesa_frame(body)[-4:-2].decode() != check:
        return b""
    fields = [body[i:i + 3] for i in range(1, len(body), 3)]
    if body.startswith("Y") and len(fields) == 1:
        out = pesa_unport(fields[0])
        if (1, out) not in router.xpt:
            return pesa_frame("N" + fields[0][1:] + "XX")
        return pesa_status(router, router.shown(out))
    if body.startswith("H") and len(fields) == router.levels + 1:
        if router.mode == "locked":
            return b"L\r\n"
        out = pesa_unport(fields[0])
        for level, field in enumerate(fields[1:], start=1):
            if field != "000" and not router.take(level, out, pesa_unport(field)):
                return b"N\r\n"
        return b"G\r\n"
    return b"N\r\n"


# ---- Sierra Video: "**X<out>,<in>,<level>!!" takes, "**O<out>!!" asks for the status, each
# ending in a carriage return; a status answer holds a group "<out>,<in>,<level>" per level.
def sierra_status(router, out):
    groups = ",".join("%d,%d,%d" % (out, router.xpt[(l, out)], l) for l in range(1, router.levels + 1))
    return ("**X" + groups + "!!\r").encode()


def sierra(router, request):
    text = request.decode("latin-1")
    m = re.fullmatch(r"\*\*X(\d+),(\d+),(\d+)!!", text)
    if m:
        return b"**OK!!\r" if router.take(int(m.group(3)), int(m.group(1)), int(m.group(2))) else b"**ERROR!!\r"
    m = re.fullmatch(r"\*\*O(\d+)!!", text)
    if m and (1, int(m.group(1))) in router.xpt:
        return sierra_status(router, router.shown(int(m.group(1))))
    return b"**ERROR!!\r"


# ---- DHD: 02, payload (command, address 01 F5 00 00, 16-bit values) with every byte up to 0x1F
# escaped as 0A, byte + 0x20, checksum, 08. The plug-in sends its checksum raw, the router
# escapes it. Destinations are numbered 100 + output, sources 200 + input; every frame of the
# router is a crosspoint report (command 4: destination, source).
DHD_PAYLOAD = {2: 7, 4: 9}


def dhd_checksum(payload):
    total = 0
    for v in payload:
        total = ((total + (v ^ 0xAA)) * 2) & 0xFF
    return total


def dhd_escape(data):
    return b"".join(bytes([0x0A, b + 0x20]) if b <= 0x1F else bytes([b]) for b in data)


def dhd_report(destination, source):
    payload = bytes([4, 0x01, 0xF5, 0, 0, destination >> 8, destination & 0xFF, source >> 8, source & 0xFF])
    return b"\x02" + dhd_escape(payload + bytes([dhd_checksum(payload)])) + b"\x08"


def dhd_split(buffer):
    """One request (payload and checksum, un-escaped) off the front of the bytes."""
    while buffer and buffer[0] != 0x02:
        buffer = buffer[1:]  # acknowledgements and stray bytes
    plain, at = b"", 1
    while at < len(buffer):
        if plain and len(plain) == DHD_PAYLOAD.get(plain[0], 0):
            if at + 1 >= len(buffer):
                return None, buffer
            return (plain + buffer[at:at + 1] if buffer[at + 1] == 0x08 else b""), buffer[at + 2:]
        if buffer[at] == 0x0A:
            if at + 1 >= len(buffer):
                return None, buffer
            plain, at = plain + bytes([buffer[at + 1] - 0x20]), at + 2
        else:
            plain, at = plain + buffer[at:at + 1], at + 1
        if plain[0] not in DHD_PAYLOAD:
            return b"", buffer[at:]
    return None, buffer


def dhd(router, request):
    payload, check = request[:-1], request[-1]
    if dhd_checksum(payload) != check or payload[1:5] != b"\x01\xf5\x00\x00":
        return b"\x05"
    destination = (payload[5] << 8) | payload[6]
    out = destination - 100
    if payload[0] == 4:
        router.take(1, out, ((payload[7] << 8) | payload[8]) - 200)
    source = router.xpt.get((1, out))
    return b"\x06" + dhd_report(destination, 0xFFFF if source is None else 200 + source)


# ---- RCP-1: SOH <level bytes> <in:3> <out:3> CR takes (level bytes 40 40 and input 000: the
# status request), ESC L <out:3> CR is the matrix status request, ESC <letter> a set-up command.
# Replies are 11 bytes: type, level bytes, input, output, CR LF. Option "matrix-only": the plain
# status request goes unanswered. Option "flood-wrong": takes go unanswered while a confirmation
# of a take never asked for comes every 20 ms.
def rcp1_level_bytes(level):
    bit = 1 << ((level - 1) % 4)
    return bytes([0x40 | bit, 0x40]) if level <= 4 else bytes([0x40, 0x40 | bit])


def rcp1_status(router, out, kind):
    if (1, out) not in router.xpt:
        return b""
    return b"".join(bytes([kind]) + rcp1_level_bytes(l) + b"%03d%03d\r\n" % (router.xpt[(l, out)], out)
                    for l in range(1, router.levels + 1))


def rcp1_split(buffer):
    while buffer and buffer[0] not in (0x01, 0x1B):
        buffer = buffer[1:]
    if len(buffer) >= 2 and buffer[0] == 0x1B and buffer[1] != ord("L"):
        return buffer[:2], buffer[2:]
    return ended_by(b"\r")(buffer)


def rcp1_tick(router, state, clock):
    flooding = "flood-wrong" in router.options and state["mode"] == "normal"
    return b"\x01\x41\x40" + b"999999\r\n" if flooding else b""


def rcp1(router, request):
    if request[0] == 0x1B:
        return rcp1_status(router, int(request[2:5]), 0x1C) if request[1] == ord("L") else b""
    levels, inp, out = request[1:3], int(request[3:6]), int(request[6:9])
    if levels == b"\x40\x40" and inp == 0:
        return b"" if "matrix-only" in router.options else rcp1_status(router, out, 0x02)
    if "flood-wrong" in router.options:
        return b""
    shown = inp  # the answer tells the input the output has now (the old one where locked)
    for level in reversed(range(1, 9)):
        if rcp1_level_bytes(level)[0] & levels[0] & 0x0F if level <= 4 else rcp1_level_bytes(level)[1] & levels[1] & 0x0F:
            router.take(level, out, inp)
            shown = router.xpt.get((level, out), inp)
    return b"\x01" + request[1:3] + b"%03d" % shown + request[6:9] + b"\r\n"


# ---- Lawo (TCP 55555): messages of an 8-byte header (type, word, link byte, sub-type, total
# length, big-endian) and a body. The router answers the initialisation request with link byte
# 0x5A, acknowledges a crosspoint (FE21/3) before it answers the query that follows it, and
# prints the link byte of every crosspoint. Option "keepalive-flood": a keep-alive every 20 ms.
LAWO_PORT = 55555
LAWO_LINK = 0x5A


def lawo_message(kind, sub, body, link=0):
    return struct.pack(">HHBBH", kind, 0, link, sub, 8 + len(body)) + body


def lawo_split(buffer):
    if len(buffer) < 8:
        return None, buffer
    length = struct.unpack(">H", buffer[6:8])[0]
    if length < 8:
        return b"", buffer[8:]
    if len(buffer) < length:
        return None, buffer
    return buffer[:length], buffer[length:]


def lawo_status(router, out):
    return lawo_message(0xFE21, 6, struct.pack(">iI", router.xpt[(1, out)], out | 0x80000000))


def lawo(router, message):
    kind, _, link, sub, _ = struct.unpack(">HHBBH", message[:8])
    body = message[8:]
    if kind == 0xF2A2 and sub == 2:
        reply = bytearray(46 - 8)
        reply[37] = LAWO_LINK
        return lawo_message(0xF2A2, 1, bytes(reply))
    if kind == 0xFE21 and sub == 5:
        out = struct.unpack(">I", body[:4])[0] & 0x7FFFFFFF
        if (1, out) not in router.xpt:
            return lawo_message(0xFE21, 7, b"")
        return lawo_status(router, router.shown(out))
    if kind == 0xFE21 and sub == 2:
        inp, out = struct.unpack(">iI", body[:8])
        print("link %d" % link, flush=True)
        if inp == -1 and (1, out & 0x7FFFFFFF) in router.xpt:
            router.xpt[(1, out & 0x7FFFFFFF)] = -1
            print("take 1 %d free" % (out & 0x7FFFFFFF), flush=True)
        else:
            router.take(1, out & 0x7FFFFFFF, inp)
        return lawo_message(0xFE21, 3, body[:8])
    return b""


def listen_on_own_loopback_address(address=None, port=LAWO_PORT):
    while True:
        address = address or "127.%d.%d.%d" % (random.randint(1, 254), random.randint(1, 254), random.randint(1, 254))
        server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            server.bind((address, port))
        except OSError:
            server.close()
            address = None
            continue
        server.listen(1)
        return server, address


# ---- Probel SW-P-08 (swp08, on TCP port 2000; swp08-serial on a pseudo-terminal): DLE STX
# payload DLE ETX with every DLE doubled, the payload ending in its byte count and checksum;
# requests acknowledged with DLE ACK. Matrix 0, level l is router level l + 1; numbers from 0.
# Interrogates answer a tally, connects a connected message, tally dump requests a dump of
# every output (option "dumps"), protect requests a protect tally. A change at the router
# itself is reported as a connected message. SW-P-02 (swp02, TCP port 2000): FF-led messages
# with a 7-bit checksum, interrogate answered by a tally, connect by a connected message.
PROBEL_PORT = 2000
DLE, STX, ETX, ACK = 0x10, 0x02, 0x03, 0x06


def p8_frame(data):
    payload = bytes(data) + bytes([len(data)])
    payload += bytes([(-sum(payload)) & 0xFF])
    return b"\x10\x02" + payload.replace(b"\x10", b"\x10\x10") + b"\x10\x03"


def p8_split(buffer):
    start = buffer.find(b"\x10\x02")
    if start < 0:
        return None, buffer[-1:] if buffer[-1:] == b"\x10" else b""
    payload, at = bytearray(), start + 2
    while at + 1 < len(buffer):
        if buffer[at] == DLE:
            if buffer[at + 1] == DLE:
                payload.append(DLE)
            elif buffer[at + 1] == ETX:
                ok = len(payload) > 2 and sum(payload) & 0xFF == 0
                return (bytes(payload) if ok else b""), buffer[at + 2:]
            at += 2
            continue
        payload.append(buffer[at])
        at += 1
    return None, buffer[start:]


def p8_number(mult, low, shift):
    return ((mult >> shift) & 7) * 128 + low


def p8_crosspoint(command, ml, dest, src):
    return p8_frame([command, ml, ((dest // 128) << 4) | (src // 128), dest % 128, src % 128])


def p8_protect(command, ml, dest, device, state):
    return p8_frame([command, ml, state, ((dest // 128) << 4) | (device // 128), dest % 128, device % 128])


def probel8(router, p):
    """Option "protects-only": an interrogate is answered with a protect tally, no tally."""
    ack, command = b"\x10\x06", p[0]
    if command in (0x01, 0x02, 0x0A, 0x0C, 0x0E) and len(p) >= 6:
        ml, dest = p[1], p8_number(p[2], p[3], 4)
        key = ((ml & 15) + 1, dest + 1)
        if command == 0x01 and "protects-only" in router.options:
            return ack + p8_protect(0x0B, ml, dest, 0, 0)
        if command == 0x02:
            router.take(key[0], key[1], p8_number(p[2], p[4], 0) + 1)
        if command == 0x01:
            print("interrogate %d %d" % key, flush=True)
        if command in (0x01, 0x02):
            return ack + (p8_crosspoint(command + 2, ml, dest, router.xpt[key] - 1) if key in router.xpt else b"")
        if command == 0x0C:
            router.protects[key] = p8_number(p[2], p[4], 0)
            print("protect %d %d %d" % (key[0], key[1], router.protects[key]), flush=True)
        elif command == 0x0E:
            router.protects.pop(key, None)
        return ack + p8_protect(command + 1, ml, dest, router.protects.get(key, 0), 1 if key in router.protects else 0)
    if command in (0x81, 0x82) and len(p) >= 7:
        print("extended %02x" % command, flush=True)
        m, l, dest = p[1], p[2], p[3] * 256 + p[4]
        if command == 0x82:
            router.take(l + 1, dest + 1, p[5] * 256 + p[6] + 1)
        if (l + 1, dest + 1) not in router.xpt:
            return ack
        src = router.xpt[(l + 1, dest + 1)] - 1
        return ack + p8_frame([command + 2, m, l, dest >> 8, dest & 255, src >> 8, src & 255, 0])
    if command == 0x15 and "dumps" in router.options:
        level = (p[1] & 15) + 1
        data = [0x17, p[1], router.outputs, 0, 0]
        for out in range(1, router.outputs + 1):
            src = router.xpt[(level, out)] - 1
            data += [src >> 8, src & 255]
        return ack + p8_frame(data)
    return ack


def probel8_on_set(router, level, out, inp):
    return p8_crosspoint(0x04, level - 1, out - 1, inp - 1)


def p2_checksum(data):
    return (-sum(data[1:])) & 0x7F


def p2_split(buffer):
    start = buffer.find(b"\xff")
    if start < 0 or len(buffer) < start + 2:
        return None, buffer[start:] if start >= 0 else b""
    length = 5 if buffer[start + 1] == 0x01 else 6
    if len(buffer) < start + length:
        return None, buffer[start:]
    message = buffer[start:start + length]
    return (message if p2_checksum(message[:-1]) == message[-1] else b""), buffer[start + length:]


def p2_crosspoint(command, dest, src):
    data = [0xFF, command, ((dest // 128) << 4) | (src // 128), dest % 128, src % 128]
    return bytes(data + [p2_checksum(data)])


def probel2(router, m):
    # Option "zmx": the numbers on the line are the router's own (no offset of one).
    offset = 0 if "zmx" in router.options else 1
    dest = p8_number(m[2], m[3], 4)
    if m[1] == 0x02:
        router.take(1, dest + offset, p8_number(m[2], m[4], 0) + offset)
    if m[1] in (0x01, 0x02) and (1, dest + offset) in router.xpt:
        return p2_crosspoint(m[1] + 2, dest, router.xpt[(1, dest + offset)] - offset)
    return b""


# ---- Panasonic (TCP port 62000): STX, four capital letters, ":"-led fields, ETX. One level;
# a bus is an output. QKRS answers AKRS, QBSC ABSC, SBUS ABUS, QSNM and SSNM ASNM; a bus the
# router has not answers EROR:10. Option "spst-answer": the router also answers SPST (with the
# frame ASPS), so an initialisation that reads one frame for its two commands leaves one behind.
# Option "eror": every QBSC is answered EROR:2F.
PANASONIC_PORT = 62000


def panasonic_frame(*fields):
    return b"\x02" + ":".join(fields).encode() + b"\x03"


def two(number):
    return "%02d" % number


def panasonic(router, frame):
    words = frame[1:-1].decode(errors="replace").split(":")
    command = words[0]
    if command == "SPST":
        return panasonic_frame("ASPS") if "spst-answer" in router.options else b""
    if command == "QKRS":
        return panasonic_frame("AKRS", "01")
    if command == "QBSC" and "eror" in router.options:
        return panasonic_frame("EROR", "2F")
    if command in ("QBSC", "SBUS") and len(words) >= 2 and words[1].isdigit():
        bus = int(words[1])
        if (1, bus) not in router.xpt:
            return panasonic_frame("EROR", "10")
        if command == "SBUS" and len(words) >= 3 and words[2].isdigit():
            router.take(1, bus, int(words[2]))
            return panasonic_frame("ABUS", two(bus), two(router.xpt[(1, bus)]))
        return panasonic_frame("ABSC", two(bus), two(router.xpt[(1, bus)]))
    if command in ("QSNM", "SSNM") and len(words) >= 3:
        if command == "SSNM":
            router.names[words[2]] = words[3] if len(words) > 3 else ""
            print("name %s %s" % (words[2], router.names[words[2]]), flush=True)
        return panasonic_frame("ASNM", "00", words[2], router.names.get(words[2], "INPUT"))
    return panasonic_frame("EROR", "20")


# ---- Stagetec Nexus: frames of a payload (code, source node, destination node, data) with its
# CRC-16/CCITT-FALSE, FF stuffed as FE 01 and FE as FE 00, ended by FF; FE FE acknowledges, FE FD
# refuses. The router (XCPU node 7, control node 3) sends a null message every 300 ms and its node
# information every second, acknowledges requests and reports its crosspoints (code 0x28) after
# a request for all of them (0x32), after takes and after a change at the router itself.
NEXUS_XCPU, NEXUS_CONTROL = 7, 3


def nexus_crc(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def nexus_frame(payload):
    plain = payload + struct.pack(">H", nexus_crc(payload))
    return plain.replace(b"\xfe", b"\xfe\x00").replace(b"\xff", b"\xfe\x01") + b"\xff"


def nexus_message(code, data=b""):
    return nexus_frame(struct.pack(">HBB", code, NEXUS_XCPU, NEXUS_CONTROL) + data)


def nexus_report(pairs):
    return b"".join(nexus_message(0x28, b"".join(struct.pack(">HH", inp, out) for inp, out in pairs[i:i + 30]))
                    for i in range(0, len(pairs), 30))


def nexus_split(buffer):
    if buffer[:2] in (b"\xfe\xfe", b"\xfe\xfd"):
        return b"", buffer[2:]
    end = buffer.find(b"\xff")
    if end < 0:
        return None, buffer
    raw, rest, plain, i = buffer[:end], buffer[end + 1:], b"", 0
    while i < len(raw):
        if raw[i] == 0xFE and i + 1 < len(raw):
            plain += b"\xff" if raw[i + 1] == 1 else b"\xfe"
            i += 2
        else:
            plain += raw[i:i + 1]
            i += 1
    return plain if nexus_crc(plain) == 0 else b"bad", rest


def nexus(router, frame):
    if frame == b"bad":
        return b"\xfe\xfd"
    payload = frame[:-2]
    code = struct.unpack(">H", payload[:2])[0]
    if code == 0x32:
        return b"\xfe\xfe" + nexus_report([(router.xpt[(1, o)], o) for o in range(1, router.outputs + 1)])
    if code == 0x28:
        taken = []
        for i in range(4, len(payload) - 3, 4):
            inp, out = struct.unpack(">HH", payload[i:i + 4])
            if router.take(1, out, inp):
                taken.append((inp, out))
        return b"\xfe\xfe" + nexus_report(taken)
    return b"\xfe\xfe"


def nexus_tick(router, state, clock):
    due = b""
    if state["mode"] != "normal":
        return due
    if clock.get("null", 0) <= time.monotonic():
        clock["null"] = time.monotonic() + 0.3
        due += nexus_frame(b"")
    if clock.get("node", 0) <= time.monotonic():
        clock["node"] = time.monotonic() + 1.0
        due += nexus_message(0x04, b"\x00\x00\x00\x06\x00\x00\x00\x06")
    return due


def lawo_tick(router, state, clock):
    return lawo_message(0xFE62, 2, b"\x00" * 4) if "keepalive-flood" in router.options else b""


# ---- Sony: 02 LEN 31 <level mask> 01 <command> <data> <checksum>; take 0x22 (source,
# destination), status request 0x62 (destinations) answered by 0x72 (source, destination pairs).
def sony_frame(mask, command, data):
    body = bytes([len(data) + 4, 0x31, mask, 0x01, command]) + bytes(data)
    return bytes([0x02]) + body + bytes([(-sum(body)) & 0xFF])


def sony(router, frame):
    mask, command, data = frame[3], frame[5], frame[6:-1]
    level = mask.bit_length() if mask else 0
    if command == 0x22 and len(data) == 2:
        return b"\x04" if router.take(level, data[1], data[0]) else b"\x05"
    if command == 0x62:
        pairs = []
        for dst in data:
            pairs += [router.xpt.get((max(level, 1), dst), 0), dst]
        return sony_frame(mask, 0x72, pairs)
    return b"\x05"


def sony_split(buffer):
    """Cuts one whole, well-formed frame off the front of the bytes (drops bytes before it)."""
    start = buffer.find(b"\x02")
    if start < 0:
        return None, b""
    buffer = buffer[start:]
    if len(buffer) < 2 or len(buffer) < buffer[1] + 3:
        return None, buffer
    frame, rest = buffer[: buffer[1] + 3], buffer[buffer[1] + 3:]
    if sum(frame[1:]) & 0xFF != 0:
        return b"", rest
    return frame, rest


def ended_by_etx(buffer):
    start = buffer.find(b"\x02")
    if start < 0:
        return None, b""
    end = buffer.find(b"\x03", start)
    if end < 0:
        return None, buffer[start:]
    return buffer[start:end + 1], buffer[end + 1:]


def ended_by(end):
    def split(buffer):
        at = buffer.find(end)
        if at < 0:
            return None, buffer
        return buffer[:at], buffer[at + 1:]
    return split


PROTOCOLS = {
    "klotz": (ended_by(b"\n"), klotz),
    "datatek": (ended_by(b"\r"), datatek),
    "isis": (ended_by(b"\r"), isis),
    "sony": (sony_split, sony),
    "pesa": (ended_by(b"\n"), pesa),
    "sierra": (ended_by(b"\r"), sierra),
    "dhd": (dhd_split, dhd),
    "rcp1": (rcp1_split, rcp1),
    "lawo": (lawo_split, lawo),
    "nexus": (nexus_split, nexus),
    "swp08": (p8_split, probel8),
    "swp08-serial": (p8_split, probel8),
    "swp02": (p2_split, probel2),
    "panasonic": (ended_by_etx, panasonic),
}

# An unasked status answer about an output, for mode flood.
REPORTS = {"klotz": klotz_status, "pesa": pesa_status, "sierra": sierra_status, "lawo": lawo_status}
FLOOD_REPORTS = 8

# The routers on TCP, by the port they listen on.
TCP_PORTS = {"lawo": LAWO_PORT, "swp08": PROBEL_PORT, "swp02": PROBEL_PORT, "panasonic": PANASONIC_PORT}


# What a router sends by itself: "tick" every 20 ms (the bytes due then, in any mode), "on_set"
# after a change at the router (a report of it).
HOOKS = {
    "nexus": {"tick": nexus_tick, "on_set": lambda router, level, out, inp: nexus_report([(inp, out)])},
    "lawo": {"tick": lawo_tick},
    "rcp1": {"tick": rcp1_tick},
    "swp08": {"on_set": probel8_on_set},
    "swp08-serial": {"on_set": probel8_on_set},
    "swp02": {"on_set": lambda router, level, out, inp: p2_crosspoint(0x04, out - 1, inp - 1)},
}


def command(router, state, line):
    words = line.split()
    if len(words) == 2 and words[0] == "mode":
        state["mode"] = router.mode = words[1]
    elif len(words) == 2 and words[0] == "option":
        router.options.add(words[1])
    elif len(words) == 4 and words[0] == "set":
        router.xpt[(int(words[1]), int(words[2]))] = int(words[3])
    print("ok " + line, flush=True)


def open_line(protocol):
    """The router's end of its line, and the device or address the plug-in is to use."""
    if protocol in TCP_PORTS:
        server, address = listen_on_own_loopback_address(port=TCP_PORTS[protocol])
        return server, "tcp " + address
    master, slave = os.openpty()
    tty.setraw(master)
    tty.setraw(slave)
    main.slave = slave  # kept open: the line stays up between the plug-in's opens
    return master, os.ttyname(slave)


def main():
    protocol = sys.argv[1]
    split, answer = PROTOCOLS[protocol]
    router = Router(int(sys.argv[2]), int(sys.argv[3]))
    line, name = open_line(protocol)
    tcp = protocol in TCP_PORTS
    listener = line if tcp else None
    peer = None if tcp else line
    print("ready " + name, flush=True)
    hooks, clock = HOOKS.get(protocol, {}), {}

    def send(to, data):
        if data:
            to.sendall(data) if tcp else os.write(to, data)

    state, pending, commands = {"mode": "normal"}, b"", b""
    while True:
        sources = [sys.stdin.fileno()] + [s for s in (listener, peer) if s is not None]
        ready, _, _ = select.select(sources, [], [], 0.02 if "tick" in hooks else None)
        if peer is not None and "tick" in hooks:
            send(peer, hooks["tick"](router, state, clock))
        if sys.stdin.fileno() in ready:
            data = os.read(sys.stdin.fileno(), 4096)
            if not data:
                return
            commands += data
            while b"\n" in commands:
                text, commands = commands.split(b"\n", 1)
                if tcp and text.strip() == b"mode down":
                    for s in (peer, listener):
                        if s is not None:
                            s.close()
                    peer = listener = None
                elif tcp and listener is None and text.strip().startswith(b"mode "):
                    listener, _ = listen_on_own_loopback_address(name.split()[1], TCP_PORTS[protocol])
                command(router, state, text.decode().strip())
                words = text.decode().split()
                if peer is not None and words[:1] == ["set"] and "on_set" in hooks:
                    send(peer, hooks["on_set"](router, *map(int, words[1:])))
        if listener is not None and listener in ready:
            if peer is not None:
                peer.close()
            peer, _ = listener.accept()
            pending = b""
        if peer is not None and peer in ready:
            data = peer.recv(4096) if tcp else os.read(peer, 4096)
            if tcp and not data:
                peer.close()
                peer = None
                continue
            pending += data
            while True:
                request, pending = split(pending)
                if request is None:
                    break
                reply = b""
                if state["mode"] in ANSWERING and request:
                    reply = answer(router, request)
                if state["mode"] == "flood" and protocol in REPORTS:
                    reply = REPORTS[protocol](router, router.outputs) * FLOOD_REPORTS + reply
                elif state["mode"] == "garbage":
                    reply = GARBAGE
                send(peer, reply)


if __name__ == "__main__":
    main()
