# Sourced by the package tests that upgrade a controller on a PostgreSQL server whose superuser
# needs a password. The server: a cluster of their own in the new folder $pg, made and run by the
# user postgres, on 127.0.0.1 and a port of its own (and a socket in $pg), every login by
# password. Every command runs through $pg_run, a command prefix: empty on the host, in_root for
# a clean root (then $pg is a folder of the root's). The sourcing script defines fail and $root
# (the installed root, as the host sees it). start_cluster sets port; the superuser is lxsuper,
# its password $password (with the characters a password file escapes); sql runs one statement
# on the catalog control; stop_cluster stops the server; check_kept_after_upgrade checks what an
# upgrade must keep. install_in_root installs the archive's PostgreSQL into a clean root (its
# output in $out), its server not started by the package.
password='se:cr\et'
as_postgres() { $pg_run setpriv --reuid=postgres --regid=postgres --init-groups "$@"; }
install_in_root() {
  printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
  chmod 0755 "$root/usr/sbin/policy-rc.d"
  in_root apt-get install -y -q --no-install-recommends postgresql > "$out" 2>&1 || fail "apt install postgresql"
  rm "$root/usr/sbin/policy-rc.d"
}
pg_bin() { $pg_run sh -c 'ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1'; }

start_cluster() {
  bin=$(pg_bin)
  $pg_run mkdir -p "$pg"
  $pg_run sh -c 'printf "%s\n" "$1" > "$2"' sh "$password" "$pg/password"
  $pg_run chown -R postgres: "$pg"
  as_postgres "$bin/initdb" -D "$pg/data" -U lxsuper --pwfile="$pg/password" --auth=scram-sha-256 -E UTF8 \
    --locale=C --no-sync > /dev/null 2>&1 || fail "initdb in $pg"
  # A port found free may be taken meanwhile: then the next.
  port=""
  for candidate in $(shuf -i 20000-60000 -n 5); do
    if as_postgres "$bin/pg_ctl" -D "$pg/data" -w -l "$pg/server.log" \
         -o "-p $candidate -k $pg -c listen_addresses=127.0.0.1 -c fsync=off" start > /dev/null 2>&1; then
      port=$candidate
      return 0
    fi
  done
  fail "the PostgreSQL server did not start: $($pg_run tail -n 20 "$pg/server.log")"
}

sql() { $pg_run env PGPASSWORD="$password" psql -X -q -t -A -h 127.0.0.1 -p "$port" -U lxsuper -d control -c "$1"; }

stop_cluster() { as_postgres "$(pg_bin)/pg_ctl" -D "$pg/data" -m immediate stop > /dev/null 2>&1 || true; }

# What the upgrade must have kept: the back end, the operator's row of the catalog ('kept'), the
# password /db kept root's alone, and in neither the install logs nor the files named.
check_kept_after_upgrade() {
  grep -q '"DbBackend"="postgresql"' "$root/opt/quorvex/ardo/etc/HKLM.reg" || fail "the upgrade left PostgreSQL"
  [ "$(sql "SELECT What FROM LxMigration WHERE Number = 0")" = kept ] || fail "the upgrade lost the catalog's data"
  [ "$(stat -c %u:%a "$root/etc/lx4000")" = 0:700 ] && [ "$(stat -c %u:%a "$root/etc/lx4000/pgpass")" = 0:600 ] ||
    fail "the kept password is not root's alone: $(ls -ld "$root/etc/lx4000" "$root/etc/lx4000/pgpass")"
  ! grep -rqF -D skip "$password" "$root/var/opt/quorvex/ardo/userlocal/logs" "$@" || fail "the password is in a log"
}
