#!/bin/sh
# The Debian package installed with apt into a clean Debian 12 root, as an administrator would,
# then its services run there as their units run them, then removed and purged:
#   clean-root.sh <cpack command> <build folder> [<checks>]
# <checks> (default clean-root-checks.sh) is the script of this folder that runs in the root.
# The root is made by mmdebstrap from the archive the host's apt uses (its Debian sources) with
# only what the checks themselves run (snmpwalk, dhclient, ip); it is kept as a tarball in
# $LX_TEST_CACHE (default /var/cache/lx4000-tests), named by a hash of what went into it, and
# apt's downloads are kept beside it, so a later run makes nothing anew. The root runs no systemd
# as process 1, so this is also the installation, removal and purge on a host without systemd.
# Everything happens in a mount namespace of its own (chroot): nothing of the host changes.
# The root's system bus gets a stand-in for systemd's unit states (LxTestUnitStates of the build).
# Exits 77 (skipped) without root, mmdebstrap or unshare.
set -eu
cpack=$1
build=$2
checks=${3:-clean-root-checks.sh}
here=$(cd "$(dirname "$0")" && pwd)
[ "$(id -u)" -eq 0 ] && command -v mmdebstrap >/dev/null && command -v unshare >/dev/null ||
  { echo "needs root, mmdebstrap and unshare"; exit 77; }

"$cpack" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$build"/packages/lx4000_*.deb)

cache=${LX_TEST_CACHE:-/var/cache/lx4000-tests}
mkdir -p "$cache/archives/partial"
sources=$(grep -l '^Suites:.*bookworm' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
[ -n "$sources" ] || { echo "FAILED: no Debian 12 sources in /etc/apt/sources.list.d"; exit 1; }
tools=snmp,isc-dhcp-client,iproute2,nftables
key=$( (echo "bookworm apt $tools"; cat "$sources") | sha256sum | cut -c1-16)
tarball="$cache/debian12-$key.tar"
if [ ! -f "$tarball" ]; then
  mmdebstrap --quiet --variant=apt --include="$tools" bookworm "$cache/new.tar" "$sources"
  mv "$cache/new.tar" "$tarball"
fi

work=$(mktemp -d /tmp/lxcleanroot.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/root"
tar -xf "$tarball" -C "$work/root"
cp "$deb" "$work/root/tmp/lx4000.deb"
cp /etc/resolv.conf "$work/root/etc/resolv.conf"

unshare --mount --propagation private sh -eu "$here/$checks" "$work/root" "$cache/archives" \
  "$build/bin/LxTestUnitStates"
echo "$checks: passed on a clean Debian 12 root"
