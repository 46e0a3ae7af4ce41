#!/bin/sh
# The checks of clean-root.sh, in its mount namespace:
#   clean-root-checks.sh <root> <apt archives> <unit-state stand-in>
# The root gets the kernel's file systems and an empty /run (no systemd as process 1), apt keeps
# its downloads in <apt archives>.
set -eu
root=$1
archives=$2
unit_states=$3
here=$(cd "$(dirname "$0")" && pwd)
out="$root/tmp/out.log"
fail() { echo "FAILED: $*"; [ -f "$out" ] && sed 's/^/  | /' "$out"; exit 1; }
. "$here/clean-root-mounts.sh"
dpkg_status() { in_root dpkg-query -W -f='${Status}' lx4000 2>/dev/null || true; }
# The one line that says what a host without systemd does without.
skipped_line() {
  n=$(grep -c '^No systemd on this host' "$out" || true)
  [ "$n" -ge 1 ] || fail "$1: no line saying what was skipped without systemd"
}

in_root apt-get update -q > "$out" 2>&1 || fail "apt-get update"
# As an administrator installs it: its dependencies from the archive, nothing forced.
in_root apt-get install -y -q --no-install-recommends /tmp/lx4000.deb > "$out" 2>&1 || fail "apt install"
[ "$(dpkg_status)" = "install ok installed" ] || fail "the package is $(dpkg_status)"
skipped_line "install"
grep -q 'LX4000 Verification is a SUCCESS' "$out" || fail "the installation did not verify"
[ -f "$root/opt/quorvex/ardo/db/control.db" ] || fail "no control catalog"
# The folders the services write are their account's.
for folder in etc config usersys/live; do
  [ "$(in_root stat -c %U "/opt/quorvex/ardo/$folder")" = ArdoServices ] || fail "$folder is not the services' account's"
done
# The entries of the services account's folders (each in a folder of that account's), and their
# kinds: as installed here, and again once the controller has run.
accounts_entries() {
  in_root find /opt/quorvex/ardo /var/opt/quorvex/ardo -xdev -type d -user ArdoServices |
    while IFS= read -r folder; do in_root find "$folder" -mindepth 1 -maxdepth 1 -printf '%p %y\n' < /dev/null; done | sort
}
accounts_entries > "$root/root/installed-entries"
# Installed disabled, as its unit says.
[ ! -L "$root/etc/systemd/system/multi-user.target.wants/LxDHCP.service" ] || fail "LxDHCP is enabled at install"

# The services as their units run them, in a network namespace of their own, on the demo
# configuration (a new catalog gets it).
rm "$root/opt/quorvex/ardo/db/control.db"
in_root /opt/quorvex/ardo/bin/LX4000Se /db --demo-configuration > "$out" 2>&1 || fail "the demo configuration"

unshare --net sh -eu "$here/clean-root-services.sh" "$root" "$unit_states" || exit 1
# The boot empties /tmp: the package is kept for the upgrade on PostgreSQL below.
cp "$root/tmp/lx4000.deb" "$root/var/tmp/lx4000.deb"
sh -eu "$here/clean-root-booted.sh" "$root" || exit 1

