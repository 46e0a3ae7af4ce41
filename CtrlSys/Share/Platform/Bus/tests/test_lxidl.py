"""The generator refuses definitions it cannot turn into sound code, naming file and line."""

import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lxidl.py")
INTERFACES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "Interfaces")

GOOD = """library Sample
enum SampleKind
  skOne = 1
end
record SampleRecord
  SampleKind eKind
  string[] atbsNames
end
interface ISampleItf {11111111-2222-3333-4444-555555555555} : IUnknown
  Get(in SampleRecord oIn, out ISampleItf ppoSelf, inout int32[] palValues)
end
"""

BAD = [
    # (what, text, expected part of the message)
    ("unknown type", GOOD.replace("string[] atbsNames", "strng atbsNames"), "unknown type 'strng'"),
    ("missing end", "library Sample\nenum SampleKind\n  skOne = 1\n", "has no 'end'"),
    ("malformed IID", GOOD.replace("{11111111-2222-3333-4444-555555555555}", "{1111-2222}"), "malformed GUID"),
    ("interface without IID", GOOD.replace(" {11111111-2222-3333-4444-555555555555}", ""), "no IID"),
    ("method twice", GOOD.replace("  Get(in SampleRecord oIn, out ISampleItf ppoSelf, inout int32[] palValues)\n",
                                  "  Get()\n  Get()\n"), "declared twice"),
    ("bad direction", GOOD.replace("in SampleRecord oIn", "input SampleRecord oIn"), "bad parameter"),
    ("interface in a record", GOOD.replace("string[] atbsNames", "ISampleItf poItf"), "cannot hold interface"),
    ("in-out interface", GOOD.replace("out ISampleItf ppoSelf", "inout ISampleItf ppoSelf"), "in-out interface"),
    ("time-out of zero", GOOD.replace("inout int32[] palValues)", "inout int32[] palValues) timeout 0"),
     "timeout must be 1 to"),
    ("time-out without a number", GOOD.replace("inout int32[] palValues)", "inout int32[] palValues) timeout"),
     "expected '<Method>"),
    ("file named otherwise", GOOD.replace("library Sample", "library Other"), "must live in Other.idl"),
    ("sink giving back values", GOOD.replace(": IUnknown", ": IUnknown sink"), "give back at most a status"),
    ("mark other than sink", GOOD.replace(": IUnknown", ": IUnknown oneway"), "expected 'interface"),
]

SINK = """library Sample
import LxTypes
interface ISampleSinkItf {11111111-2222-3333-4444-555555555556} : IUnknown sink
  Changed(in int32[] alPorts, out LxStatus peStatus) timeout 5000
end
interface ISampleItf {11111111-2222-3333-4444-555555555555} : IUnknown
  Get(out int32 plValue)
end
"""


def run(text, name="Sample", extra=()):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, name + ".idl")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        args = [sys.executable, GENERATOR, path, "--header", os.path.join(folder, "out.h"),
                "--marshal-header", os.path.join(folder, "m.h"), "--bus-source", os.path.join(folder, "b.cpp")]
        args += [a.replace("{folder}", folder) for a in extra]
        result = subprocess.run(args, capture_output=True, text=True)
        server = os.path.join(folder, "server.h")
        table = open(server, encoding="utf-8").read() if os.path.exists(server) else ""
        return result.returncode, result.stderr + table


