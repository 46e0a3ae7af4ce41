#!/usr/bin/env python3
"""A UDP peer for the agent's tests, outside the project's own code.

Usage: udp_peer.py <cases.json>. The file holds {"to": [ip, port], "listen": [ports...],
"probe": case or null, "cases": [case...]}, each case {"send": text, or "hex": bytes in hex,
"from": port, "wait": seconds}. Every case is sent from its port; the datagrams that arrive on
that port and on the listen ports during its wait are printed one a line:
"<case index> <local port> <source port> <bytes in hex>".
A probe is sent again every 0.2 s (for at most 10 s) until something answers it.
"""
import json
import select
import socket
import sys
import time


def open_socket(port, sockets):
    if port not in sockets:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind(("0.0.0.0", port))
        sockets[port] = s
    return sockets[port]


def run_case(case, to, listen, sockets):
    sender = open_socket(case.get("from", 0), sockets)
    watched = [sender] + [open_socket(port, sockets) for port in listen]
    payload = bytes.fromhex(case["hex"]) if "hex" in case else case["send"].encode("latin-1")
    sender.sendto(payload, tuple(to))
    heard = []
    end = time.monotonic() + case.get("wait", 0.5)
    while True:
        left = end - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select(watched, [], [], left)
        for s in ready:
            data, source = s.recvfrom(65535)
            heard.append({"port": s.getsockname()[1], "from": list(source),
                          "text": data.decode("latin-1"), "hex": data.hex()})
    return heard


def main():
    plan = json.load(open(sys.argv[1]))
    sockets = {}
    to, listen = plan["to"], plan.get("listen", [])
    probe = plan.get("probe")
    if probe:
        deadline = time.monotonic() + 10
        while not run_case(dict(probe, wait=0.2), to, listen, sockets):
            if time.monotonic() > deadline:
                print("no answer to the probe", file=sys.stderr)
                return 1
    for index, case in enumerate(plan["cases"]):
        for d in run_case(case, to, listen, sockets):
            print(index, d["port"], d["from"][1], d["hex"])
    return 0


if __name__ == "__main__":
    sys.exit(main())
