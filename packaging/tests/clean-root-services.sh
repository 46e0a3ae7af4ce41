#!/bin/sh
# The services of the package installed in <root>, each run as its unit runs it (its account, its
# group, its capabilities, no new privileges: read from the installed unit file) by setpriv inside
# the root, in the network namespace clean-root-checks.sh made for them:
#   clean-root-services.sh <root> <unit-state stand-in>
# LxDHCP leases an address to dhclient on a veth pair and writes the lease to the registry; the
# SNMP master agent answers snmpwalk; the host agent and the master bring the controller up on
# the demo configuration (the stand-in answers for systemd that their units run): the controller
# becomes active and saves its role, the master starts the router server and the distributor,
# then the panel server through the system bus, which binds the panels' ports with the
# capability to do so, and no other; the host agent sees both running. An operator's account in
# the operators' group takes with lxroute; one outside it is told in one line what to do.
set -eu
root=$1
unit_states=$2
tmp=/tmp/lxservices
mkdir -p "$root$tmp"
client=lxclean$$
fail() {
  echo "FAILED: $*"
  for f in "$root$tmp"/*.log; do [ -f "$f" ] && { echo "  $f:"; sed 's/^/  | /' "$f"; }; done
  for f in "$root/var/opt/quorvex/ardo/userlocal/logs/"*.log; do
    [ -f "$f" ] && { echo "  $f (its end):"; tail -n 15 "$f" | sed 's/^/  | /'; }
  done
  exit 1
}
started=""
cleanup() {
  for pid in $started; do kill "$pid" 2>/dev/null || true; done
  ip netns del "$client" 2>/dev/null || true
}
trap cleanup EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
ip link set lo up

# What the unit's [Service] section gives its program, as setpriv options: the account and its
# groups, the ambient (and so inheritable) capabilities, the bounding set, no new privileges.
unit_value() { sed -n "s/^$2=//p" "$root/opt/quorvex/ardo/lib/systemd/system/$1" | tail -n 1; }
cap_list() {  # "CAP_A CAP_B" -> "+a,+b"
  for cap in $1; do printf ',+%s' "$(echo "$cap" | sed 's/^CAP_//' | tr 'A-Z' 'a-z')"; done
}
# run_as_unit <unit> <log>: starts the unit's program in the background; its pid in $last.
run_as_unit() {
  unit=$1
  user=$(unit_value "$unit" User)
  [ -n "$user" ] || fail "$unit names no account"
  caps=$(cap_list "$(unit_value "$unit" AmbientCapabilities)")
  bounding=$(cap_list "$(unit_value "$unit" CapabilityBoundingSet)")
  nnp=""
  [ "$(unit_value "$unit" NoNewPrivileges)" = yes ] && nnp=--no-new-privs
  environment=$(sed -n 's/^Environment=//p' "$root/opt/quorvex/ardo/lib/systemd/system/$unit")
  program=$(unit_value "$unit" ExecStart)
  # shellcheck disable=SC2086 # the environment assignments are one word each
  chroot "$root" /usr/bin/setpriv --reuid="$user" --regid="$(in_root id -g "$user")" --init-groups \
    --inh-caps="-all$caps" --ambient-caps="-all$caps" --bounding-set="-all$bounding" $nnp -- \
    /usr/bin/env -i PATH=/usr/bin:/bin $environment "$program" > "$root$tmp/$2" 2>&1 &
  last=$!
  started="$started $last"
}
# wait_for <seconds> <command...>: true once the command succeeds within the time.
wait_for() {
  limit=$1
  shift
  i=0
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    [ "$i" -le $((limit * 5)) ] || return 1
    sleep 0.2
  done
}

# The SNMP master agent, on its default port (SNMP 7700), with the default community.
run_as_unit LxSNMPMasterAgent.service snmp.log
wait_for 15 in_root snmpget -v2c -c tarnwig -t 1 -r 0 127.0.0.1:7700 1.3.6.1.2.1.1.1.0 ||
  fail "the SNMP master agent does not answer as its unit runs it"
in_root snmpwalk -v2c -c tarnwig -t 2 127.0.0.1:7700 1.3.6.1.2.1.1 > "$root$tmp/walk.log" 2>&1 ||
  fail "snmpwalk of the master agent"
grep -q '3\.6\.1\.2\.1\.1\.3\.0 = Timeticks' "$root$tmp/walk.log" || fail "the walk holds no sysUpTime"

# LxDHCP serving one scope on a veth pair, a dhclient in a namespace of its own on the other end.
ip link add lxsrv type veth peer name lxcli
ip netns add "$client"
ip link set lxcli netns "$client"
ip address add 10.123.9.1/24 dev lxsrv
ip link set lxsrv up
ip -n "$client" link set lo up
ip -n "$client" link set lxcli up
cat >> "$root/opt/quorvex/ardo/etc/HKLM.reg" <<'SCOPE'

[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvex\DHCP\Scope0]
"InterfaceIP"="10.123.9.1"
"StartingIP"="10.123.9.20"
"EndingIP"="10.123.9.29"
"SubnetMask"="255.255.255.0"
"BCastAddr"="10.123.9.255"
"Gateway"="10.123.9.254"
SCOPE
run_as_unit LxDHCP.service dhcp.log
wait_for 10 grep -q 'Scope 0: serving' "$root$tmp/dhcp.log" || fail "LxDHCP does not serve its scope"
printf 'timeout 10;\nretry 1;\ninitial-interval 1;\n' > "$root$tmp/dhclient.conf"
printf '#!/bin/sh\necho "$reason $new_ip_address" >> %s/events\n' "$tmp" > "$root$tmp/script"
chmod 0755 "$root$tmp/script"
ip netns exec "$client" chroot "$root" /usr/sbin/dhclient -d -1 -cf "$tmp/dhclient.conf" -lf "$tmp/leases" \
  -pf "$tmp/dhclient.pid" -sf "$tmp/script" lxcli > "$root$tmp/dhclient.log" 2>&1 &
started="$started $!"
wait_for 15 grep -q '^BOUND' "$root$tmp/events" || fail "dhclient got no lease from LxDHCP run as its unit runs it"
grep -q '^BOUND 10\.123\.9\.2[0-9]$' "$root$tmp/events" || fail "dhclient was not bound to an address of the scope"
grep -q '"10\.123\.9\.2[0-9]"' "$root/opt/quorvex/ardo/etc/HKLM.reg" || fail "LxDHCP wrote no lease to the registry"
kill "$last"

# The system bus of the root, as dbus.service runs it, then the host agent and the master as their
# units run them, on the demo configuration (clean-root-checks.sh gave the catalog it), with the
# stand-in answering that their units are active while their programs run.
bus_call() {
  method=$1
  shift
  in_root dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "org.freedesktop.DBus.$method" "$@"
}
mkdir -p "$root/run/dbus"
in_root dbus-daemon --system --fork --print-pid > "$root$tmp/bus.pid" || fail "the system bus did not start"
started="$started $(cat "$root$tmp/bus.pid")"
grep -q '^Exec=.*/LxWithCapabilities" "LxCPServer"$' "$root/usr/share/dbus-1/system-services/com.quorvex.LxCPServer.service" ||
  fail "the bus does not start the panel server with its capabilities"
ip address add 172.16.1.1/24 dev lxsrv
# The master logs at Debug level, which shows each round in which it looks for its components.
sqlite3 "$root/opt/quorvex/ardo/db/control.db" 'UPDATE Host SET Host_LocalLogMode = 6' || fail "the catalog's log level"
# The stand-in owns systemd's name before a service can ask for it: the bus would otherwise start
# the root's own stand-in for a missing systemd (/bin/false), and leave it behind once the name
# had an owner. Each unit's process number reaches it through a file.
"$unit_states" "unix:path=$root/run/dbus/system_bus_socket" "LxAgent.service=$root$tmp/agent.pid" \
  "LxMasterCO.service=$root$tmp/master.pid" > "$root$tmp/unit-states.log" 2>&1 &
started="$started $!"
systemd_answers() { bus_call NameHasOwner string:org.freedesktop.systemd1 | grep -q 'boolean true'; }
wait_for 15 systemd_answers || fail "the stand-in for systemd's unit states did not take its name"
# pid_file <file>: the number of the process started last, written whole.
pid_file() { echo "$last" > "$1.new" && mv "$1.new" "$1"; }
run_as_unit LxAgent.service agent.log
pid_file "$root$tmp/agent.pid"
run_as_unit LxMasterCO.service master.log
pid_file "$root$tmp/master.pid"
# A single controller whose master runs is the active one, and saves that role.
wait_for 60 grep -q '"SavedControllerRole"=dword:00000001' "$root/opt/quorvex/ardo/etc/HKLM.reg" ||
  fail "the controller did not become active and save its role"
master_log="$root/var/opt/quorvex/ardo/userlocal/logs/LxMasterCO.log"
wait_for 60 grep -q 'Starting Panel Servers' "$master_log" || fail "the master did not come to start the panel servers"
grep -q 'Router servers and distributors started' "$master_log" ||
  fail "the master did not see the router server and the distributor start"
# The panel server the master starts through the bus: the services' account, bound to the panels'
# ports 813 and 814 with the capability to do so (CAP_NET_BIND_SERVICE, bit 10) and no other.
bound() { [ "$(ss -Hulnp "sport = :$1" | grep -c '"LxCPServer",pid=')" -ge 1 ]; }
wait_for 30 bound 813 && wait_for 5 bound 814 || { ss -ulnp > "$root$tmp/sockets.log"; fail "the panel server does not bind UDP 813 and 814"; }
pid=$(ss -Hulnp 'sport = :813' | sed -n 's/.*"LxCPServer",pid=\([0-9]*\).*/\1/p' | head -n 1)
[ "$(bus_call GetConnectionUnixProcessID string:com.quorvex.LxCPServer 2>&1 | sed -n 's/.*uint32 //p')" = "$pid" ] ||
  fail "the panel server on the panels' ports is not the one on the bus"
grep '^Uid:\|^Cap' "/proc/$pid/status" > "$root$tmp/panel-server.log"
[ "$(sed -n 's/^Uid:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status")" = "$(in_root id -u ArdoServices)" ] ||
  fail "the panel server the bus started does not run as the services' account"
for set in CapEff CapPrm CapAmb; do
  grep -q "^$set:[[:space:]]*0000000000000400\$" "/proc/$pid/status" ||
    fail "the panel server the bus started has not exactly CAP_NET_BIND_SERVICE ($set)"
done
grep -q '^NoNewPrivs:[[:space:]]*1$' "/proc/$pid/status" ||
  fail "the panel server the bus started may gain privileges through what it runs"
# The master follows the controller's role (standby while the controller starts, then active).
master_active() { [ "$(grep -o 'LxMaster becomes [A-Za-z]*' "$master_log" | tail -n 1)" = "LxMaster becomes Active" ]; }
wait_for 10 master_active || fail "the master is not active with its controller"
# The host agent sees the master and the panel server it runs (it reads their program file and
# start environment in /proc, which needs their capabilities): the master's representations of
# them find them, and do not go on looking for them (and trying to start them) every round.
not_found() { grep -c "No running process of our type was found\. (type $1[ ,)]" "$master_log" || true; }
for type in Master "Panel Server"; do
  before=$(not_found "$type")
  sleep 3
  [ "$(not_found "$type")" = "$before" ] || fail "the host agent does not see the running $type as its unit or the bus runs it"
done
# Operators: an account of its own, added to the operators' group as the package's README says,
# takes with lxroute by name and by number and reads the status back, and reads no secret of the
# services' account; an account outside the group is told in one line which file it may not read
# and the group to join, without the usage text. Single video takes: the demo's audio router is not
# there. (clean-root-postgresql.sh uses both accounts again.)
for user in lxalice lxbob; do
  in_root adduser --quiet --disabled-password --gecos "" "$user" > "$root$tmp/adduser.log" 2>&1 || fail "adduser $user"
done
in_root adduser --quiet lxalice ArdoOperators >> "$root$tmp/adduser.log" 2>&1 || fail "adduser lxalice ArdoOperators"
[ "$(in_root stat -c '%U:%G %a' /opt/quorvex/ardo/db)" = "ArdoServices:ArdoOperators 2750" ] ||
  fail "the catalogs' folder is not the operators' group's to read: $(ls -ld "$root/opt/quorvex/ardo/db")"
as_user() {
  user=$1
  shift
  chroot "$root" /usr/bin/setpriv --reuid="$user" --regid="$(in_root id -g "$user")" --init-groups \
    /usr/bin/env -i PATH=/usr/bin:/bin HOME="/home/$user" "$@"
}
operator_route() {
  user=$1
  shift
  as_user "$user" /opt/quorvex/ardo/bin/lxroute "$@" > "$root$tmp/operator.log" 2>&1
}
operator_route lxalice TAKE SRC05 DST10 --SL VIDEO --DL VIDEO STATUS DST10 || fail "an operator's take by name"
grep -Eq '^ *VIDEO +VIDEO +SRC05$' "$root$tmp/operator.log" || fail "an operator's take by name is not in the status"
# By number: SRC06 is device 6, DST10 device 42, VIDEO level 1.
operator_route lxalice TAKE 6 42 --SL 1 --DL 1 STATUS 42 || fail "an operator's take by number"
grep -Eq '^ *VIDEO +VIDEO +SRC06$' "$root$tmp/operator.log" || fail "an operator's take by number is not in the status"
for secret in etc/dblogins etc/HKLM.secrets.reg; do
  ! as_user lxalice cat "/opt/quorvex/ardo/$secret" > /dev/null 2>&1 || fail "an operator reads $secret"
done
code=0
operator_route lxbob TAKE SRC05 DST10 || code=$?
[ "$code" = 1 ] || fail "lxroute of an account outside the operators' group ended $code"
[ "$(grep -c '^lxroute: Cannot read the catalog /opt/quorvex/ardo/db/control.db .*adduser <account> ArdoOperators' \
      "$root$tmp/operator.log")" = 1 ] || fail "an account outside the operators' group is not told in one line"
! grep -q 'SUBCOMMANDS\|Error' "$root$tmp/operator.log" || fail "an account outside the operators' group gets more than one line"
echo "services run as their units: SNMP master agent answered, LxDHCP leased and wrote its lease," \
  "the controller became active and saved its role, the panel server the master started binds its ports," \
  "the host agent sees the master and the panel server, an operator's account takes with lxroute"
