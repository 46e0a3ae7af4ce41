"""What a failed test case failed of, from its output: a wait that ran out, or a fault.

Only a case whose every failure is a wait that ran out may be run again alone (a parallel run's
load can outlast a wait; a second run cannot show that memory was not used after it was freed).
A fault is anything else: a sanitizer report of any process of the case (printed by
LxTestLauncher or by the case itself), a crash or a signal, a process of the case that failed or
had to be killed, an exception, a failed check that is not a wait, or an output cut short.

A wait that ran out is, in the output of a case:
- a GoogleTest check of a wait helper that came back empty: "Value of: <wait>(...)" with
  "Actual: false" (or "Actual: false (<the helper's message>)") and "Expected: true", where
  <wait> names a wait (WaitUntil, WaitForLine, m_panel->WaitForLamps, qWaitFor, AnswersWithin,
  Eventually, EventuallyEqual, wait_for, ...);
- a check whose text is a wait helper's own time-out message ("did not finish within 10000 ms",
  "postgres did not accept connections within 60 seconds", "not answered within 500 ms"), or a
  scripted peer's "timeout <what it waited for>" line;
- CTest's "Timeout" status: the case as a whole ran past its time limit.

    failure_kind.py <JUnit file> <ctest -N listing> <ctest -N -L integration listing> \
                    [<console output of the run>]
prints the CTest numbers of the failed cases, comma-separated, when there are at most three, all
integration cases, and each failed of waits alone; otherwise prints nothing, and writes every
fault it found with its report to standard error.
"""

import re
import sys
import xml.etree.ElementTree as ET

MAX_RERUNS = 3
REPORT_LINES = 80

# Lines that show a fault wherever they are in the output of a case.
FAULT_LINES = [
    (re.compile(r"^LxTestLauncher: sanitizer report"), "a sanitizer report"),
    (re.compile(r"(ERROR|WARNING): \w*Sanitizer\b"), "a sanitizer report"),
    (re.compile(r"SUMMARY: \w*Sanitizer\b"), "a sanitizer report"),
    (re.compile(r"\bruntime error: "), "undefined behaviour (UndefinedBehaviorSanitizer)"),
    (re.compile(r"^LxTestLauncher: .*\bdied of signal\b"), "a process died of a signal"),
    (re.compile(r"^LxTestLauncher: process \d+ .* of the test exited with code"), "a process of the case failed"),
    (re.compile(r"^LxTestLauncher: process \d+ of the test .* killed$"), "a process of the case did not end"),
    (re.compile(r"^LxTestLauncher: (fork|cannot run)"), "the case could not be started"),
    (re.compile(r"\*\*\*Exception"), "a crash (CTest)"),
    (re.compile(r"\bChild aborted\b|\bSubprocess aborted\b|\bSEGFAULT\b"), "a crash (CTest)"),
    (re.compile(r"Segmentation fault|Aborted \(core dumped\)|\bterminate called\b"), "a crash"),
    (re.compile(r"Assertion [`'].*' failed"), "a failed assertion of the code"),
    (re.compile(r"C\+\+ exception with description|thrown in the test body|Uncaught exception"), "an exception"),
    (re.compile(r"The rest of the test output was removed"), "an output cut short (its end is unknown)"),
]

# The first line of each GoogleTest failure, and the lines that end its message.
FAILURE_START = re.compile(r"^(.*):(\d+): Failure$|^unknown file: Failure$")
FAILURE_END = re.compile(r"^\[ *[A-Z]+ *\]")

# A wait helper's name, as the expression checked calls it: lx::testing::WaitUntil(,
# f.WaitForLine(, m_panel->WaitForLamps(, QTest::qWaitFor(, standby->AnswersWithin(,
# Eventually(, done.wait_for(, StampBecomes(...
WAIT_CALL = re.compile(r"^(?:\w+(?:\(\))?(?:::|\.|->))*(\w*(?:[Ww]ait|Within|Eventually|Becomes)\w*)\s*\(")
# A wait helper's false result, with the message it may give (the last value it saw).
WAIT_CAME_BACK_EMPTY = re.compile(r"^Actual: false(?: \(.*\))?$")
# The wait helpers' own words when they give up, and a scripted peer's line.
TIME_OUT_TEXTS = [
    re.compile(r"\bdid not finish within \d+ ms\b"),
    re.compile(r"\bdid not accept connections within \d+ seconds\b"),
    re.compile(r"\bnot answered within \d+ ms\b"),
    re.compile(r"^timeout \S"),
]


