# Sourced by the test scripts: times the phases of a run.
#   lx_phase <name> <command...>  runs the command, prints "phase <name>: <m>m<ss>s" when it ends
#                                 (with its exit status when it failed) and returns its status.
#   LX_PHASE_TIMES                a file each phase's "<name>\t<seconds>\t<status>" line is added
#                                 to, for a summary of a run made of several scripts (.ci/run).
#   LX_FAILED_CASES               a file the failed test cases of each suite are added to, with the
#                                 end of their output, for the same summary.

lx_phase() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  local seconds=$((SECONDS - start)) failed=""
  [ "$status" = 0 ] || failed=" (failed, status $status)"
  printf 'phase %s: %dm%02ds%s\n' "$name" $((seconds / 60)) $((seconds % 60)) "$failed"
  if [ -n "${LX_PHASE_TIMES:-}" ]; then
    printf '%s\t%d\t%d\n' "$name" "$seconds" "$status" >>"$LX_PHASE_TIMES"
  fi
  return "$status"
}

# lx_slowest_cases <JUnit file of a CTest run> <count>: the slowest test cases of that run, the
# slowest first, each as "<seconds> <test> <status>".
lx_slowest_cases() {
  python3 - "$1" "$2" <<'PY'
import sys
import xml.etree.ElementTree as ET
cases = []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status") or "run"
    cases.append((float(case.get("time") or 0), case.get("name"), status))
cases.sort(key=lambda c: c[0], reverse=True)
for seconds, name, status in cases[: int(sys.argv[2])]:
    print(f"{seconds:8.2f} s  {name}  ({status})")
PY
}

# lx_failed_cases <JUnit file of a CTest run> <suite name> <lines>: each failed test case of that
# run as "<suite>: <test> (<status>)", followed by the last <lines> lines of its output.
lx_failed_cases() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
import xml.etree.ElementTree as ET
suite, lines = sys.argv[2], int(sys.argv[3])
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status") or "run"
    if status in ("run", "notrun", "skipped", "disabled"):
        continue
    print(f"{suite}: {case.get('name')} ({status})")
    out = case.find("system-out")
    text = (out.text or "") if out is not None else ""
    for line in text.rstrip().splitlines()[-lines:]:
        print(f"    {line[:200]}")
PY
}

# lx_rerun_alone <build folder> <JUnit file of a CTest run> <suite name> [<console output of that
# run>]: when every failed case of that run is an integration case (real processes and sockets,
# whose waits a parallel run's load can outlast), there are at most three, and each failed of
# waits that ran out and nothing else (scripts/failure_kind.py), runs them again one at a time.
# Succeeds only when each then passes; says which cases needed it (and adds them to
# LX_FAILED_CASES), so none is hidden. A case that carries a sanitizer report, a crash, a signal
# or any other failed check is never run again: it fails the suite, its report printed and added
# to LX_FAILED_CASES, which .ci/run prints at the end.
lx_rerun_alone() {
  local build=$1 junit=$2 suite=$3 console=${4:-} numbers faults
  faults=$(mktemp)
  numbers=$(python3 "$(dirname "${BASH_SOURCE[0]}")/failure_kind.py" "$junit" <(ctest --test-dir "$build" -N) \
    <(ctest --test-dir "$build" -N -L integration) ${console:+"$console"} 2>"$faults")
  if [ -s "$faults" ]; then
    echo "${suite}: failed cases not run again:"
    sed "/^    /!s/^/${suite}: /" "$faults" | tee -a "${LX_FAILED_CASES:-/dev/null}"
  fi
  rm -f "$faults"
  [ -n "$numbers" ] || return 1
  echo "running the failed integration cases of the ${suite} again, one at a time (each failed of a wait that ran out):"
  ctest --test-dir "$build" --output-on-failure --timeout 300 -I "0,0,0,$numbers" || return 1
  local names
  names=$(ctest --test-dir "$build" -N -I "0,0,0,$numbers" | sed -n 's/^ *Test *#[0-9]*: //p' | paste -sd' ')
  echo "${suite}: failed in the parallel run, passed alone: $names" | tee -a "${LX_FAILED_CASES:-/dev/null}"
}
