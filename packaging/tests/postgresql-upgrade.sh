#!/bin/sh
# The controller of a package installed in a scratch root moved to a PostgreSQL server whose
# superuser needs a password, as an administrator moves it (/db --postgresql with the password in
# PGPASSWORD), then upgraded as apt runs the package's scripts: without PGPASSWORD. The upgrade
# must end well, keep the catalogs' data and their back end, and the password /db kept must be
# root's alone and in no log:
#   postgresql-upgrade.sh <scratch root> <package>
# The server is a cluster of its own (postgresql-controller.sh), stopped and removed at the end.
# Called by install-remove.sh; exits 77 (skipped) without PostgreSQL's server programs, psql or
# the user postgres.
set -eu
root=$1
deb=$2
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)/initdb" ] && command -v psql >/dev/null &&
  id postgres >/dev/null 2>&1 || { echo "needs PostgreSQL's server programs, psql and the user postgres"; exit 77; }

work=$(mktemp -d /tmp/lxpkgpg.XXXXXX)
chmod 0711 "$work"  # the server's user reaches its cluster inside
pg="$work/cluster"
pg_run=""
. "$here/postgresql-controller.sh"
trap 'stop_cluster; rm -rf "$work"' EXIT
out="$work/out.log"
fail() { echo "FAILED: $*"; [ -f "$out" ] && sed 's/^/  | /' "$out"; exit 1; }
start_cluster

setup="$root/opt/quorvex/ardo/bin/LX4000Se"
log="$root/var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log"
PGPASSWORD=$password "$setup" /db --postgresql --db-server=127.0.0.1 --db-port="$port" --db-superuser=lxsuper \
  --root="$root" > "$out" 2>&1 || fail "/db --postgresql"
sql "INSERT INTO LxMigration (Number, What) VALUES (0, 'kept')" > "$out" 2>&1 || fail "the operator's row"

unset PGPASSWORD
dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null -i "$deb" > "$out" 2>&1 ||
  fail "the upgrade without PGPASSWORD"
grep 'Verification is a' "$log" | tail -n 1 | grep -q SUCCESS || fail "the upgrade did not verify"
check_kept_after_upgrade "$out"
echo "a controller on PostgreSQL whose superuser needs a password was upgraded without PGPASSWORD"