# A compromised services account plants in its own folders; root's steps neither write through
# nor wait on what it planted, and say so in one line.
as_services() {
  in_root /usr/bin/setpriv --reuid=ArdoServices --regid="$(in_root id -g ArdoServices)" --init-groups /bin/sh -ec "$1"
}
setup() { timeout 60 chroot "$root" /opt/quorvex/ardo/bin/LX4000Se "$@" > "$out" 2>&1; }
: > "$root/root/victim.db"
chmod 0600 "$root/root/victim.db"
as_services 'cd /opt/quorvex/ardo/db && mv control.db control.db.real && ln -s /root/victim.db control.db'
setup /db && fail "/db took a link as its catalog"
grep -q 'control.db is refused: .* is a symbolic link' "$out" || fail "/db did not say it refused the link"
as_services 'cd /opt/quorvex/ardo/db && rm control.db && mv control.db.real control.db'
# A second name (where hard links to others' files are allowed; root plants it here).
mv "$root/opt/quorvex/ardo/db/ErrorMsgs.db" "$root/opt/quorvex/ardo/db/ErrorMsgs.db.real"
ln "$root/root/victim.db" "$root/opt/quorvex/ardo/db/ErrorMsgs.db"
setup /db && fail "/db took a second name as its catalog"
grep -q 'ErrorMsgs.db is refused: .* has another name too' "$out" || fail "/db did not say it refused the second name"
mv "$root/opt/quorvex/ardo/db/ErrorMsgs.db.real" "$root/opt/quorvex/ardo/db/ErrorMsgs.db"
as_services 'cd /opt/quorvex/ardo/etc && rm -f HKLM.reg.lock && mkfifo HKLM.reg.lock'
code=0
setup /k || code=$?
[ "$code" = 0 ] || fail "/k with a FIFO as the registry's lock ended $code"
grep -q 'HKLM.reg.lock was not a file of the registry' "$out" || fail "/k did not say it replaced the FIFO"
[ ! -p "$root/opt/quorvex/ardo/etc/HKLM.reg.lock" ] || fail "/k left the FIFO as the registry's lock"
[ ! -s "$root/root/victim.db" ] && [ "$(stat -c %u:%a "$root/root/victim.db")" = 0:600 ] || fail "root's file was changed"
rm "$root/root/victim.db"
# A FIFO where SQLite keeps the control catalog's journal holds up no step: it is no journal.
as_services 'mkfifo /opt/quorvex/ardo/db/control.db-journal'
setup /db /k || fail "the steps after the plants were taken away"
grep -q 'control.db-journal was not a file of the catalog' "$out" || fail "/db did not say it removed the FIFO at the journal"
# What the controller made once it ran (every entry the tree did not hold as installed, the
# topmost of each new branch), and userlocal/backup, where the upgrade's back-up goes, planted by
# the account as entries of other kinds, a kind after another (a second name of root's file
# planted by root): the upgrade below succeeds, says each at most in one line, and leaves root's
# file as it was.
: > "$root/root/kept"
chmod 0600 "$root/root/kept"
plant() {
  as_services "[ ! -e '$2' ] && [ ! -L '$2' ] || mv '$2' '$2.moved'"
  case $1 in
    file) as_services ": > '$2'" ;;
    fifo) as_services "mkfifo '$2'" ;;
    link) as_services "ln -s /root '$2'" ;;
    folder) as_services "mkdir '$2'" ;;
    second) ln "$root/root/kept" "$root$2" ;;
  esac
  echo "$1 $2" >> "$root/root/planted"
}
: > "$root/root/planted"
accounts_entries | grep -vxF -f "$root/root/installed-entries" > "$root/root/later-entries" || true
[ -s "$root/root/later-entries" ] || fail "the controller made nothing in its tree"
i=0
while read -r path kind; do
  # Below another new entry: planted with it.
  ! cut -d' ' -f1 "$root/root/later-entries" | grep -qxF "${path%/*}" || continue
  case "$kind" in d) kinds="file fifo link second" ;; *) kinds="fifo link folder second" ;; esac
  i=$((i + 1))
  plant "$(echo $kinds | cut -d' ' -f$((i % 4 + 1)))" "$path" < /dev/null
done < "$root/root/later-entries"
plant file /var/opt/quorvex/ardo/userlocal/backup
# Moved to PostgreSQL and upgraded with apt (the removal and purge then take that controller),
# with an empty file of the account's in place of the FTP folder, which the upgrade replaces.
as_services 'cd /opt/quorvex/ardo/drives/c/inetpub/ftproot && mv configs configs.real && : > configs'
sh -eu "$here/clean-root-postgresql.sh" "$root" "$root/var/tmp/lx4000.deb" || exit 1
[ -d "$root/opt/quorvex/ardo/drives/c/inetpub/ftproot/configs" ] || fail "the upgrade left a file in place of the FTP folder"
planted=$(cat "$root/root/planted")
[ -n "$(ls "$root/var/opt/quorvex/ardo/userlocal/backup")" ] || fail "the upgrade made no back-up where a file was: $planted"
upgrade_out="$root/tmp/upgrade.log"
grep -q 'userlocal/backup was not a folder' "$upgrade_out" ||
  fail "the upgrade did not say it removed the file at userlocal/backup: $(sed 's/^/  | /' "$upgrade_out")"
