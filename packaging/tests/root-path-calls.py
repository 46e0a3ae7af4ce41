#!/usr/bin/env python3
"""Path-based system calls a root process made inside a folder another account may write.

    root-path-calls.py folders <root> <account uid> <account gid> <shown as>
        The folders under <root> that the account may write, now: its own, ones its group may
        write, and every folder everyone may write (/tmp, /var/tmp, /dev/shm among them: the
        sticky bit keeps another's entries there, not the names that are free); each printed as
        the traced processes see it (<shown as> in place of <root>: "/" for a chroot of <root>,
        <root> itself else), a sticky one followed by a tab and "sticky". An account uid of -1
        (no account yet) lists the folders everyone may write.
    root-path-calls.py check <trace> <folders> [--log <install log>] [--chroot <root>]
        Every call of <trace> that looks a path up in one of <folders> (a file of such lines)
        with euid 0, printed; exit code 1 when there is one, 0 when there is none. With
        --chroot, the traced processes ran chrooted in <root>: the folder descriptors strace
        shows as this host sees them are taken as they saw them, and a process's calls count
        once it, or the process it comes from, has entered the root.

<trace> is what `strace -f -qq -y -o <trace> -e trace=%file,%desc,%creds,%process` wrote of a run
started as root. Each process's effective uid is followed (a child takes its parent's, a
successful setuid, setreuid or setresuid changes it), so the calls of a process that has become
another account do not count. A call counts when a folder its path is looked up in (any folder
above the entry it names) is one of <folders>, unless root made that folder, or took it for
itself, earlier in the run and has not given it away since. The exceptions: the install log,
to which root appends itself, so opening it and the folders above it without following a link
(O_NOFOLLOW) and examining them without following one (AT_SYMLINK_NOFOLLOW) do not count; and
a file root makes itself with O_CREAT|O_EXCL (which fails on any entry already there), whose
later calls do not count either where its folder is sticky (no other account may move it).
"""
import os
import re
import stat
import sys

# The path arguments of each call (by position), and which argument is the folder descriptor each
# is relative to (None: the current folder; a path of its own is absolute or relative to it).
PATH_CALLS = {
    "open": [(0, None)], "creat": [(0, None)], "openat": [(1, 0)], "openat2": [(1, 0)],
    "mkdir": [(0, None)], "mkdirat": [(1, 0)], "mknod": [(0, None)], "mknodat": [(1, 0)],
    "unlink": [(0, None)], "unlinkat": [(1, 0)], "rmdir": [(0, None)],
    "rename": [(0, None), (1, None)], "renameat": [(1, 0), (3, 2)], "renameat2": [(1, 0), (3, 2)],
    "link": [(0, None), (1, None)], "linkat": [(1, 0), (3, 2)],
    "symlink": [(1, None)], "symlinkat": [(2, 1)],
    "chmod": [(0, None)], "fchmodat": [(1, 0)], "fchmodat2": [(1, 0)],
    "chown": [(0, None)], "lchown": [(0, None)], "fchownat": [(1, 0)],
    "stat": [(0, None)], "lstat": [(0, None)], "newfstatat": [(1, 0)], "fstatat64": [(1, 0)], "statx": [(1, 0)],
    "access": [(0, None)], "faccessat": [(1, 0)], "faccessat2": [(1, 0)],
    "readlink": [(0, None)], "readlinkat": [(1, 0)], "truncate": [(0, None)], "utimensat": [(1, 0)],
    "chdir": [(0, None)], "execve": [(0, None)], "execveat": [(1, 0)], "statfs": [(0, None)],
    "getxattr": [(0, None)], "lgetxattr": [(0, None)], "setxattr": [(0, None)], "lsetxattr": [(0, None)],
    "listxattr": [(0, None)], "llistxattr": [(0, None)], "removexattr": [(0, None)], "lremovexattr": [(0, None)],
    "inotify_add_watch": [(1, None)],
}
FORKS = {"clone", "clone3", "fork", "vfork"}

LINE = re.compile(r"^(\d+)\s+(.*)$")
CALL = re.compile(r"^([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+|\?)")


