#!/usr/bin/env python3
"""Where a single take's time goes, hop by hop, on the LXEP level and on the virtual level.

Runs LxTakeEndToEndBench on the demo site under `perf record` with user-space probes on a few
functions of the distributor, the router server, the virtual router plug-in and the bus layer,
and with the socket system calls, then prints p50/p99 of every segment of the single takes of
its latency phases. The probes exist only while this script runs (nothing is built into the
programs); the timings carry each probe's own cost (a few microseconds a hit).

    sudo bench/take-end-to-end/trace-hops.py [build folder]   (default: build)
"""
import os, re, subprocess, sys, tempfile

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build')
EVENTS = '/sys/kernel/tracing/uprobe_events'
GROUP = 'lxhops'
# By file under the build folder: probe name -> (mangled symbol or its start, on the return)
PROBES = {
    'lib/libLxPlatformBus.so': {
        'busout': ('_ZN2lx3bus12OutgoingCall4SendEv', False), 'busback': ('_ZN2lx3bus12OutgoingCall4SendEv', True),
        'dispatch': ('_ZN2lx3bus7Runtime8Dispatch', False), 'reply': ('_ZN2lx3bus12IncomingCall9SendReplyEv', False)},
    'bin/LxDistributorCO': {
        'parse': ('_ZN2lx4eecp6server12ParseDevTakeER', False),
        'sink': ('_ZN19CEECPConnectionSink14DevNotifyEvent', False)},
    'bin/LxRtrServerCO': {
        'take': ('_ZN16CLxRtrServerImpl10TakeByModeEii', False),
        'exec': ('_ZN12CRtrCmdQueue26ExecuteFirstCommandInQueueEv', False),
        'queued': ('_ZN10CRtrNotify9AddNotifyER15LxDevNotifyData', False),
        'handover': ('_ZN10CRtrNotify8HandOverERKNS_5BurstE', False)},
    'lib/LxRtrProtocolVirtualCO.so': {
        'vset': ('_ZN15RtrProtocolVirt10ApplyTakesE', False), 'vapplied': ('_ZN15RtrProtocolVirt10ApplyTakesE', True),
        'vsaved': ('_ZN15RtrProtocolVirt17WaitForTakesSavedEv', True),
        'vcallsaved': ('_ZN15RtrProtocolVirt13WaitCallSavedE', True)},
}
SYSCALLS = ['sys_enter_sendto', 'sys_exit_recvfrom', 'sys_enter_sendmsg', 'sys_exit_recvmsg']


def FileOffset(path, prefix):
    """The file offset of the first defined text symbol starting with `prefix`."""
    symbols = subprocess.run(['nm', path], capture_output=True, text=True, check=True).stdout
    address = next(int(line.split()[0], 16) for line in symbols.splitlines()
                   if len(line.split()) == 3 and line.split()[1] in 'Tt' and line.split()[2].startswith(prefix)
                   and not line.split()[2].endswith('.cold'))
    for line in subprocess.run(['readelf', '-lW', path], capture_output=True, text=True, check=True).stdout.splitlines():
        f = line.split()
        if f and f[0] == 'LOAD' and 'E' in f[6:-1]:
            offset, vaddr, size = int(f[1], 16), int(f[2], 16), int(f[5], 16)
            if vaddr <= address < vaddr + size: return address - vaddr + offset
    raise SystemExit(f'{prefix} is not in the code of {path}')


def Define(line):
    """One probe definition or removal (the kernel reads one a write)."""
    fd = os.open(EVENTS, os.O_WRONLY | os.O_APPEND)
    try:
        os.write(fd, (line + '\n').encode())
    finally:
        os.close(fd)


def Place():
    for file, probes in PROBES.items():
        path = os.path.join(BUILD, file)
        for name, (symbol, ret) in probes.items():
            Define(f"{'r' if ret else 'p'}:{GROUP}/{name} {path}:{FileOffset(path, symbol):#x}")


