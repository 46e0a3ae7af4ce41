#!/usr/bin/env python3
"""drop-shared-folders.py <package.deb> <folder>...

Takes the entries of the given folders themselves (not what lies in them) out of a Debian
package's data: folders the system makes and no package lists (base-files makes /opt), which dpkg
would otherwise take for the package's own and remove with it once they are empty.
"""
import io
import sys
import tarfile


def read_ar(data):
    if data[:8] != b"!<arch>\n":
        sys.exit(f"{sys.argv[1]}: not a Debian package")
    members, pos = [], 8
    while pos < len(data):
        header = data[pos:pos + 60]
        size = int(header[48:58])
        members.append([header, data[pos + 60:pos + 60 + size]])
        pos += 60 + size + size % 2
    return members


def write_ar(members):
    out = bytearray(b"!<arch>\n")
    for header, body in members:
        out += header[:48] + str(len(body)).encode().ljust(10) + header[58:60] + body
        if len(body) % 2:
            out += b"\n"
    return bytes(out)


def without(body, names):
    source = tarfile.open(fileobj=io.BytesIO(body), mode="r:gz")
    result = io.BytesIO()
    with tarfile.open(fileobj=result, mode="w:gz", format=source.format) as target:
        for member in source.getmembers():
            if member.name.rstrip("/") not in names:
                target.addfile(member, source.extractfile(member) if member.isfile() else None)
    return result.getvalue()


def main():
    package = sys.argv[1]
    names = {"./" + folder.strip("/") for folder in sys.argv[2:]}
    with open(package, "rb") as f:
        members = read_ar(f.read())
    data = [m for m in members if m[0][:16].decode().strip().rstrip("/") == "data.tar.gz"]
    if len(data) != 1:
        sys.exit(f"{package}: no data.tar.gz")
    data[0][1] = without(data[0][1], names)
    with open(package, "wb") as f:
        f.write(write_ar(members))


main()
