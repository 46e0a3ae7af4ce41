#!/bin/sh
# The clean root with the package installed, booted: systemd as process 1 of a PID, mount and
# network namespace of its own (chrooted there), so that the maintainer scripts' systemd path
# runs for real. On an interface lxctl0 with the controller's address:
#   clean-root-booted.sh <root>
# - an upgrade keeps what the operator chose (LxDHCP enabled and started, an SNMP subagent
#   disabled with systemctl, the firewall's interface named by /w) and starts again exactly what ran;
# - a port the services' account asks for in its registry is named, not opened, until root gives it;
# - an upgrade that fails starts again what ran too, and so does configuring the package again;
# - a removal unloads the firewall's table and takes its lines at boot, and installing again
#   loads them again;
# - a purge takes the firewall's lines at boot and its loaded table, and a new installation
#   starts the enabled units;
# - the firewall's loading, turned on and off again, leaves neither the table nor the lines;
# - the SNMP master agent that cannot serve is shown failed, and one with another kind of entry at
#   one of its own files serves and stops at once.
set -eu
root=$1
out="$root/tmp/booted.log"
# What the namespace's set-up said (its end by SIGKILL makes unshare say "sigprocmask unblock
# failed", which is no fault): shown with a failure only.
booter_log="$root/root/booter.log"
host_name=$(uname -n)
fail() {
  echo "FAILED (booted): $*"
  for f in "$out" "$booter_log"; do [ -f "$f" ] && sed 's/^/  | /' "$f"; done
  exit 1
}

# The boot empties /tmp.
cp "$root/tmp/lx4000.deb" "$root/root/lx4000.deb"
# A container has no terminals to log in on, nor logins.
for unit in getty@.service serial-getty@.service console-getty.service systemd-logind.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done
# Its own /run (what it writes there is not the unbooted root's), /dev of a few nodes only, the
# controller's address on one end of a veth pair, and a host name of its own (systemd sets the
# root's /etc/hostname, which must not rename this host).
unshare --pid --fork --net --mount --uts --propagation private --kill-child sh -eu -c '
  ip link add lxctl0 type veth peer name lxctl1
  ip addr add 172.16.1.1/16 dev lxctl0
  for link in lo lxctl0 lxctl1; do ip link set "$link" up; done
  mount -t proc proc "$1/proc"
  mount -t tmpfs run "$1/run"
  mount -t tmpfs -o mode=755 dev "$1/dev"
  for node in null zero full random urandom tty; do touch "$1/dev/$node"; mount --bind "/dev/$node" "$1/dev/$node"; done
  exec chroot "$1" /lib/systemd/systemd --system --log-target=null' sh "$root" 2> "$booter_log" &
booter=$!
systemd=""
stop() {
  [ -n "$systemd" ] && kill -KILL "$systemd" 2>/dev/null
  wait "$booter" 2>/dev/null || true
}
trap stop EXIT
for _ in $(seq 50); do
  systemd=$(cat "/proc/$booter/task/$booter/children" 2>/dev/null | tr -d ' ') && [ -n "$systemd" ] && break
  sleep 0.1
