"""Which failed cases the test command may run again alone (scripts/failure_kind.py), and
lx_rerun_alone (scripts/phases.sh) on a CTest run of cases that print what real cases print."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, SCRIPTS)
import failure_kind  # noqa: E402

GTEST_START = "[ RUN      ] Rig.Case\n"
GTEST_FAILED = "[  FAILED  ] Rig.Case (10012 ms)\n"


def gtest(*failures):
    return GTEST_START + "".join(failures) + GTEST_FAILED


def check(expression, actual="false", expected="true", message=""):
    return (f"/src/CtrlSys/Server/x/tests/RigTests.cpp:42: Failure\nValue of: {expression}\n"
            f"  Actual: {actual}\nExpected: {expected}\n{message}")


WAIT = check("lx::testing::WaitUntil([&] { return sink.Count() == 3; })", message="no change reached the sink\n")
ASAN_REPORT = textwrap.dedent("""\
    LxTestLauncher: sanitizer report report.4242:
    =================================================================
    ==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010 at pc 0x1 bp 0x2 sp 0x3
    READ of size 8 at 0x602000000010 thread T0
        #0 0x55 in lx::bus::Runtime::Shutdown() Runtime.cpp:226
    SUMMARY: AddressSanitizer: heap-use-after-free Runtime.cpp:226 in lx::bus::Runtime::Shutdown()
    """)


class ClassifyTests(unittest.TestCase):
    def test_waits_that_ran_out_may_be_run_again(self):
        cases = [
            ("a free wait", gtest(WAIT)),
            ("a fixture's wait", gtest(check("f.WaitForLine(\"Ready.\", 30s)"))),
            ("a member's wait", gtest(check("m_panel->WaitForLamps([](const Lamps& l) { return l[3]; })"))),
            ("a Qt wait", gtest(check("QTest::qWaitFor([&] { return window.isVisible(); }, 5000)"))),
            ("a wait named by its bound", gtest(check("standby->AnswersWithin(output, shows(3), 15s)"))),
            ("a bus test's wait", gtest(check("Eventually([&] { return ProcessEnded(pid); })"))),
            ("a window's wait with its last value",
             gtest(check("lx::testing::EventuallyEqual([&] { return label.text(); }, QString(\"ok\"), 3000)",
                         actual='false (after 3000 ms "" instead of "ok")'))),
            ("a condition's wait", gtest(check("done.wait_for(lock, 5s, [&] { return ended; })"))),
            ("two waits", gtest(WAIT, check("StartAndWaitOnline(router)"))),
            ("a helper's own words",
             gtest("/src/a.cpp:171: Failure\nFailed\nFAILED: Stop did not finish within 10000 ms\n")),
            ("a scripted peer's line",
             gtest("/src/p.cpp:50: Failure\nExpected equality of these values:\n  output.find(\"timeout \")\n"
                   "    Which is: 12\n  std::string::npos\nstarted\ntimeout lamp 3 on\n")),
        ]
        for name, output in cases:
            with self.subTest(name):
                self.assertEqual(failure_kind.classify(output, "Failed")[0], "time-out")
        self.assertEqual(failure_kind.classify("[ RUN      ] Rig.Case\nstill starting\n", "Timeout")[0], "time-out")

    def test_faults_are_never_run_again(self):
        sanitizer_after_wait = gtest(WAIT) + ASAN_REPORT
        cases = [
            ("a sanitizer report beside a wait", sanitizer_after_wait, "Failed", "ERROR: AddressSanitizer"),
            ("the case's own sanitizer report", gtest(WAIT) + "==77==ERROR: LeakSanitizer: detected memory leaks\n",
             "Failed", "LeakSanitizer"),
            ("a race", "WARNING: ThreadSanitizer: data race (pid=9)\n" + gtest(WAIT), "Failed", "data race"),
            ("undefined behaviour", "Stubs.cpp:12:5: runtime error: load of value 9, which is not a valid value\n"
             + gtest(WAIT), "Failed", "runtime error"),
            ("a signal of the test program", gtest() + "LxTestLauncher: the test program died of signal 11 "
             "(Segmentation fault)\n", "Failed", "signal 11"),
            ("a server that died", gtest(WAIT) + "LxTestLauncher: process 51 (LXDB) of the test died of signal 6 "
             "(Aborted)\n", "Failed", "LXDB"),
            ("a server that failed", gtest(WAIT) + "LxTestLauncher: process 51 (LXDB) of the test exited with "
             "code 1\n", "Failed", "exited with code 1"),
            ("a process left running", gtest(WAIT) + "LxTestLauncher: process 52 of the test (LxRun --x) still "
             "running 10 s after the test ended: killed\n", "Failed", "still running"),
            ("a crash CTest saw", "hi\n", "SEGFAULT", "hi"),
            ("an abort CTest saw", "hi\n", "Subprocess aborted", "hi"),
            ("an exception", GTEST_START + "unknown file: Failure\nC++ exception with description \"boom\" thrown "
             "in the test body.\n" + GTEST_FAILED, "Failed", "boom"),
            ("a check that is not a wait", gtest(WAIT, "/src/a.cpp:60: Failure\nExpected equality of these "
             "values:\n  reverse.takes\n    Which is: 2\n  1\n"), "Failed", "reverse.takes"),
            ("a wait expected to come back empty", gtest(check("WaitForLine(\"REVROUTE\", 1s)", "true", "false")),
             "Failed", "REVROUTE"),
            ("a wait's result negated", gtest(check("!WaitUntil([&] { return gone; })")), "Failed", "gone"),
            ("a boolean that is not a wait", gtest(check("ready")), "Failed", "ready"),
            ("a boolean with a message", gtest(check("IsReady(x)", actual="false (still starting)")), "Failed",
             "still starting"),
            ("a failure that shows nothing", "LxTestLauncher: nothing\n", "Failed", "nothing"),
            ("an output cut short", gtest(WAIT) + "...\nThe rest of the test output was removed since it exceeds "
             "the threshold of 307200 bytes.\n", "Failed", "rest of the test output"),
        ]
        for name, output, status, shown in cases:
            with self.subTest(name):
                kind, _, report = failure_kind.classify(output, status)
                self.assertEqual(kind, "fault")
                self.assertIn(shown, "\n".join(report))

    def test_a_sanitizer_report_is_given_whole(self):
        _, reason, report = failure_kind.classify(gtest(WAIT) + ASAN_REPORT + "trailing line\n", "Failed")
        self.assertEqual(reason, "a sanitizer report")
        self.assertEqual(report, ASAN_REPORT.splitlines())


def read(path):
    with open(path) as f:
        return f.read()


FAKE_CASE = """\
import os, sys
name, state = sys.argv[1], sys.argv[2]
runs = os.path.join(state, name + ".runs")
count = int(open(runs).read()) if os.path.exists(runs) else 0
open(runs, "w").write(str(count + 1))
if count > 0:
    sys.exit(0)