while read -r kind path; do
  # Lines naming the entry itself, not one below it.
  n=$(grep -c -e "$path\([^-/.A-Za-z0-9_]\|\$\)" "$upgrade_out" || true)
  [ "$n" -le 1 ] || fail "the upgrade named $path ($kind) in $n lines: $planted"
done < "$root/root/planted"
[ ! -s "$root/root/kept" ] && [ "$(stat -c %u:%a "$root/root/kept")" = 0:600 ] || fail "root's file was changed"
echo "the upgrade with apt took $(wc -l < "$root/root/planted") entries of other kinds planted in the tree:" $planted
# Entries of other kinds in place of the account's folders hold up no removal: a link, a FIFO,
# and a file in place of the install log's folder; each is said once.
as_services 'cd /opt/quorvex/ardo/usersys && mv live live.real && ln -s /root live &&
             mv configstatus configstatus.real && mkfifo configstatus &&
             cd /var/opt/quorvex/ardo/userlocal/logs && mv installation installation.real && : > installation'

in_root apt-get remove -y -q lx4000 > "$out" 2>&1 || fail "apt remove"
[ "$(dpkg_status)" = "deinstall ok config-files" ] || fail "after removal the package is $(dpkg_status)"
grep -q 'usersys/live is skipped: .* is a symbolic link' "$out" || fail "the removal did not say it skipped the link"
[ "$(grep -c 'usersys/configstatus' "$out")" = 1 ] || fail "the removal did not say once that it skipped the FIFO"
[ "$(grep -c 'The install log is not written' "$out")" = 1 ] || fail "the removal did not say once that the log is not written"
skipped_line "removal"
[ ! -e "$root/opt/quorvex/ardo/bin/LxAgent" ] || fail "programs left after removal"
[ ! -L "$root/etc/systemd/system/LxAgent.service" ] || fail "unit link left after removal"
[ -f "$root/opt/quorvex/ardo/etc/HKLM.reg" ] || fail "removal took the settings"

# A process of the account's, writing in its folders as fast as it can, holds up no purge. Both
# run in a PID namespace of their own: the purge ends every process of the account's number,
# which on this host may be another account's.
unshare --pid --fork --kill-child sh -eu -c '
  root=$1
  chroot "$root" /usr/bin/setpriv --reuid=ArdoServices --regid="$(chroot "$root" id -g ArdoServices)" --init-groups \
    /bin/sh -c "i=0; while :; do i=\$((i + 1)); : > /var/opt/quorvex/ardo/userlocal/logs/busy.\$i; done" \
    > /dev/null 2>&1 &
  for _ in $(seq 100); do [ -e "$root/var/opt/quorvex/ardo/userlocal/logs/busy.100" ] && break; sleep 0.1; done
  [ -e "$root/var/opt/quorvex/ardo/userlocal/logs/busy.100" ] || { echo "the account'"'"'s writer did not start"; exit 1; }
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get purge -y -q lx4000' sh "$root" > "$out" 2>&1 || fail "apt purge"
[ -z "$(dpkg_status)" ] || [ "$(dpkg_status)" = "unknown ok not-installed" ] || fail "after purge the package is $(dpkg_status)"
[ ! -e "$root/opt/quorvex" ] && [ ! -e "$root/var/opt/quorvex" ] || fail "purge left the install trees"
[ -d "$root/opt" ] && [ -d "$root/var/opt" ] || fail "purge removed /opt or /var/opt"
[ ! -e "$root/etc/lx4000" ] || fail "purge left the superuser's password /db kept"