done
[ -n "$systemd" ] || fail "systemd did not start"
booted() { nsenter --target "$systemd" --mount --pid --net --uts --root --wd /usr/bin/env -i \
             PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# Offline until systemd answers on its socket.
for _ in $(seq 100); do
  state=$(booted timeout 120 systemctl is-system-running --wait 2>/dev/null || true)
  [ "$state" = offline ] || [ -z "$state" ] || break
  sleep 0.1
done
[ "$state" = running ] || [ "$state" = degraded ] || fail "the root did not boot: $state"
[ "$(uname -n)" = "$host_name" ] || fail "booting the root renamed this host to $(uname -n)"
# The services of the tree that run, and those enabled.
running() { booted systemctl list-units --type=service --state=active --plain --no-legend 'Lx*' | cut -d' ' -f1 | sort; }
enabled() { ls "$root/etc/systemd/system/multi-user.target.wants" | grep '^Lx' | sort; }
# Until no unit of the tree is still starting or stopping (a loaded host takes its time), then a
# little longer, so that a unit that fails at once is seen failed.
settle() {
  for _ in $(seq 120); do
    [ -z "$(booted systemctl list-units --plain --no-legend --state=activating,deactivating,reloading 'Lx*')" ] && break
    sleep 0.5
  done
  sleep 3
}
# A unit's own words, for a failure that names it: its status, what its processes wrote to the
# journal, and the end of each program log of the tree.
status_of() {
  booted systemctl status --no-pager --lines=0 "$@" 2>&1 || true
  booted journalctl --no-pager --lines=40 $(printf -- '-u %s ' "$@") 2>&1 || true
  for log in "$root/var/opt/quorvex/ardo/userlocal/logs/"*.log; do
    [ -f "$log" ] && { echo "${log##*/} (its end):"; tail -n 10 "$log"; }
  done
}

booted systemctl enable --now LxDHCP.service > "$out" 2>&1 || fail "enabling LxDHCP"
booted systemctl disable --now LxSNMPLxRouterSubagent.service > "$out" 2>&1 || fail "disabling the subagent"
booted /opt/quorvex/ardo/bin/LX4000Se /w --control-interface=lxctl0 --load-firewall > "$out" 2>&1 || fail "/w"
settle
before=$(running)
for unit in LxAgent LxMasterCO LxDHCP LxSNMPMasterAgent LxSNMPCtrlSysSubagent; do
  echo "$before" | grep -qx "$unit.service" || fail "$unit does not run before the upgrade: $before
$(status_of "$unit.service")"
done
wanted=$(enabled)
# Every program of the tree, started by its unit or by the system bus, holds no capability beyond
# its own even in its bounding set, and runs with no-new-privileges.
servers=""
for status in /proc/[0-9]*/status; do
  pid=${status#/proc/}; pid=${pid%/status}
  case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in "$root/opt/quorvex/ardo/bin/"*) ;; *) continue ;; esac
  [ "$(readlink "/proc/$pid/ns/pid")" = "$(readlink "/proc/$systemd/ns/pid")" ] || continue
  name=$(readlink "/proc/$pid/exe"); name=${name##*/}
  # A service being started again runs the launcher for a moment before its own program.
  [ "$name" != LxWithCapabilities ] || continue
  field() { sed -n "s/^$1:[[:space:]]*//p" "$status"; }
  [ "$(field NoNewPrivs)" = 1 ] || fail "$name (pid $pid) runs without no-new-privileges"
  [ "$(field CapBnd)" = "$(field CapPrm)" ] || fail "$name (pid $pid) has the bounding set $(field CapBnd), holds $(field CapPrm)"
  servers="$servers $name"
done
# The servers the bus started offer direct links in the services' folder, and use them.
links=$(booted ss -Hxp state established)
echo "$links" | grep -q '/run/lx4000/lxdirect-[0-9]*/p[0-9]' ||
  fail "no direct link in /run/lx4000: $(booted ss -Hxlp | grep -i lxdirect)"
for server in LxCPServer LxDistributorCO LxRtrServerCO; do
  case " $servers " in *" $server "*) ;; *) fail "$server, which the bus starts, does not run:$servers" ;; esac
done

booted dpkg -i /root/lx4000.deb > "$out" 2>&1 || fail "the upgrade"
grep -q 'LX4000 Verification is a SUCCESS' "$out" || fail "the upgrade did not verify"
settle
[ "$(running)" = "$before" ] || fail "after the upgrade run: $(running); before it: $before"
[ "$(enabled)" = "$wanted" ] || fail "after the upgrade enabled: $(enabled); before it: $wanted"
grep -q 'iifname != "lxctl0" accept' "$root/etc/nftables.d/lx4000.nft" || fail "the upgrade lost the control interface"
booted nft list table inet lx4000 | grep -q 'iifname != "lxctl0" accept' || fail "the upgrade did not load the rules again"

