#!/bin/sh
# The controller of a package installed in a scratch root moved to a PostgreSQL server whose
# superuser needs a password, as an administrator moves it (/db --postgresql with the password in
# PGPASSWORD), then upgraded as apt runs the package's scripts: without PGPASSWORD. The upgrade
# must end well, keep the catalogs' data and their back end, and the password /db kept must be
# root's alone and in no log:
#   postgresql-upgrade.sh <scratch root> <package>
# The server is a cluster of its own (run by the user postgres, on 127.0.0.1 and a socket in its
# folder, every login by password), stopped and removed at the end. Called by install-remove.sh;
# exits 77 (skipped) without PostgreSQL's server programs, psql or the user postgres.
set -eu
root=$1
deb=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] && command -v psql >/dev/null && id postgres >/dev/null 2>&1 ||
  { echo "needs PostgreSQL's server programs, psql and the user postgres"; exit 77; }

pg=$(mktemp -d /tmp/lxpkgpg.XXXXXX)
as_postgres() { setpriv --reuid=postgres --regid=postgres --init-groups "$@"; }
stop() {
  as_postgres "$bin/pg_ctl" -D "$pg/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$pg"
}
trap stop EXIT
fail() { echo "FAILED: $*"; for f in "$pg"/*.log; do [ -f "$f" ] && sed 's/^/  | /' "$f"; done; exit 1; }
chown postgres: "$pg"
# A password with the characters a password file escapes.
password='se:cr\et'
printf '%s\n' "$password" > "$pg/password"
chown postgres: "$pg/password"
as_postgres "$bin/initdb" -D "$pg/data" -U lxsuper --pwfile="$pg/password" --auth=scram-sha-256 -E UTF8 --locale=C \
  --no-sync > "$pg/initdb.log" 2>&1 || fail "initdb"
# A port found free may be taken meanwhile: then the next.
port=""
for candidate in $(shuf -i 20000-60000 -n 5); do
  if as_postgres "$bin/pg_ctl" -D "$pg/data" -w -l "$pg/server.log" \
       -o "-p $candidate -k $pg -c listen_addresses=127.0.0.1 -c fsync=off" start > /dev/null 2>&1; then
    port=$candidate
    break
  fi
done
[ -n "$port" ] || fail "the server did not start"
sql() { PGPASSWORD=$password psql -X -q -t -A -h 127.0.0.1 -p "$port" -U lxsuper -d control -c "$1"; }

setup="$root/opt/quorvex/ardo/bin/LX4000Se"
log="$root/var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log"
PGPASSWORD=$password "$setup" /db --postgresql --db-server=127.0.0.1 --db-port="$port" --db-superuser=lxsuper \
  --root="$root" > "$pg/setup.log" 2>&1 || fail "/db --postgresql"
sql "INSERT INTO LxMigration (Number, What) VALUES (0, 'kept')" || fail "the operator's row"

unset PGPASSWORD
dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null -i "$deb" > "$pg/upgrade.log" 2>&1 ||
  fail "the upgrade without PGPASSWORD"
grep 'Verification is a' "$log" | tail -n 1 | grep -q SUCCESS || fail "the upgrade did not verify"
grep -q '"DbBackend"="postgresql"' "$root/opt/quorvex/ardo/etc/HKLM.reg" || fail "the upgrade left PostgreSQL"
[ "$(sql "SELECT What FROM LxMigration WHERE Number = 0")" = kept ] || fail "the upgrade lost the catalog's data"
[ "$(stat -c %u:%a "$root/etc/lx4000")" = 0:700 ] && [ "$(stat -c %u:%a "$root/etc/lx4000/pgpass")" = 0:600 ] ||
  fail "the kept password is not root's alone: $(ls -ld "$root/etc/lx4000" "$root/etc/lx4000/pgpass")"
! grep -rqF "$password" "$root/var/opt/quorvex/ardo/userlocal/logs" "$pg/setup.log" "$pg/upgrade.log" ||
  fail "the password is in a log"
echo "a controller on PostgreSQL whose superuser needs a password was upgraded without PGPASSWORD"
