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
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs run "$root/run"
mount --bind "$archives" "$root/var/cache/apt/archives"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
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
# Installed disabled, as its unit says.
[ ! -L "$root/etc/systemd/system/multi-user.target.wants/LxDHCP.service" ] || fail "LxDHCP is enabled at install"

# The services as their units run them, in a network namespace of their own, on the demo
# configuration (a new catalog gets it).
rm "$root/opt/quorvex/ardo/db/control.db"
in_root /opt/quorvex/ardo/bin/LX4000Se /db --demo-configuration > "$out" 2>&1 || fail "the demo configuration"

unshare --net sh -eu "$here/clean-root-services.sh" "$root" "$unit_states" || exit 1
sh -eu "$here/clean-root-booted.sh" "$root" || exit 1

in_root apt-get remove -y -q lx4000 > "$out" 2>&1 || fail "apt remove"
[ "$(dpkg_status)" = "deinstall ok config-files" ] || fail "after removal the package is $(dpkg_status)"
skipped_line "removal"
[ ! -e "$root/opt/quorvex/ardo/bin/LxAgent" ] || fail "programs left after removal"
[ ! -L "$root/etc/systemd/system/LxAgent.service" ] || fail "unit link left after removal"
[ -f "$root/opt/quorvex/ardo/etc/HKLM.reg" ] || fail "removal took the settings"

in_root apt-get purge -y -q lx4000 > "$out" 2>&1 || fail "apt purge"
[ -z "$(dpkg_status)" ] || [ "$(dpkg_status)" = "unknown ok not-installed" ] || fail "after purge the package is $(dpkg_status)"
[ ! -e "$root/opt/quorvex" ] && [ ! -e "$root/var/opt/quorvex" ] || fail "purge left the install trees"
[ -d "$root/opt" ] && [ -d "$root/var/opt" ] || fail "purge removed /opt or /var/opt"
