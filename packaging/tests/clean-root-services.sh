#!/bin/sh
# The services of the package installed in <root>, each run as its unit runs it (its account, its
# group, its capabilities, no new privileges: read from the installed unit file) by setpriv inside
# the root, in the network namespace clean-root-checks.sh made for them:
#   clean-root-services.sh <root>
# LxDHCP leases an address to dhclient on a veth pair and writes the lease to the registry; the
# SNMP master agent answers snmpwalk.
set -eu
root=$1
tmp=/tmp/lxservices
mkdir -p "$root$tmp"
client=lxclean$$
fail() {
  echo "FAILED: $*"
  for f in "$root$tmp"/*.log; do [ -f "$f" ] && { echo "  $f:"; sed 's/^/  | /' "$f"; }; done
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

# The SNMP master agent, on its default ports (SNMP 7700, AgentX 705), with the default community.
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
echo "services run as their units: SNMP master agent answered, LxDHCP leased and wrote its lease"