class GeneratorTests(unittest.TestCase):
    def test_good_definition_generates(self):
        code, err = run(GOOD)
        self.assertEqual(code, 0, err)

    def test_bad_definitions_are_refused(self):
        for what, text, message in BAD:
            with self.subTest(what):
                code, err = run(text)
                self.assertEqual(code, 1, what)
                self.assertIn(message, err)
                self.assertIn("Sample.idl", err)

    def test_only_a_sinks_calls_may_go_without_waiting_and_run_in_order(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "Sample.idl")
            with open(path, "w", encoding="utf-8") as f:
                f.write(SINK)
            source = os.path.join(folder, "b.cpp")
            result = subprocess.run([sys.executable, GENERATOR, path, "--search", INTERFACES, "--bus-source", source],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            text = open(source, encoding="utf-8").read()
        self.assertIn('return CallOrPost("ISampleSinkItf", "Changed"', text)
        self.assertIn('return Call("ISampleItf", "Get"', text)
        self.assertIn("&Stub_ISampleSinkItf_Changed, true}", text)
        self.assertIn("&Stub_ISampleItf_Get, false}", text)

    def test_server_class_table_comes_from_the_server_lines(self):
        text = GOOD + """coclass SampleA {11111111-2222-3333-4444-000000000001}
  server SampleServer
  implements ISampleItf
end
coclass SampleB {11111111-2222-3333-4444-000000000002}
  server OtherServer
  implements ISampleItf
end
"""
        code, out = run(text, extra=["--server", "SampleServer", "--server-header", "{folder}/server.h"])
        self.assertEqual(code, 0, out)
        self.assertIn('{&kSampleAClass, "SampleA Class", &CreateSampleA}', out)
        self.assertIn("HRESULT CreateSampleA(IUnknown* outer, REFIID riid, void** ppv);", out)
        self.assertNotIn("SampleB", out)
        code, out = run(text, extra=["--server", "Nobody", "--server-header", "{folder}/server.h"])
        self.assertEqual(code, 1)
        self.assertIn("no coclass names the server Nobody", out)

    def test_doubles_give_a_recording_sink_only_where_it_can_answer_truthfully(self):
        text = GOOD + """interface ISampleSinkItf {11111111-2222-3333-4444-555555555556} : IUnknown
  Changed(in SampleRecord[] poWhat, in ISampleItf poFrom, out LxStatus peStatus)
end
interface ISampleMoreSinkItf {11111111-2222-3333-4444-555555555557} : ISampleSinkItf
  Gone()
end
interface ISampleReadItf {11111111-2222-3333-4444-555555555558} : IUnknown
  Read(out int32 plValue, out LxStatus peStatus)
end
"""
        text = text.replace("library Sample", "library Sample\nenum LxStatus\n  sLxSuccess = 0\nend")
        code, out = run(text, extra=["--doubles-header", "{folder}/server.h"])
        self.assertEqual(code, 0, out)
        for itf in ("ISampleItf", "ISampleSinkItf", "ISampleMoreSinkItf", "ISampleReadItf"):
            self.assertIn(f"class {itf}NotImpl : public {itf}", out)
        self.assertIn("class RecordingSampleSinkItf", out)
        self.assertIn("class RecordingSampleMoreSinkItf", out)
        self.assertNotIn("RecordingSampleItf", out, "an interface pointer out cannot be recorded")
        self.assertNotIn("RecordingSampleReadItf", out, "a value out would be made up")
        # A derived interface's double answers its base's methods too; a sink keeps what came in.
        more = out[out.index("class ISampleMoreSinkItfNotImpl"):]
        self.assertIn("HRESULT Changed(const std::vector<SampleRecord>&, ISampleItf*, LxStatus*) override", more)
        self.assertIn("ComPtr<ISampleItf> poFrom{};", out)
        self.assertIn("if (peStatus != nullptr) *peStatus = sLxSuccess;", out)

    def test_the_system_declares_each_name_in_one_definition_file(self):
        # Two headers that declare one name cannot be included together.
        sys.path.insert(0, os.path.dirname(GENERATOR))
        import lxidl
        owners = {}
        for name in sorted(os.listdir(INTERFACES)):
            if name.endswith(".idl"):
                for item in lxidl.parse(os.path.join(INTERFACES, name)).items:
                    owners.setdefault(item.name, []).append(name)
        twice = {item: files for item, files in owners.items() if len(files) > 1}
        self.assertEqual(twice, {})

    def test_every_callback_of_the_system_bounds_its_wait(self):
        # A server calling a hung subscriber back would otherwise wait the process's 25 s per call.
        sys.path.insert(0, os.path.dirname(GENERATOR))
        import lxidl
        unbounded = []
        for name in sorted(os.listdir(INTERFACES)):
            if not name.endswith(".idl"):
                continue
            for item in lxidl.parse(os.path.join(INTERFACES, name)).items:
                if not isinstance(item, lxidl.Interface):
                    continue
                for method in item.methods:
                    callback = "Sink" in item.name or method.name.endswith("Callback")
                    if callback and not 0 < method.timeout_ms <= 5000:
                        unbounded.append(f"{item.name}.{method.name}")
        self.assertEqual(unbounded, [])


if __name__ == "__main__":
    unittest.main()