def failures(lines):
    """The GoogleTest failures of the output, each as its lines (the first is "<file>:<line>:
    Failure")."""
    found, current = [], None
    for line in lines:
        if FAILURE_START.match(line):
            current = [line]
            found.append(current)
        elif current is not None and FAILURE_END.match(line):
            current = None
        elif current is not None:
            current.append(line)
    return found


def is_wait_that_ran_out(failure):
    message = failure[1:]
    if len(message) >= 3 and message[0].startswith("Value of: "):
        expression = message[0][len("Value of: "):].strip()
        if (WAIT_CALL.match(expression) and WAIT_CAME_BACK_EMPTY.match(message[1].strip())
                and message[2].strip() == "Expected: true"):
            return True
    return any(pattern.search(line) for line in message for pattern in TIME_OUT_TEXTS)


def report_of(lines, index):
    """The lines of the report that begins at lines[index]: up to the sanitizer's summary line or
    the end, at most REPORT_LINES."""
    report = []
    for line in lines[index:index + REPORT_LINES]:
        report.append(line)
        if line.startswith("SUMMARY: "):
            break
    return report


def classify(output, ctest_status=None):
    """("time-out", reason, []) when the case may be run again, else ("fault", reason, report)."""
    lines = output.splitlines()
    for index, line in enumerate(lines):
        for pattern, reason in FAULT_LINES:
            if pattern.search(line):
                return "fault", reason, report_of(lines, index)
    if ctest_status and ctest_status not in ("Failed", "Timeout"):
        return "fault", f"CTest status {ctest_status}", lines[-20:]
    found = failures(lines)
    for failure in found:
        if not is_wait_that_ran_out(failure):
            return "fault", "a failed check that is not a wait", failure[:REPORT_LINES]
    if found:
        return "time-out", "a wait ran out", []
    if ctest_status == "Timeout":
        return "time-out", "the case ran past its time limit", []
    return "fault", "a failure that shows no wait running out", lines[-20:]


def ctest_statuses(console):
    """Each failed case's status in CTest's list of the failed tests ("  12 - Suite.Case
    (Timeout)")."""
    statuses = {}
    for line in console.splitlines():
        match = re.match(r"^\s+\d+ - (.*) \(([^()]*)\)$", line)
        if match:
            statuses[match.group(1).strip()] = match.group(2)
    return statuses


def listed(path):
    cases = {}
    with open(path) as listing:
        for line in listing:
            match = re.match(r"\s*Test\s+#(\d+): (.*)$", line)
            if match:
                cases[match.group(2).strip()] = match.group(1)
    return cases


def main(argv):
    junit, every_listing, integration_listing = argv[1:4]
    statuses = {}
    if len(argv) > 4:
        with open(argv[4], errors="replace") as console:
            statuses = ctest_statuses(console.read())
    failed = []
    for case in ET.parse(junit).getroot().iter("testcase"):
        if (case.get("status") or "run") != "fail":
            continue
        out = case.find("system-out")
        failed.append((case.get("name").strip(), (out.text or "") if out is not None else ""))
    every, integration = listed(every_listing), listed(integration_listing)
    if not failed or len(failed) > MAX_RERUNS or not all(name in integration for name, _ in failed):
        return 0
    faults = 0
    for name, output in failed:
        kind, reason, report = classify(output, statuses.get(name))
        if kind == "fault":
            faults += 1
            print(f"{name}: not run again: {reason}:", file=sys.stderr)
            for line in report:
                print(f"    {line}", file=sys.stderr)
    if faults == 0:
        print(",".join(every[name] for name, _ in failed))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
