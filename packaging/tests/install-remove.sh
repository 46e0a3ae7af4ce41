#!/bin/sh
# The Debian package installed, upgraded (on SQLite, then on PostgreSQL), removed and purged once,
# in a scratch root folder (dpkg --root, maintainer scripts run outside a chroot with DPKG_ROOT
# set), never on the host:
#   install-remove.sh <cpack command> <build folder>
# Exits 77 (skipped) without root or dpkg.
set -eu
cpack=$1
build=$2
[ "$(id -u)" -eq 0 ] && command -v dpkg >/dev/null || { echo "needs root and dpkg"; exit 77; }

"$cpack" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$build"/packages/lx4000_*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" >/dev/null || { lintian "$deb" | grep '^E:'; echo "FAILED: lintian errors"; exit 1; }
fi
root=$(mktemp -d /tmp/lxpkg.XXXXXX)
trap 'rm -rf "$root" "$root.before"' EXIT
# As a host's "/": the services account's child processes reach its folders under it.
chmod 0755 "$root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc"
# The folders a Debian host has before (base-files, systemd, dbus, PAM), which purge leaves.
mkdir -p "$root/opt" "$root/var/opt" "$root/etc/systemd/system/multi-user.target.wants" "$root/etc/dbus-1/system.d" \
         "$root/usr/share/dbus-1/system-services" "$root/etc/pam.d"
: > "$root/var/lib/dpkg/status"
printf 'root:x:0:0:root:/root:/bin/bash\n' > "$root/etc/passwd"
printf 'root:x:0:\n' > "$root/etc/group"

fail() { echo "FAILED: $*"; exit 1; }
dpkg_in_root() {
  dpkg --root="$root" --force-script-chrootless --force-depends --log=/dev/null "$@"
  # Nothing of the scratch root may reach the host's bus.
  ! grep -ls "$root" /usr/share/dbus-1/system-services/* /etc/dbus-1/system.d/* || fail "the host's bus got a file"
}
has() { grep -q "$2" "$root/$1" || fail "$1 lacks $2"; }
# The registry is the services account's: its file holding the SNMP agents' pass phrases and
# communities read by no account outside its group, the rest by every account (operators' tools).
registry_is_the_services() {
  uid=$(sed -n 's/^ArdoServices:x:\([0-9]*\):.*/\1/p' "$root/etc/passwd")
  for file in HKLM.reg:644 HKLM.secrets.reg:640; do
    [ "$(stat -c '%a %u' "$root/opt/quorvex/ardo/etc/${file%:*}")" = "${file#*:} $uid" ] ||
      fail "${file%:*} is $(stat -c '%a %u' "$root/opt/quorvex/ardo/etc/${file%:*}"), not ${file#*:} of ArdoServices ($uid)"
  done
}
# Every path of the scratch root but dpkg's own records and the account files (and their lock).
paths() {
  (cd "$root" && find . -path ./var/lib/dpkg -prune -o -print |
     grep -Ev '^\./etc/((passwd|group|shadow|gshadow)-?|\.pwd\.lock)$' | sort)
}
paths > "$root.before"

dpkg_in_root -i "$deb"
has etc/passwd '^ArdoServices:x:[0-9]*:[0-9]*:.*:/usr/sbin/nologin$'
has etc/group '^ArdoAdmins:x:[0-9]*:.*ArdoServices'
has opt/quorvex/ardo/etc/HKLM.reg '"InstalledVersion"='
registry_is_the_services
[ -L "$root/etc/systemd/system/LxAgent.service" ] || fail "LxAgent.service not linked"
[ -L "$root/etc/systemd/system/multi-user.target.wants/LxMasterCO.service" ] || fail "LxMasterCO.service not enabled"
[ -f "$root/opt/quorvex/ardo/db/control.db" ] || fail "no control catalog"
[ -f "$root/etc/nftables.d/lx4000.nft" ] || fail "no firewall file"
[ -f "$root/usr/share/dbus-1/system-services/com.quorvex.LxMasterCO.service" ] || fail "registration not in the root"
has var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log 'Verification is a SUCCESS'

# The installed controller takes, on the demo configuration (a new catalog gets it).
rm "$root/opt/quorvex/ardo/db/control.db"
"$root/opt/quorvex/ardo/bin/LX4000Se" /db --demo-configuration --root="$root" >/dev/null
sh "$(dirname "$0")/installed-controller.sh" "$root" take "$build/generated/Registration/ProgramCapabilities.def"

# An operator's setting and data, then the upgrade.
"$root/opt/quorvex/ardo/bin/LX4000Se" /setdword DroppedPanel 0 --root="$root" >/dev/null
sqlite3 "$root/opt/quorvex/ardo/db/control.db" "INSERT INTO LxMigration (Number, What) VALUES (0, 'kept')"
# Start types as systemctl enable / disable leave them: an optional interface on, the agent off.
wants="$root/etc/systemd/system/multi-user.target.wants"
ln -s /etc/systemd/system/LxExternalNP.service "$wants/LxExternalNP.service"
rm "$wants/LxAgent.service"
dpkg_in_root -i "$deb"
[ -L "$wants/LxExternalNP.service" ] && [ ! -e "$wants/LxAgent.service" ] && [ ! -L "$wants/LxAgent.service" ] ||
  fail "the upgrade did not keep the start types"
has opt/quorvex/ardo/etc/HKLM.reg '"DroppedPanel"=dword:00000000'
registry_is_the_services
[ "$(sqlite3 "$root/opt/quorvex/ardo/db/control.db" "SELECT What FROM LxMigration WHERE Number = 0")" = kept ] ||
  fail "the upgrade lost the catalog's data"
# The upgraded controller finds the crosspoint of the first.
sh "$(dirname "$0")/installed-controller.sh" "$root" kept "$build/generated/Registration/ProgramCapabilities.def"
# Moved to PostgreSQL, upgraded again as apt runs it (the removal and purge then take that
# controller, the password /db kept with it).
code=0
sh "$(dirname "$0")/postgresql-upgrade.sh" "$root" "$deb" || code=$?
[ "$code" -eq 0 ] || [ "$code" -eq 77 ] || exit "$code"

dpkg_in_root -r lx4000
[ ! -e "$root/opt/quorvex/ardo/bin/LxAgent" ] || fail "programs left after removal"
[ ! -L "$root/etc/systemd/system/LxAgent.service" ] || fail "unit link left after removal"
[ ! -e "$root/usr/share/dbus-1/system-services/com.quorvex.LxMasterCO.service" ] || fail "registration left after removal"
[ ! -L "$root/etc/dbus-1/system.d/com.quorvex.lx.conf" ] || fail "bus policy link left after removal"
[ -f "$root/opt/quorvex/ardo/etc/HKLM.reg" ] || fail "removal took the settings"

dpkg_in_root -P lx4000
left=$(paths | comm -13 "$root.before" -)
[ -z "$left" ] || fail "left after purge: $left"
# System accounts stay after purge: files elsewhere may still be theirs.
has etc/passwd '^ArdoServices:'
has etc/group '^ArdoAdmins:'
echo "installed, upgraded, removed and purged"