def Remove():
    for name in (name for probes in PROBES.values() for name in probes):
        try:
            Define(f'-:{GROUP}/{name}')
        except OSError:
            pass  # never placed


def Record(data):
    events = [f'-e{GROUP}:*'] + [f'-esyscalls:{s}' for s in SYSCALLS]
    with open(data + '.log', 'w') as log:
        subprocess.run(['perf', 'record', '-q', '-o', data] + events +
                       ['--', os.path.join(BUILD, 'benchmarks/LxTakeEndToEndBench'), 'demo'],
                       stdout=log, stderr=subprocess.STDOUT, check=True)
    text = subprocess.run(['perf', 'script', '-i', data, '-F', 'comm,tid,time,event,trace'],
                          capture_output=True, text=True, check=True).stdout
    events = []
    for line in text.splitlines():
        m = re.match(r'\s*(\S+)\s+(\d+)\s+([\d.]+):\s+\S+:(\w+):\s*(.*)', line)
        if not m: continue
        comm, tid, time, name, rest = m.groups()
        if name.startswith('sys_exit') and (rest.startswith('0xffff') or rest.strip() == '0x0'): continue
        fd = re.match(r'fd: (0x[0-9a-f]+)', rest)
        events.append((float(time), comm, int(tid), name, int(fd.group(1), 16) if fd else -1))
    return sorted(events)


CLIENT, DIST, RTR, EMU, DAEMON = 'LxTakeEndToEndB', 'LxDistributorCO', 'LxRtrServerCO', 'LxRouterEmulato', 'dbus-daemon'
NAMES = {DIST: 'distributor', RTR: 'router server'}


def Is(comm, name, tid=None, notFd=None):
    names = name if isinstance(name, tuple) else (name,)
    return lambda e: e[1] == comm and e[3] in names and (tid is None or e[2] == tid) and (notFd is None or e[4] != notFd)


def Hops(ev, parse, end):
    """The hops of the take parsed at ev[parse] (events up to `end`), or None when one is missing."""
    send = next((k for k in range(parse - 1, max(0, parse - 5000), -1) if Is(CLIENT, 'sys_enter_sendto')(ev[k])), None)
    if send is None: return None
    hops = [('client sends the take', send), ('distributor parses it', parse)]
    busFd = next((e[4] for e in ev[parse:end] if Is(DIST, 'sys_enter_sendmsg', ev[parse][2])(e)), -1)

    def Step(label, match):
        k = next((k for k in range(hops[-1][1] + 1, end) if match(ev[k])), None)
        hops.append((label, k))
        return k is not None

    def Crossing(sender, receiver, tid=None):
        # A bus call: its message leaves, the daemon reads and passes it on (not over a direct
        # link: those two steps are optional), the receiver's reader takes it (the thread that runs
        # it dispatches it next).
        return [(f'{NAMES[sender]} sends the message', Is(sender, 'sys_enter_sendmsg', tid)),
                ('bus daemon reads it', Is(DAEMON, 'sys_exit_recvmsg'), True),
                ('bus daemon passes it on', Is(DAEMON, 'sys_enter_sendmsg'), True),
                (f'{NAMES[receiver]} reads it', Is(receiver, 'sys_exit_recvmsg'))]

    steps = [('its bus call leaves', Is(DIST, 'busout', ev[parse][2]))] + Crossing(DIST, RTR, ev[parse][2])
    steps += [('router server dispatches it', Is(RTR, 'dispatch')),
             ('worker starts the take', Is(RTR, 'take')),
             ('command thread takes it', Is(RTR, 'exec'))]
    virtual = any(Is(RTR, 'vset')(e) for e in ev[parse:end])
    steps += ([('plug-in applies it', Is(RTR, 'vset')), ('applied, save queued', Is(RTR, 'vapplied')),
               ('save on disk', Is(RTR, ('vsaved', 'vcallsaved')))] if virtual else
              [('take leaves for the router', Is(RTR, 'sys_enter_sendto')),
               ('router reads it', Is(EMU, 'sys_exit_recvfrom')), ('router answers', Is(EMU, 'sys_enter_sendto')),
               ('router server reads the answer', Is(RTR, 'sys_exit_recvfrom'))])
    steps += [('change queued for notification', Is(RTR, 'queued')), ('burst handed to the dispatch', Is(RTR, 'handover')),
              ('sink call leaves', Is(RTR, 'busout'))]
    steps += Crossing(RTR, DIST)
    steps += [('distributor dispatches it', Is(DIST, 'dispatch')),
              ('distributor sink runs', Is(DIST, 'sink')),
              # Sent on the sink's thread when the socket takes it at once, else by the connection's writer.
              ('frame to the client leaves', Is(DIST, ('sys_enter_sendto', 'sys_enter_sendmsg'), notFd=busFd)),
              ('client receives it', Is(CLIENT, 'sys_exit_recvfrom'))]
    pending = []  # optional steps, found only between the steps around them
    for step in steps:
        label, match, optional = (tuple(step) + (False,))[:3]
        if optional:
            pending.append((label, match))
            continue
        before = hops[-1][1]
        if not Step(label, match): return None
        found, at = [], before + 1
        for optionalLabel, optionalMatch in pending:
            j = next((j for j in range(at, hops[-1][1]) if optionalMatch(ev[j])), None)
            if j is None:
                found = []
                break
            found.append((optionalLabel, j))
            at = j + 1
        hops[-1:-1] = found
        pending = []
    # Each step's time, process and thread: a step on another thread than the one before it is a
    # hand-off, the wake-up of a thread that slept.
    return ('virtual' if virtual else 'LXEP'), [(label, ev[k][0], (ev[k][1], ev[k][2])) for label, k in hops]


def Percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def Print(kind, takes):
    print(f'\n{kind} level: {len(takes)} single takes (microseconds; "hand-off": the share of takes whose step ran on another thread)')
    labels = [label for label, _, _ in takes[0]]
    for i in range(1, len(labels)):
        v = [(t[i][1] - t[i - 1][1]) * 1e6 for t in takes]
        handOff = sum(t[i][2] != t[i - 1][2] for t in takes) / len(takes)
        print(f'  {labels[i - 1]:34s} -> {labels[i]:34s} p50 {Percentile(v, .5):8.1f}  p99 {Percentile(v, .99):8.1f}'
              f'  hand-off {handOff:4.0%}')
    v = [(t[-1][1] - t[0][1]) * 1e6 for t in takes]
    print(f'  {"whole: take sent -> its change received":72s} p50 {Percentile(v, .5):8.1f}  p99 {Percentile(v, .99):8.1f}')
    h = [sum(t[i][2] != t[i - 1][2] for i in range(1, len(t))) for t in takes]
    print(f'  {"hand-offs on the path (threads woken one after the other)":72s} p50 {Percentile(h, .5):8d}')


def main():
    if os.geteuid() != 0: raise SystemExit('needs root (user-space probes and a network namespace)')
    Place()
    try:
        with tempfile.TemporaryDirectory(dir=BUILD) as scratch:
            ev = Record(os.path.join(scratch, 'hops.data'))
    finally:
        Remove()
    parses = [i for i, e in enumerate(ev) if e[3] == 'parse']
    byKind = {'LXEP': [], 'virtual': []}
    for n in range(len(parses) - 1):
        found = Hops(ev, parses[n], parses[n + 1])
        if not found or len(byKind[found[0]]) >= 500: continue
        same = byKind[found[0]] and [h[0] for h in byKind[found[0]][0]] == [h[0] for h in found[1]]
        if not byKind[found[0]] or same: byKind[found[0]].append(found[1])  # the path of the first take
    for kind, takes in byKind.items():
        if takes: Print(kind, takes)


if __name__ == '__main__':
    main()