def split_arguments(text):
    """The top-level arguments of a call's text (strings, braces and brackets kept whole)."""
    parts, depth, current, quoted, escaped = [], 0, "", False, False
    for ch in text:
        if quoted:
            current += ch
            if escaped:
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch == '"':
                quoted = False
            continue
        if ch == '"':
            quoted = True
        elif ch in "{[(":
            depth += 1
        elif ch in "}])":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def unquote(argument):
    """The string of a quoted argument ("..." possibly followed by "..." when cut), else None."""
    m = re.match(r'^"((?:[^"\\]|\\.)*)"', argument)
    if not m:
        return None
    return bytes(m.group(1), "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")


def folder_of(argument):
    """The path of a folder descriptor as strace -y shows it (5</a/b>); None for AT_FDCWD."""
    m = re.match(r"^-?\d+<(.*)>$", argument)
    return m.group(1) if m else None


# Folders everyone may write that lie on the kernel's file systems the walk does not enter.
SHARED_ON_MOUNTS = ("dev/shm", "dev/mqueue", "run/lock")


def writable_by(st, uid, gid):
    """Whether the account (or anyone) may add entries to a folder; None when not."""
    if st.st_mode & stat.S_IWOTH or st.st_uid == uid or (st.st_gid == gid and st.st_mode & stat.S_IWGRP):
        return "sticky" if st.st_mode & stat.S_ISVTX and st.st_uid != uid else ""
    return None


def account_writable_folders(root, uid, gid):
    folders = {}
    for name in SHARED_ON_MOUNTS:
        try:
            st = os.lstat(os.path.join(root, name))
        except OSError:
            continue
        if stat.S_ISDIR(st.st_mode) and st.st_mode & stat.S_IWOTH:
            folders[os.path.join(root, name)] = writable_by(st, uid, gid)
    for here, subfolders, _ in os.walk(root):
        for name in list(subfolders):
            path = os.path.join(here, name)
            try:
                st = os.lstat(path)
            except OSError:
                continue
            if not stat.S_ISDIR(st.st_mode):
                subfolders.remove(name)
                continue
            if os.path.ismount(path) and path != root:
                subfolders.remove(name)  # the kernel's file systems and the run's own tmpfs
                continue
            kind = writable_by(st, uid, gid)
            if kind is not None:
                folders[path] = kind
    return folders


def joined_calls(trace):
    """(pid, call text) for each call, its unfinished and resumed halves joined."""
    pending = {}
    with open(trace, encoding="utf-8", errors="replace") as lines:
        for raw in lines:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, text = int(m.group(1)), m.group(2)
            if text.endswith("<unfinished ...>"):
                pending[pid] = text[: -len("<unfinished ...>")]
                continue
            resumed = re.match(r"^<\.\.\. [a-z0-9_]+ resumed>(.*)$", text)
            if resumed:
                text = pending.pop(pid, "") + resumed.group(1)
            yield pid, text


def list_folders(root, uid, gid, shown):
    root = os.path.realpath(root)
    for folder, kind in sorted(account_writable_folders(root, uid, gid).items()):
        seen = os.path.normpath(shown.rstrip("/") + "/" + os.path.relpath(folder, root))
        print(seen + ("\t" + kind if kind else ""))
    return 0


def exclusive_creation(name, arguments):
    """Whether the call makes a new file that no entry already there may stand for."""
    position = {"open": 1, "openat": 2, "openat2": 2}.get(name)
    if position is None or position >= len(arguments):
        return False
    return "O_CREAT" in arguments[position] and "O_EXCL" in arguments[position]


def safe_log_call(name, arguments, full, log):
    """Whether the call is one of root's own appends to the install log, as they are made."""
    if log is None or not (full == log or log.startswith(full + "/")):
        return False
    flags = " ".join(arguments[2:])
    if name in ("openat", "open"):
        return "O_NOFOLLOW" in flags and (full != log or "O_NONBLOCK" in flags)
    return name in ("newfstatat", "fstatat64", "statx") and "AT_SYMLINK_NOFOLLOW" in flags


def as_seen(path, chroot):
    """A path strace -y shows as this host sees it, as the traced process saw it."""
    if path and chroot and (path == chroot or path.startswith(chroot + "/")):
        return "/" + path[len(chroot):].lstrip("/")
    return path


