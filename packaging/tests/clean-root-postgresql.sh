#!/bin/sh
# In the clean root of clean-root-checks.sh, with the package installed: the controller moved to a
# PostgreSQL server whose superuser needs a password, as an administrator moves it (/db
# --postgresql, the password in PGPASSWORD), then upgraded to a raised version with apt, as an
# administrator upgrades it. apt runs the package's scripts without PGPASSWORD: the upgrade must
# end well, keep the catalog's data and its back end, and the password /db kept must be root's
# alone and in no log:
#   clean-root-postgresql.sh <root> <package>
# PostgreSQL comes from the archive; its own cluster is not started (the root's policy says so):
# the server is a cluster of the test's in the root (postgresql-controller.sh), stopped at the end.
# Then an operator's account reads the catalog with the read-only login its group may read. What
# the upgrade printed is kept in the root's /tmp/upgrade.log.
set -eu
root=$1
deb=$2
here=$(cd "$(dirname "$0")" && pwd)
out="$root/tmp/out.log"
fail() { echo "FAILED: $*"; [ -f "$out" ] && sed 's/^/  | /' "$out"; exit 1; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

pg=/var/tmp/lxpg
pg_run=in_root
. "$here/postgresql-controller.sh"
install_in_root
trap stop_cluster EXIT
start_cluster

in_root PGPASSWORD="$password" /opt/quorvex/ardo/bin/LX4000Se /db --postgresql --db-server=127.0.0.1 \
  --db-port="$port" --db-superuser=lxsuper > "$out" 2>&1 || fail "/db --postgresql"
sql "INSERT INTO LxMigration (Number, What) VALUES (0, 'kept')" > "$out" 2>&1 || fail "the operator's row"

# The same package with a raised version: apt upgrades to it. Its control alone changes (its
# data, which leaves /opt and /var/opt to the system, stays as it is).
version=$(in_root dpkg-query -W -f='${Version}' lx4000)
next="$root/tmp/next"
rm -rf "$next" "$root/tmp/lx4000-next.deb"
mkdir -p "$next/control"
(cd "$next" && ar x "$deb" && tar -xzf control.tar.gz -C control)
sed -i "s/^Version: .*/Version: $version+next1/" "$next/control/control"
(cd "$next" && tar -czf control.tar.gz -C control . &&
  ar rc "$root/tmp/lx4000-next.deb" debian-binary control.tar.gz data.tar.gz)
rm -rf "$next"
in_root apt-get install -y -q --no-install-recommends /tmp/lx4000-next.deb > "$out" 2>&1 || fail "the upgrade with apt"
[ "$(in_root dpkg-query -W -f='${Status} ${Version}' lx4000)" = "install ok installed $version+next1" ] ||
  fail "after the upgrade the package is $(in_root dpkg-query -W -f='${Status} ${Version}' lx4000)"
grep -q 'LX4000 Verification is a SUCCESS' "$out" || fail "the upgrade did not verify"
check_kept_after_upgrade "$out"
# What the upgrade said, for the checks of what it met in the account's tree.
cp "$out" "$root/tmp/upgrade.log"

# The operators' accounts of clean-root-services.sh: lxalice, in the operators' group, reads the
# read-only login's file and reads the catalog with it, and may write nothing there; lxbob, outside
# the group, is told by lxroute in one line which file it may not read and the group to join, before
# it looks for a controller (none runs here).
reader=/opt/quorvex/ardo/db/dblogins.reader
[ "$(in_root stat -c '%U:%G %a' "$reader")" = "ArdoServices:ArdoOperators 640" ] ||
  fail "the read-only login's file is not the operators' group's to read: $(ls -l "$root$reader")"
! grep -q '^LxSa' "$root$reader" || fail "the operators' file holds the administration login"
as_operator() {
  user=$1
  shift
  in_root setpriv --reuid="$user" --regid="$(in_root id -g "$user")" --init-groups env HOME="/home/$user" "$@"
}
reader_sql() {
  as_operator lxalice sh -c 'PGPASSWORD=$(sed -n "s/^LxDataRdr=//p" "$1") psql -X -q -t -A -h 127.0.0.1 -p "$2" \
    -U LxDataRdr -d control -c "$3"' sh "$reader" "$port" "$1"
}
[ "$(reader_sql "SELECT What FROM LxMigration WHERE Number = 0" 2> "$out")" = kept ] ||
  fail "an operator does not read the catalog with the read-only login"
! reader_sql "INSERT INTO LxMigration (Number, What) VALUES (-1, 'operator')" > "$out" 2>&1 ||
  fail "the operators' login writes in the catalog"
code=0
as_operator lxbob /opt/quorvex/ardo/bin/lxroute TAKE SRC05 DST10 > "$out" 2>&1 || code=$?
[ "$code" = 1 ] && [ "$(grep -c "^lxroute: Cannot read the catalogs' read-only login $reader.*adduser <account> ArdoOperators" "$out")" = 1 ] &&
  ! grep -q 'SUBCOMMANDS\|Error' "$out" || fail "an account outside the operators' group is not told in one line (exit $code)"
echo "clean root: a controller on PostgreSQL whose superuser needs a password was upgraded with apt," \
  "an operator reads its catalog with the read-only login"
