#!/bin/sh
# Root's whole setup on the clean root of clean-root.sh, traced, in its mount namespace:
#   clean-root-traced.sh <root> <apt archives> <unit-state stand-in (unused)>
# A first installation with apt, dpkg-reconfigure, each step of LX4000Se, /db moving the controller
# to PostgreSQL, an upgrade to a raised version on it, removal and purge run under strace, which
# follows every process and its effective uid; the test fails on any path call a process running
# as root makes in a folder another account may write: the services account's, and those every
# account writes (/tmp, /var/tmp, /dev/shm). root-path-calls.py says which calls count, and the
# exceptions: root's own appends to the install log, and a file root makes itself with O_EXCL.
# The calls of a child that has become the services account do not count. On the PostgreSQL
# phases a Kerberos credentials cache waits for root in /tmp, as any account may leave one.
# Exits 77 (skipped) without strace or python3.
set -eu
root=$1
archives=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v strace >/dev/null && command -v python3 >/dev/null || { echo "needs strace and python3"; exit 77; }
work=$(mktemp -d /tmp/lxtraced.XXXXXX)
trap 'rm -rf "$work"' EXIT
out="$work/out.log"
fail() { echo "FAILED: $*"; [ -f "$out" ] && sed 's/^/  | /' "$out"; exit 1; }
. "$here/clean-root-mounts.sh"

in_root apt-get update -q > "$out" 2>&1 || fail "apt-get update"
# The package and the next release (the same package with a raised version) in a folder of
# root's: apt reads what it installs from there, not from /tmp.
debs=/var/cache/lx4000-debs
mkdir -m 0755 "$root$debs"
cp "$root/tmp/lx4000.deb" "$root$debs/lx4000.deb"
dpkg-deb -R "$root/tmp/lx4000.deb" "$work/next"
sed -i 's/^Version: .*/&+next1/' "$work/next/DEBIAN/control"
dpkg-deb -b "$work/next" "$root$debs/lx4000-next.deb" >/dev/null

log=/var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log
folders="$work/folders"
: > "$folders"
found=0
# The folders the services account, or any account, may write now, added to those of the phases
# before (a purge takes the account's; its calls are checked against what there was).
account_folders() {
  if in_root id ArdoServices >/dev/null 2>&1; then
    python3 "$here/root-path-calls.py" folders "$root" "$(in_root id -u ArdoServices)" "$(in_root id -g ArdoServices)" / \
      >> "$folders"
  else
    python3 "$here/root-path-calls.py" folders "$root" -1 -1 / >> "$folders"
  fi
  sort -u -o "$folders" "$folders"
}
account_folders
# Runs a phase under the tracer in the root, then checks what root did in it. In a PID namespace
# of its own: the purge ends every process of the services account's number, which on this host
# may be another account's.
traced() {
  phase=$1
  shift
  unshare --pid --fork --kill-child strace -f -qq -y -o "$work/$phase.trace" -e trace=%file,%desc,%creds,%process \
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@" \
    > "$out" 2>&1 || fail "$phase: $*"
  account_folders
  if ! python3 "$here/root-path-calls.py" check "$work/$phase.trace" "$folders" --log "$log" --chroot "$root" \
      > "$work/$phase.found"; then
    found=1
    echo "FAILED: $phase ($*): $(wc -l < "$work/$phase.found") path calls of root's in the services account's folders:"
    sed -E 's/^root process [0-9]+ looks up a path in ([^,]*), which the account may write: ([a-z0-9_]+)\(.*/\2 in \1/' \
      "$work/$phase.found" | sort | uniq -c | sort -rn | head -n 20 | sed 's/^/  | /'
    echo "  the first of them:"
    head -n 5 "$work/$phase.found" | cut -c1-400 | sed 's/^/  | /'
  fi
}

traced install apt-get install -y -q --no-install-recommends "$debs/lx4000.deb"
if in_root test -x /usr/sbin/dpkg-reconfigure; then
  traced reconfigure dpkg-reconfigure lx4000
else
  echo "no dpkg-reconfigure in the root (debconf): that phase is not traced"
fi
for step in /cu /i /s /u /k /f /w /db /r; do
  traced "step${step#/}" /opt/quorvex/ardo/bin/LX4000Se "$step"
done
# The controller moved to PostgreSQL (the archive's, a cluster of the test's in the root whose
# superuser needs a password), as an administrator moves it: root makes the catalogs and logins
# there, and the account's child their logins' file. The upgrade then runs on PostgreSQL.
pg=/var/tmp/lxpg
pg_run=in_root
. "$here/postgresql-controller.sh"
install_in_root
trap 'stop_cluster; rm -rf "$work"' EXIT
start_cluster
# What any account may leave for root's libpq: root's default Kerberos credentials cache (a FIFO
# there would hold a GSSAPI attempt for ever; this file would have root read its bytes).
as_postgres sh -c 'echo planted > /tmp/krb5cc_0'
traced postgresql PGPASSWORD="$password" /opt/quorvex/ardo/bin/LX4000Se /db --postgresql --db-server=127.0.0.1 \
  --db-port="$port" --db-superuser=lxsuper
traced upgrade apt-get install -y -q --no-install-recommends "$debs/lx4000-next.deb"
grep -q '"DbBackend"="postgresql"' "$root/opt/quorvex/ardo/etc/HKLM.reg" || fail "the upgrade left PostgreSQL"
traced remove apt-get remove -y -q lx4000
traced purge apt-get purge -y -q lx4000
[ "$found" = 0 ] || exit 1
echo "no root process made a path call in a folder the services account may write"