def new_owner(name, arguments, chroot):
    """The entry a change of owner gives, and the uid it gives it to; (None, None) for other calls."""
    try:
        if name == "fchown" and len(arguments) >= 2:
            return as_seen(folder_of(arguments[0]), chroot), int(arguments[1])
        if name in ("chown", "lchown") and len(arguments) >= 2:
            return os.path.normpath(unquote(arguments[0]) or ""), int(arguments[1])
        if name == "fchownat" and len(arguments) >= 3:
            base, entry = as_seen(folder_of(arguments[0]), chroot), unquote(arguments[1])
            if base and entry is not None:
                return os.path.normpath(base + "/" + entry) if entry else base, int(arguments[2])
    except ValueError:
        pass
    return None, None


def check(trace, folders_file, log, chroot):
    writable, sticky, plain = set(), set(), set()
    with open(folders_file, encoding="utf-8") as listed:
        for line in listed:
            folder, _, kind = line.rstrip("\n").partition("\t")
            if folder:
                writable.add(folder)
                (sticky if kind == "sticky" else plain).add(folder)
    # A folder that was the account's own at some phase keeps no entry of root's from it.
    sticky -= plain
    # Folders root makes, or takes for itself, in the run are its own until it gives them away:
    # calls in them meanwhile do not count.
    fresh = set()
    # With --chroot, a process acts in the root once it (or a process it comes from) has entered
    # it: the host's paths the tracer and chroot itself look up before do not count.
    euid, inside, first, found = {}, {}, None, []
    for pid, text in joined_calls(trace):
        if first is None:
            first = pid
            euid[pid] = 0
        call = CALL.match(text)
        if not call:
            continue
        name, arguments, result = call.group(1), split_arguments(call.group(2)), call.group(3)
        own = euid.setdefault(pid, 0)
        entered = inside.setdefault(pid, chroot is None)
        if name in FORKS and result != "?" and int(result) > 0:
            # The child may have run (and changed its uid) before its parent's call returned.
            euid.setdefault(int(result), own)
            inside.setdefault(int(result), entered)
        elif name == "chroot" and result == "0":
            inside[pid] = True
            continue
        elif name in ("setuid", "setreuid", "setresuid") and result == "0":
            wanted = arguments[0] if name == "setuid" else arguments[1]
            if wanted != "-1":
                euid[pid] = int(wanted)
        if own == 0 and result == "0":
            entry, uid = new_owner(name, arguments, chroot)
            if entry and uid == 0:
                fresh.add(entry)  # root's (again): the account may not write in it now
            elif entry:
                fresh.discard(entry)
        if own != 0 or not entered or name not in PATH_CALLS:
            continue
        for position, folder_position in PATH_CALLS[name]:
            if position >= len(arguments):
                continue
            path = unquote(arguments[position])
            if not path:
                continue
            base = folder_of(arguments[folder_position]) if folder_position is not None else None
            base = as_seen(base, chroot)
            if not path.startswith("/"):
                if base is None:
                    continue  # relative to a current folder the trace does not follow
                path = base + "/" + path
            full = os.path.normpath(path)
            if safe_log_call(name, arguments, full, log):
                continue
            if name in ("mkdir", "mkdirat") and result == "0":
                fresh.add(full)
            made = exclusive_creation(name, arguments) and not result.startswith("-") and result != "?"
            if made and os.path.dirname(full) in sticky:
                fresh.add(full)
            # Each name of the path is looked up in the folder above it: that counts where another
            # account may write the folder, unless the entry is root's own and none may move it.
            entry, above = full, os.path.dirname(full)
            while above != os.path.dirname(above):
                own_entry = (made and entry == full) or (entry in fresh and above in sticky)
                if above in writable and above not in fresh and not own_entry:
                    found.append((pid, above, text))
                    break
                entry, above = above, os.path.dirname(above)
    for pid, folder, text in found:
        print(f"root process {pid} looks up a path in {folder}, which the account may write: {text}")
    return 1 if found else 0


def main():
    a = sys.argv[1:]
    if len(a) == 5 and a[0] == "folders":
        return list_folders(a[1], int(a[2]), int(a[3]), a[4])
    if len(a) >= 3 and a[0] == "check" and len(a) % 2 == 1:
        options = dict(zip(a[3::2], a[4::2]))
        if set(options) <= {"--log", "--chroot"}:
            log = os.path.normpath(options["--log"]) if "--log" in options else None
            chroot = os.path.realpath(options["--chroot"]) if "--chroot" in options else None
            return check(a[1], a[2], log, chroot)
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