# The services' account moves the panel server to PostgreSQL's port in its registry: /w names the
# port and opens root's own, until the administrator gives it.
as_services() {
  booted setpriv --reuid="$(booted id -u ArdoServices)" --regid="$(booted id -g ArdoServices)" --init-groups "$@"
}
as_services /opt/quorvex/ardo/bin/LX4000Se /setdword PanelServerPort 5432 > "$out" 2>&1 || fail "the account's registry value"
booted /opt/quorvex/ardo/bin/LX4000Se /w > "$out" 2>&1 || fail "/w with the account's port"
grep -q 'PanelServerPort asks the firewall for TCP 5432 .*LX4000Se /w --panel-server-port=5432' "$out" ||
  fail "/w did not name the port the account asks for"
! booted nft list table inet lx4000 | grep -q 'dport 5432' || fail "/w opened the port the account asks for"
booted nft list table inet lx4000 | grep -q 'tcp dport 9195 accept' || fail "/w did not open the panel server's own port"
booted /opt/quorvex/ardo/bin/LX4000Se /w --panel-server-port=5432 > "$out" 2>&1 || fail "/w --panel-server-port=5432"
booted nft list table inet lx4000 | grep -q 'tcp dport 5432 accept' || fail "the port the administrator gave is not opened"
as_services /opt/quorvex/ardo/bin/LX4000Se /setdword PanelServerPort 9195 > "$out" 2>&1 || fail "the account's registry value again"
booted /opt/quorvex/ardo/bin/LX4000Se /w --panel-server-port=9195 > "$out" 2>&1 || fail "/w --panel-server-port=9195"

# An upgrade that fails (here: root's own FTP server settings cannot be written) leaves the
# controller running as it was, and the package half-configured until it is configured again.
rm "$root/etc/lx4000-vsftpd.conf"
mkdir "$root/etc/lx4000-vsftpd.conf"
! booted dpkg -i /root/lx4000.deb > "$out" 2>&1 || fail "the upgrade did not fail"
grep -q 'LX4000 Verification is a FAILURE' "$out" || fail "the failed upgrade did not say so"
grep -q 'the services that ran before it are started again' "$out" || fail "the failed upgrade did not start again what ran"
settle
[ "$(running)" = "$before" ] || fail "after the failed upgrade run: $(running); before it: $before"
[ "$(booted dpkg-query -W -f='${Status}' lx4000)" = "install ok half-configured" ] ||
  fail "after the failed upgrade the package is $(booted dpkg-query -W -f='${Status}' lx4000)"
rmdir "$root/etc/lx4000-vsftpd.conf"
booted dpkg --configure -a > "$out" 2>&1 || fail "configuring the package again"
settle
[ "$(running)" = "$before" ] || fail "after configuring the package again run: $(running); before it: $before"

# A removal unloads the firewall's table and takes its lines at boot, keeping its file and the
# choices, so that installing again loads it again.
booted dpkg -r lx4000 > "$out" 2>&1 || fail "the removal"
! booted nft list table inet lx4000 >/dev/null 2>&1 || fail "the removal left the table loaded"
! grep -q 'nftables.d' "$root/etc/nftables.conf" || fail "the removal left $(cat "$root/etc/nftables.conf")"
[ -f "$root/etc/nftables.d/lx4000.nft" ] || fail "the removal took the firewall file"
booted dpkg -i /root/lx4000.deb > "$out" 2>&1 || fail "the installation after the removal"
booted nft list table inet lx4000 | grep -q 'iifname != "lxctl0" accept' ||
  fail "the installation after the removal did not load the rules again"
grep -q 'nftables.d' "$root/etc/nftables.conf" || fail "the installation after the removal does not load the rules at boot"
settle

# Purge takes the firewall's lines at boot and its loaded table too.
booted dpkg -P lx4000 > "$out" 2>&1 || fail "the purge"
[ -z "$(running)" ] || fail "after the purge run: $(running)"
! grep -q 'nftables.d' "$root/etc/nftables.conf" || fail "the purge left $(cat "$root/etc/nftables.conf")"
! booted nft list table inet lx4000 >/dev/null 2>&1 || fail "the purge left the table loaded"
booted dpkg -i /root/lx4000.deb > "$out" 2>&1 || fail "the installation after the purge"
settle
[ -n "$(enabled)" ] && [ "$(running)" = "$(enabled)" ] || fail "after the installation run: $(running); enabled: $(enabled)"