sys.stdout.write(open(os.path.join(state, name + ".out")).read())
sys.stdout.flush()
if name.endswith("Crash"):
    os.kill(os.getpid(), 11)
if name.endswith("Hang"):
    import time
    time.sleep(30)
sys.exit(1)
"""


class RerunAloneTests(unittest.TestCase):
    """A CTest folder of integration cases that fail the first time, printing what they are given,
    and pass the second; its suite run with the test command's options, then lx_rerun_alone."""

    def run_suite(self, outputs):
        self.root = tempfile.TemporaryDirectory()
        root = self.root.name
        state = os.path.join(root, "state")
        os.mkdir(state)
        with open(os.path.join(root, "case.py"), "w") as f:
            f.write(FAKE_CASE)
        lines = ["cmake_minimum_required(VERSION 3.20)", "project(Fake NONE)", "enable_testing()"]
        for name, output in outputs.items():
            with open(os.path.join(state, name + ".out"), "w") as f:
                f.write(output)
            lines.append(f"add_test(NAME {name} COMMAND {sys.executable} {root}/case.py {name} {state})")
            timeout = 2 if name.endswith("Hang") else 60
            lines.append(f"set_tests_properties({name} PROPERTIES LABELS integration TIMEOUT {timeout})")
        with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        build = os.path.join(root, "build")
        subprocess.run(["cmake", "-S", root, "-B", build], check=True, capture_output=True)
        junit, console = os.path.join(root, "cases.xml"), os.path.join(root, "console.txt")
        with open(console, "w") as f:
            subprocess.run(["ctest", "--test-dir", build, "--output-on-failure", "--output-junit", junit],
                           stdout=f, stderr=subprocess.STDOUT)
        failed_cases = os.path.join(root, "failed-cases")
        rerun = subprocess.run(
            ["bash", "-c", f'. "{SCRIPTS}/phases.sh"; lx_rerun_alone "$@"', "rerun", build, junit, "suite", console],
            capture_output=True, text=True, env=dict(os.environ, LX_FAILED_CASES=failed_cases))
        listed = read(failed_cases) if os.path.exists(failed_cases) else ""
        runs = {name: int(read(os.path.join(state, name + ".runs"))) for name in outputs}
        self.root.cleanup()
        return rerun, listed, runs

    def test_waits_that_ran_out_are_run_again_and_named(self):
        rerun, listed, runs = self.run_suite({"Rig.TimeOut": gtest(WAIT), "Rig.Hang": "starting\n"})
        self.assertEqual(rerun.returncode, 0, rerun.stdout + rerun.stderr)
        self.assertEqual(runs, {"Rig.TimeOut": 2, "Rig.Hang": 2})
        self.assertIn("suite: failed in the parallel run, passed alone: Rig.TimeOut Rig.Hang", listed)

    def test_a_fault_fails_the_suite_with_its_report_and_nothing_is_run_again(self):
        cases = {
            "a sanitizer report": ({"Rig.TimeOut": gtest(WAIT), "Rig.Freed": gtest(WAIT) + ASAN_REPORT},
                                   "heap-use-after-free on address"),
            "a crash": ({"Rig.TimeOut": gtest(WAIT), "Rig.Crash": "starting\n"}, "CTest status SEGFAULT"),
            "a failed check": ({"Rig.Check": gtest("/src/a.cpp:9: Failure\nExpected equality of these values:\n"
                                                   "  takes\n    Which is: 2\n  1\n")}, "Which is: 2"),
        }
        for name, (outputs, shown) in cases.items():
            with self.subTest(name):
                rerun, listed, runs = self.run_suite(outputs)
                self.assertNotEqual(rerun.returncode, 0)
                self.assertEqual(set(runs.values()), {1}, "a case was run again")
                self.assertIn(shown, rerun.stdout)
                self.assertIn(shown, listed)
                self.assertNotIn("passed alone", listed)


if __name__ == "__main__":
    unittest.main()
