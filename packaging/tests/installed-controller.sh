#!/bin/sh
# The controller of a package installed in a scratch root, run as the installed host runs it:
#   installed-controller.sh <scratch root> take|kept <the build's Registration/ProgramCapabilities.def>
# In a mount and network namespace of its own (root only), the scratch root's install tree, its
# user-local tree and its accounts take the places of the host's (nothing of the host changes),
# and the control network's address is on an interface of the namespace. The installed LxRun
# brings up the installed configuration with a private bus; the installed lxroute makes a take
# (SRC05 to DST10) and reads it back on every level ("take"), or reads back that the video level
# kept it from an earlier run ("kept": the catalog's saved crosspoint, after an upgrade). Run by
# root, every program of the controller must run as the services' account with exactly the
# capabilities it declares (none for one that declares none). Ctrl-C stops the controller, which
# must end with 0, leave nothing running and no file of root's where the services write. Called
# by install-remove.sh once the package is installed with the demo configuration.
set -eu
root=$1
out=$(mktemp /tmp/lxinstalled.XXXXXX)
trap 'rm -f "$out" "$out.before"' EXIT

mode=$2
declared=$3
case "$mode" in take|kept) ;; *) echo "usage: $0 <scratch root> take|kept <capabilities file>"; exit 2 ;; esac
[ -f "$declared" ] || { echo "no capabilities file $declared"; exit 2; }
unshare --mount --net --propagation private sh -eu -s "$root" "$out" "$mode" "$declared" <<'IN_NAMESPACE'
root=$1
out=$2
mode=$3
declared=$4
fail() { echo "FAILED: $*"; sed 's/^/  | /' "$out"; exit 1; }
for tree in opt var/opt etc/passwd etc/group; do
  mount --bind "$root/$tree" "/$tree"
done
ip link set lo up
# The namespace keeps the kernel's ICMP rule (echo sockets for no group), as many hosts do: the
# programs, without CAP_NET_RAW, connect to their peers unpinged.
# The control network, as the installed registry names it (Controller1IP, PrimaryHostIP).
address=$(sed -n 's/^"Controller1IP"="\(.*\)"$/\1/p' /opt/quorvex/ardo/etc/HKLM.reg)
ip link add ctrlnet type veth peer name ctrlpeer
ip address add "$address/24" dev ctrlnet
ip link set ctrlpeer up
ip link set ctrlnet up

bin=/opt/quorvex/ardo/bin
# The files of root's where the services write (the setup program's own, run as root, among them).
roots_files() {
  find /opt/quorvex/ardo/etc /opt/quorvex/ardo/config /opt/quorvex/ardo/usersys /var/opt/quorvex/ardo/userlocal \
    -user 0 2>/dev/null | sort
}
roots_files > "$out.before"
env -u LD_LIBRARY_PATH -u LX_INSTALL_ROOT -u LX_USERLOCAL_ROOT -u LX_REGISTRY_DIR -u LX_BUS_ADDRESS \
  "$bin/LxRun" --installed > "$out" 2>&1 &
run=$!
waited=0
until grep -q '] Ready\.' "$out"; do
  kill -0 "$run" 2>/dev/null || fail "LxRun ended before it was ready"
  [ "$waited" -lt 150 ] || { kill -INT "$run"; wait "$run" || true; fail "LxRun not ready after 150 s"; }
  sleep 1
  waited=$((waited + 1))
done

route() { env -u LD_LIBRARY_PATH -u LX_INSTALL_ROOT -u LX_BUS_ADDRESS "$bin/lxroute" "$@"; }
if [ "$mode" = take ]; then
  commands="TAKE SRC05 DST10 STATUS DST10"
  # Video on the virtual router, both audio levels on the LXEP router (the emulator LxRun starts).
  levels="VIDEO AUD1 AUD2"
else
  # A new emulator knows no crosspoint of the last run: only the virtual router's are the catalog's.
  commands="STATUS DST10"
  levels=VIDEO
fi
# shellcheck disable=SC2086 # the commands are words of their own
taken=$(route $commands 2>&1) || { kill -INT "$run"; wait "$run" || true; fail "lxroute: $taken"; }
for level in $levels; do
  echo "$taken" | grep -Eq "^ *$level +$level +SRC05\$" ||
    { kill -INT "$run"; wait "$run" || true; fail "DST10's $level does not show SRC05: $taken"; }
done

# The capability names a program declares, sorted, comma-joined ("" for none).
declared_of() {
  sed -n "s/^LX_PROGRAM_CAPABILITIES(\"$1\", \"\([^\"]*\)\".*/\1/p" "$declared" | tr ',' '\n' | sort | paste -sd, -
}
# Those of one of a process's sets (CapEff, CapPrm), the same way; "gone" once it ended.
held_of() {
  hex=$(sed -n "s/^$2:[[:space:]]*//p" "/proc/$1/status" 2>/dev/null) || true
  [ -n "$hex" ] || { echo gone; return; }
  capsh --decode="$hex" | sed 's/^[^=]*=//' | tr ',' '\n' | sed '/^$/d' | sort | paste -sd, -
}
account=$(id -u ArdoServices)
own=$(readlink /proc/self/ns/net)
seen=""
for pid in $(ls /proc | grep '^[0-9]*$'); do
  [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$own" ] || continue
  program=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
  case "$program" in "$bin"/*) ;; *) continue ;; esac
  name=${program##*/}
  # A service being started again runs the launcher for a moment before its own program.
  [ "$name" != LxWithCapabilities ] || continue
  uid=$(sed -n 's/^Uid:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null) || continue
  [ -n "$uid" ] || continue
  [ "$uid" = "$account" ] || { kill -INT "$run"; wait "$run" || true; fail "$name (pid $pid) runs as uid $uid, not ArdoServices ($account)"; }
  want=$(declared_of "$name")
  for set in CapEff CapPrm; do
    got=$(held_of "$pid" "$set")
    [ "$got" = gone ] || [ "$got" = "$want" ] ||
      { kill -INT "$run"; wait "$run" || true; fail "$name (pid $pid) holds $set '$got', it declares '$want'"; }
  done
  seen="$seen $name"
done
for program in LxRun LxSupervisor LxAgent LxMasterCO LxSNMPMasterAgent; do
  case " $seen " in *" $program "*) ;; *) kill -INT "$run"; wait "$run" || true; fail "$program was not seen running:$seen" ;; esac
done

kill -INT "$run"
code=0
wait "$run" || code=$?
[ "$code" -eq 0 ] || fail "LxRun stopped with $code"
# Only this namespace's processes: another controller may run on the host.
for pid in $(ls /proc | grep '^[0-9]*$'); do
  [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$own" ] || continue
  case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in "$bin"/*) fail "$(readlink "/proc/$pid/exe") still runs" ;; esac
done
# Run as the services' account, it made nothing of root's that the services must write afterwards.
left=$(roots_files | comm -13 "$out.before" - | head -n 5)
rm -f "$out.before"
[ -z "$left" ] || fail "the run left files of root's where the services write: $left"
echo "the installed controller showed SRC05 on DST10 ($mode) and stopped cleanly"
IN_NAMESPACE