# The loading turned on, then off again: the loaded table goes, and so do the lines at boot.
booted /opt/quorvex/ardo/bin/LX4000Se /w --load-firewall > "$out" 2>&1 || fail "/w --load-firewall"
booted nft list table inet lx4000 > /dev/null 2>&1 || fail "/w --load-firewall loaded no table"
booted /opt/quorvex/ardo/bin/LX4000Se /w --no-load-firewall > "$out" 2>&1 || fail "/w --no-load-firewall"
! booted nft list table inet lx4000 > /dev/null 2>&1 || fail "/w --no-load-firewall left the table loaded"
! grep -q 'nftables.d' "$root/etc/nftables.conf" || fail "/w --no-load-firewall left $(cat "$root/etc/nftables.conf")"
# The SNMP master agent: one that cannot serve fails as its unit, its reason in the journal (here
# its AgentX folder is root's own, as a run of the master by hand as root leaves it, which the
# services' account cannot enter); an entry of another kind at one of its own files (planted by
# the account) holds neither its start nor its stop.
master=LxSNMPMasterAgent.service
booted systemctl start $master
# Its store: where the running master listens for its subagents.
for _ in $(seq 40); do
  socket=$(booted ss -Hxlp | grep LxSNMPMaster | grep -o '/[^ ]*/agentx/master' | head -n 1)
  [ -n "$socket" ] && break
  sleep 0.5
done
[ -n "$socket" ] || fail "the master agent listens on no AgentX socket: $(status_of $master)"
store=${socket%/agentx/master}
booted systemctl stop $master
mv "$root$store/agentx" "$root$store/agentx.kept"
mkdir -m 0700 "$root$store/agentx"
booted systemctl start $master
for _ in $(seq 60); do [ "$(booted systemctl is-failed $master)" = failed ] && break; sleep 0.5; done
[ "$(booted systemctl is-failed $master)" = failed ] || fail "a master that cannot serve is not shown failed: $(status_of $master)"
booted journalctl --no-pager -u $master | grep -q "$store/agentx: .*; stopping" ||
  fail "the journal does not say why the master stopped: $(booted journalctl --no-pager -u $master | tail -n 20)"
rmdir "$root$store/agentx"
mv "$root$store/agentx.kept" "$root$store/agentx"
booted systemctl reset-failed $master
for file in LxSNMPMasterAgent.boots LxSNMPMasterAgent.users; do
  booted systemctl stop $master
  booted setpriv --reuid=ArdoServices --regid="$(booted id -g ArdoServices)" --init-groups \
    sh -ec "rm -f '$store/$file' && mkfifo '$store/$file'"
  booted systemctl start $master
  for _ in $(seq 40); do [ -f "$root$store/$file" ] && break; sleep 0.25; done
  [ -f "$root$store/$file" ] && booted systemctl is-active --quiet $master ||
    fail "a FIFO at $file: the master agent does not serve: $(status_of $master)"
  started=$(date +%s)
  booted timeout 60 systemctl stop $master || fail "a FIFO at $file: the master agent's stop failed"
  [ $(($(date +%s) - started)) -lt 10 ] || fail "a FIFO at $file: the master agent's stop took $(($(date +%s) - started)) s"
done
booted systemctl start $master
settle
booted systemctl is-active --quiet $master || fail "the master agent does not run again: $(status_of $master)"
echo "booted: an upgrade kept what the operator chose and what ran; a port the services' account asked for was named and opened only once given; a removal unloaded the firewall's rules and installing again loaded them; a purge took the firewall's rules; an installation started the enabled units; the firewall's loading was turned off again; the SNMP master agent failed as its unit where it could not serve, and served and stopped at once past FIFOs at its own files"
