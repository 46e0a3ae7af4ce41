#!/usr/bin/env python3
"""Reads the interface-definition files (*.idl under CtrlSys/Share/Interfaces) and writes the C++
interface header, the test doubles of its interfaces and the bus proxy/stub source of one type
library.

Definition format, one statement per line, '#' starts a comment:

    library <Name> [{LIBID}]
    import <OtherLibrary>
    enum <Name>                      followed by lines  <enumerator> = <value>     then  end
    record <Name>                    followed by lines  <type> <field>              then  end
    interface <Name> [{IID}] : <Base> [sink]
        <Method>(<dir> <type> <param>, ...) [timeout <ms>]   one line per method, in slot order
    end
    coclass <Name> {CLSID}
        progid <versioned ProgID> [<version-independent ProgID>]
        appid {APPID} [<AppID name>]
        server <program>
        implements <Interface> ...
    end

<dir> is in, out or inout. Types: int8 uint8 int16 uint16 int32 uint32 int64 uint64 bool
double string Variant ResultTable, an enum, a record, an interface (IUnknown included); a
trailing [] makes an array of the element type.
"""

import argparse
import os
import re
import sys

SCALARS = {
    # name: (C++ type, D-Bus signature)
    "int8": ("std::int8_t", "y"),
    "uint8": ("std::uint8_t", "y"),
    "int16": ("std::int16_t", "n"),
    "uint16": ("std::uint16_t", "q"),
    "int32": ("std::int32_t", "i"),
    "uint32": ("std::uint32_t", "u"),
    "int64": ("std::int64_t", "x"),
    "uint64": ("std::uint64_t", "t"),
    "bool": ("bool", "b"),
    "double": ("double", "d"),
}
# The bytes of each number in a packed record (bool as one byte).
PACKED_SIZES = {"int8": 1, "uint8": 1, "int16": 2, "uint16": 2, "int32": 4, "uint32": 4,
                "int64": 8, "uint64": 8, "bool": 1, "double": 8}
# Variant travels as (kind, integer, real, text); the result table as (columns, rows, names, cells).
VARIANT_SIG = "(yxds)"
RESULT_TABLE_SIG = "(tta" + "s" + "a" + VARIANT_SIG + ")"
OBJREF_SIG = "(sos)"


class DefinitionError(Exception):
    pass


class Enum:
    def __init__(self, name, lib):
        self.name, self.lib, self.values = name, lib, []


class Record:
    def __init__(self, name, lib):
        self.name, self.lib, self.fields = name, lib, []


class Param:
    def __init__(self, direction, type_, name):
        self.direction, self.type, self.name = direction, type_, name


class Method:
    def __init__(self, name, params, timeout_ms=0):
        self.name, self.params, self.timeout_ms = name, params, timeout_ms  # 0: the process's default


class Interface:
    def __init__(self, name, iid, base, lib, sink=False):
        self.name, self.iid, self.base, self.lib, self.methods = name, iid, base, lib, []
        # A sink: its calls may be sent without waiting for their replies, and the calls to one
        # object run one at a time in the order they arrived.
        self.sink = sink


class CoClass:
    def __init__(self, name, clsid, lib):
        self.name, self.clsid, self.lib = name, clsid, lib
        self.progid = self.vi_progid = self.appid = self.appid_name = self.server = ""
        self.implements = []


class Library:
    def __init__(self, path):
        self.path = path
        self.name = ""
        self.libid = ""
        self.imports = []
        self.items = []  # in declaration order


GUID_RE = re.compile(r"^\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}$")
NAME_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
PARAM_RE = re.compile(r"^(in|out|inout)\s+([A-Za-z_][A-Za-z0-9_]*(?:\[\])?)\s+([A-Za-z_][A-Za-z0-9_]*)$")
METHOD_RE = re.compile(r"^([A-Za-z_][A-Za-z0-9_]*)\s*\((.*)\)(?:\s+timeout\s+([0-9]+))?$")
MAX_TIMEOUT_MS = 3600000


def parse(path):
    lib = Library(path)
    block = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue

            def fail(message):
                raise DefinitionError(f"{path}:{number}: {message}")

            words = line.split()
            if block is None:
                if words[0] == "library" and len(words) in (2, 3):
                    lib.name = words[1]
                    lib.libid = words[2] if len(words) == 3 else ""
                elif words[0] == "import" and len(words) == 2:
                    lib.imports.append(words[1])
                elif words[0] == "enum" and len(words) == 2:
                    block = Enum(words[1], lib)
                elif words[0] == "record" and len(words) == 2:
                    block = Record(words[1], lib)
                elif words[0] == "interface":
                    m = re.match(r"^interface\s+(\w+)\s*(\{[^}]*\})?\s*:\s*(\w+)(\s+sink)?$", line)
                    if not m:
                        fail("expected 'interface <Name> [{IID}] : <Base> [sink]'")
                    iid = m.group(2) or ""
                    block = Interface(m.group(1), iid, m.group(3), lib, sink=bool(m.group(4)))
                elif words[0] == "coclass" and len(words) == 3:
                    block = CoClass(words[1], words[2], lib)
                else:
                    fail(f"unexpected '{line}'")
                if block is not None and not NAME_RE.match(block.name):
                    fail(f"bad name '{block.name}'")
                for guid in [lib.libid, getattr(block, "iid", ""), getattr(block, "clsid", "")]:
                    if guid and not GUID_RE.match(guid):
                        fail(f"malformed GUID '{guid}'")
                continue
            if words == ["end"]:
                lib.items.append(block)
                block = None
                continue
            if isinstance(block, Enum):
                m = re.match(r"^(\w+)\s*=\s*(-?\d+)$", line)
                if not m:
                    fail("expected '<enumerator> = <value>'")
                block.values.append((m.group(1), int(m.group(2))))
            elif isinstance(block, Record):
                if len(words) != 2 or not NAME_RE.match(words[1]):
                    fail("expected '<type> <field>'")
                block.fields.append((words[0], words[1]))
            elif isinstance(block, Interface):
                m = METHOD_RE.match(line)
                if not m:
                    fail("expected '<Method>(<dir> <type> <name>, ...) [timeout <ms>]'")
                timeout_ms = int(m.group(3)) if m.group(3) else 0
                if m.group(3) and not 1 <= timeout_ms <= MAX_TIMEOUT_MS:
                    fail(f"timeout must be 1 to {MAX_TIMEOUT_MS} ms")
                params = []
                text = m.group(2).strip()
                for part in ([p.strip() for p in text.split(",")] if text else []):
                    pm = PARAM_RE.match(part)
                    if not pm:
                        fail(f"bad parameter '{part}'")
                    params.append(Param(pm.group(1), pm.group(2), pm.group(3)))
                block.methods.append(Method(m.group(1), params, timeout_ms))
            elif isinstance(block, CoClass):
                key, rest = words[0], words[1:]
                if key == "progid" and len(rest) in (1, 2):
                    block.progid = rest[0]
                    block.vi_progid = rest[1] if len(rest) == 2 else ""
                elif key == "appid" and len(rest) in (1, 2) and GUID_RE.match(rest[0]):
                    block.appid = rest[0]
                    block.appid_name = rest[1] if len(rest) == 2 else ""
                elif key == "server" and len(rest) == 1:
                    block.server = rest[0]
                elif key == "implements" and rest:
                    block.implements.extend(rest)
                else:
                    fail(f"unexpected '{line}' in coclass")
    if block is not None:
        raise DefinitionError(f"{path}: '{block.name}' has no 'end'")
    if not lib.name:
        raise DefinitionError(f"{path}: no 'library' line")
    if os.path.splitext(os.path.basename(path))[0] != lib.name:
        raise DefinitionError(f"{path}: library '{lib.name}' must live in {lib.name}.idl")
    return lib


class Universe:
    """Every library reachable through imports, and the names they declare."""

    def __init__(self, path, search):
        self.search = search
        self.libs = {}
        self.types = {"IUnknown": Interface("IUnknown", "{00000000-0000-0000-C000-000000000046}", "", None)}
        self.main = self._load(path, [])
        self._check()

    def _load(self, path, chain):
        lib = parse(path)
        if lib.name in chain:
            raise DefinitionError(f"{path}: import cycle {' -> '.join(chain + [lib.name])}")
        if lib.name in self.libs:
            return self.libs[lib.name]
        for name in lib.imports:
            self._load(os.path.join(self.search, name + ".idl"), chain + [lib.name])
        for item in lib.items:
            if item.name in self.types:
                raise DefinitionError(f"{path}: '{item.name}' is declared twice")
            if not isinstance(item, CoClass):
                self.types[item.name] = item
        self.libs[lib.name] = lib
        return lib

    def kind(self, type_name):
        if type_name.endswith("[]"):
            return "array"
        if type_name in SCALARS:
            return "scalar"
        if type_name in ("string", "Variant", "ResultTable"):
            return type_name
        item = self.types.get(type_name)
        if isinstance(item, Enum):
            return "enum"
        if isinstance(item, Record):
            return "record"
        if isinstance(item, Interface):
            return "interface"
        raise DefinitionError(f"unknown type '{type_name}'")

    def _check(self):
        for lib in self.libs.values():
            for item in lib.items:
                where = f"{lib.path}: {item.name}"
                try:
                    self._check_item(item, where)
                except DefinitionError as e:
                    raise DefinitionError(str(e) if str(e).startswith(lib.path) else f"{where}: {e}")

    def _check_item(self, item, where):
        if isinstance(item, Enum):
            names = [n for n, _ in item.values]
            if len(set(names)) != len(names) or not names:
                raise DefinitionError(f"{where}: enumerators must be unique and present")
        elif isinstance(item, Record):
            for type_, _ in item.fields:
                k = self.kind(type_)
                if k == "interface" or (k == "array" and self.kind(type_[:-2]) == "interface"):
                    raise DefinitionError(f"{where}: records cannot hold interface pointers")
        elif isinstance(item, Interface):
            if self.kind(item.base) != "interface":
                raise DefinitionError(f"{where}: base '{item.base}' is not an interface")
            if not item.iid:
                raise DefinitionError(f"{where}: no IID")
            # A call sent without waiting brings nothing back but its outcome.
            if item.sink and not all(p.direction == "in" or is_status_out(p) for m in item.methods for p in m.params):
                raise DefinitionError(f"{where}: a sink's methods take values in and give back at most a status")
            seen = set()
            for m in item.methods:
                if m.name in seen:
                    raise DefinitionError(f"{where}: method {m.name} declared twice")
                seen.add(m.name)
                if sum(1 for p in m.params if p.direction != "in") > 64:
                    raise DefinitionError(f"{where}.{m.name}: more than 64 out-parameters")
                for p in m.params:
                    k = self.kind(p.type)
                    inner = self.kind(p.type[:-2]) if k == "array" else None
                    if inner == "array":
                        raise DefinitionError(f"{where}.{m.name}: arrays of arrays are not supported")
                    if p.direction == "inout" and "interface" in (k, inner):
                        raise DefinitionError(f"{where}.{m.name}: in-out interface pointers are not supported")
        elif isinstance(item, CoClass):
            if not GUID_RE.match(item.clsid):
                raise DefinitionError(f"{where}: malformed CLSID")
            for name in item.implements:
                if self.kind(name) != "interface":
                    raise DefinitionError(f"{where}: '{name}' is not an interface")

    # --- C++ spelling -------------------------------------------------------------------------

    def value_type(self, t):
        """The C++ type that holds one value of t (record fields, vector elements)."""
        k = self.kind(t)
        if k == "array":
            inner = t[:-2]
            if self.kind(inner) == "interface":
                return f"std::vector<ComPtr<{inner}>>"
            return f"std::vector<{self.value_type(inner)}>"
        if k == "scalar":
            return SCALARS[t][0]
        if k == "string":
            return "std::string"
        return t  # enum, record, Variant, ResultTable

    def param_decl(self, p):
        k = self.kind(p.type)
        if p.direction == "in":
            if k == "interface":
                return f"{p.type}* {p.name}"
            if k in ("scalar", "enum"):
                return f"{self.value_type(p.type)} {p.name}"
            return f"const {self.value_type(p.type)}& {p.name}"
        if k == "interface":
            return f"{p.type}** {p.name}"
        return f"{self.value_type(p.type)}* {p.name}"

    def packed_size(self, t):
        """The bytes of one packed value of t when every part of it has a fixed size (numbers,
        enums, bools and records of them), else None."""
        k = self.kind(t)
        if k == "scalar":
            return PACKED_SIZES[t]
        if k == "enum":
            return 4
        if k != "record":
            return None
        sizes = [self.packed_size(ft) for ft, _ in self.types[t].fields]
        return None if None in sizes or not sizes else sum(sizes)

    def packed_list(self, t):
        """Whether t is a list of records that travels packed in one byte array (Marshal.h)."""
        inner = t[:-2]
        return self.kind(t) == "array" and self.kind(inner) == "record" and self.packed_size(inner) is not None

    def signature(self, t):
        """The D-Bus signature of one value of t."""
        k = self.kind(t)
        if self.packed_list(t):
            return "ay"
        if k == "array":
            return "a" + self.signature(t[:-2])
        if k == "scalar":
            return SCALARS[t][1]
        if k == "string":
            return "s"
        if k == "enum":
            return "i"
        if k == "Variant":
            return VARIANT_SIG
        if k == "ResultTable":
            return RESULT_TABLE_SIG
        if k == "interface":
            return OBJREF_SIG
        item = self.types[t]
        return "(" + "".join(self.signature(ft) for ft, _ in item.fields) + ")"


def guid_literal(g):
    return f'lx::Guid("{g}")'


def cpp_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def preamble(lib, purpose, header=True):
    """The first lines of every generated file."""
    lines = [f"// Generated from {os.path.basename(lib.path)} by lxidl.py. Do not edit.", f"// {purpose}"]
    return lines + (["#pragma once", ""] if header else [])


def emit_header(u):
    lib = u.main
    out = preamble(lib, "The enums, records, interfaces and classes of this definition file.")
    w = out.append
    w("#include <cstdint>")
    w("#include <string>")
    w("#include <vector>")
    w("")
    w('#include "Interfaces/ItfSupport.h"')
    w('#include "Platform/Com/Unknown.h"')
    w('#include "Platform/Com/Variant.h"')
    for name in lib.imports:
        w(f'#include "Interfaces/{name}.h"')
    w("")
    if lib.libid:
        w(f"inline constexpr GUID LIBID_{lib.name} = {guid_literal(lib.libid)};")
        w("")
    for item in lib.items:
        if isinstance(item, Enum):
            w(f"enum {item.name} : std::int32_t {{")
            for n, v in item.values:
                w(f"  {n} = {v},")
            w("};")
            w("")
            w(f"inline constexpr lx::EnumEntry k{item.name}Names[] = {{")
            for n, v in item.values:
                w(f'    {{{v}, "{n}"}},')
            w("};")
            w("")
            w(f"// The enumerator's name of a {item.name} value, or nullptr for a value without one.")
            w(f"constexpr const char* GetEnumName({item.name} value) {{")
            w(f"  return lx::FindEnumName(k{item.name}Names, static_cast<std::int32_t>(value));")
            w("}")
            w("")
        elif isinstance(item, Record):
            w(f"struct {item.name} {{")
            for t, n in item.fields:
                init = "{}"
                if u.kind(t) == "enum":
                    init = f"{{static_cast<{t}>(0)}}"
                w(f"  {u.value_type(t)} {n}{init};")
            w("")
            w(f"  friend bool operator==(const {item.name}&, const {item.name}&) = default;")
            w("};")
            w("")
        elif isinstance(item, Interface):
            w(f"struct {item.name} : {item.base} {{")
            w(f"  static constexpr IID kIid = {guid_literal(item.iid)};")
            w(f"  using Base = {item.base};")
            w("")
            for m in item.methods:
                params = ", ".join(u.param_decl(p) for p in m.params)
                w(f"  virtual HRESULT {m.name}({params}) = 0;")
            w("};")
            w("")
        elif isinstance(item, CoClass):
            w(f"inline constexpr CLSID CLSID_{item.name} = {guid_literal(item.clsid)};")
            appid = guid_literal(item.appid) if item.appid else "GUID_NULL"
            w(f"inline constexpr lx::CoClassInfo k{item.name}Class{{")
            w(f'    "{item.name}", CLSID_{item.name}, {cpp_string(item.progid)}, {cpp_string(item.vi_progid)},')
            w(f"    {appid}, {cpp_string(item.appid_name)}, {cpp_string(item.server)}}};")
            w("")
    if any(isinstance(item, Interface) for item in lib.items):
        w("// Puts this file's proxies and stubs in the table of the bus layer before main() runs.")
        w("namespace lx::bus::generated {")
        w(f"bool Register{lib.name}();")
        w(f"inline const bool k{lib.name}Registered = Register{lib.name}();")
        w("}  // namespace lx::bus::generated")
        w("")
    return "\n".join(out) + "\n"


def interface_methods(u, itf):
    """The methods of itf and of its base interfaces (IUnknown's aside), the bases' first."""
    chain = []
    while itf.name != "IUnknown":
        chain.insert(0, itf)
        itf = u.types[itf.base]
    return [m for i in chain for m in i.methods]


def is_status_out(p):
    return p.direction == "out" and p.type == "LxStatus"


def is_notification(u, itf):
    """An interface whose methods take values in and give back at most a status each: a sink
    that records a call can truthfully answer it received."""
    methods = interface_methods(u, itf)
    return bool(methods) and all(p.direction == "in" or is_status_out(p) for m in methods for p in m.params)


def recorded_type(u, p):
    """The type a recording sink keeps one in-argument as."""
    return f"ComPtr<{p.type}>" if u.kind(p.type) == "interface" else u.value_type(p.type)


def emit_doubles_header(u):
    lib = u.main
    out = preamble(lib, "Test doubles of this file's interfaces: a base whose every method answers "
                        "E_NOTIMPL, and a recording sink for each notification interface.")
    w = out.append
    w("#include <chrono>")
    w("#include <condition_variable>")
    w("#include <cstddef>")
    w("#include <mutex>")
    w("#include <vector>")
    w("")
    w(f'#include "Interfaces/{lib.name}.h"')
    w("")
    w("namespace lx::testing {")
    w("")
    for itf in (item for item in lib.items if isinstance(item, Interface)):
        methods = interface_methods(u, itf)
        w(f"// Every method answers E_NOTIMPL: a test derives and overrides only what it needs.")
        w(f"class {itf.name}NotImpl : public {itf.name} {{")
        w(" public:")
        for m in methods:
            unnamed = ", ".join(u.param_decl(p).rsplit(" ", 1)[0] for p in m.params)
            w(f"  HRESULT {m.name}({unnamed}) override {{ return E_NOTIMPL; }}")
        w("};")
        w("")
        if is_notification(u, itf):
            emit_recording_sink(u, itf, methods, w)
    w("}  // namespace lx::testing")
    return "\n".join(out) + "\n"


def emit_recording_sink(u, itf, methods, w):
    name = itf.name.removeprefix("I")
    w(f"// Keeps the in-arguments of every call in arrival order per method and answers S_OK with")
    w(f"// status sLxSuccess; calls may arrive on any thread. Hand it out as ComObject<Recording{name}>.")
    w(f"class Recording{name} : public {itf.name} {{")
    w(" public:")
    for m in methods:
        w(f"  struct {m.name}Call {{")
        for p in (p for p in m.params if p.direction == "in"):
            w(f"    {recorded_type(u, p)} {p.name}{{}};")
        w("  };")
    w("")
    for m in methods:
        params = ", ".join(u.param_decl(p) for p in m.params)
        args = ", ".join(f"{recorded_type(u, p)}({p.name})" for p in m.params if p.direction == "in")
        w(f"  HRESULT {m.name}({params}) override {{")
        w(f"    std::lock_guard guard(m_lock);")
        w(f"    m_{m.name}.push_back({m.name}Call{{{args}}});")
        w(f"    ++m_total;")
        w(f"    m_arrived.notify_all();")
        for p in (p for p in m.params if is_status_out(p)):
            w(f"    if ({p.name} != nullptr) *{p.name} = sLxSuccess;")
        w(f"    return S_OK;")
        w(f"  }}")
    w("")
    for m in methods:
        w(f"  std::vector<{m.name}Call> {m.name}Calls() const {{")
        w(f"    std::lock_guard guard(m_lock);")
        w(f"    return m_{m.name};")
        w(f"  }}")
    w("  // Waits until `count` calls of any method have arrived in all; false when the time ran out.")
    w("  bool WaitForCalls(std::size_t count, std::chrono::milliseconds limit) const {")
    w("    std::unique_lock guard(m_lock);")
    w("    return m_arrived.wait_for(guard, limit, [&] { return m_total >= count; });")
    w("  }")
    w("")
    w(" private:")
    w("  mutable std::mutex m_lock;")
    w("  mutable std::condition_variable m_arrived;")
    w("  std::size_t m_total = 0;")
    for m in methods:
        w(f"  std::vector<{m.name}Call> m_{m.name};")
    w("};")
    w("")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("definition")
    ap.add_argument("--search", help="folder of the imported definition files")
    ap.add_argument("--header", help="write the C++ interface header here")
    ap.add_argument("--doubles-header", help="write the test doubles of the interfaces here")
    ap.add_argument("--marshal-header", help="write the bus marshalling header here")
    ap.add_argument("--bus-source", help="write the proxy/stub source here")
    ap.add_argument("--server", help="the local-server program whose class table --server-header gets")
    ap.add_argument("--server-header", help="write the class table of the --server program here")
    args = ap.parse_args()
    try:
        u = Universe(args.definition, args.search or os.path.dirname(os.path.abspath(args.definition)))
        outputs = []
        if args.header:
            outputs.append((args.header, emit_header(u)))
        if args.doubles_header:
            outputs.append((args.doubles_header, emit_doubles_header(u)))
        if args.marshal_header or args.bus_source or args.server_header:
            sys.modules.setdefault("lxidl", sys.modules[__name__])  # one set of classes for both halves
            import lxidl_bus  # the bus half of the generator, beside this file
            if args.marshal_header:
                outputs.append((args.marshal_header, lxidl_bus.emit_marshal_header(u)))
            if args.bus_source:
                outputs.append((args.bus_source, lxidl_bus.emit_source(u)))
            if args.server_header:
                if not args.server:
                    raise DefinitionError("--server-header needs --server")
                outputs.append((args.server_header, lxidl_bus.emit_server_header(u, args.server)))
    except DefinitionError as e:
        print(f"lxidl: {e}", file=sys.stderr)
        return 1
    for path, text in outputs:
        os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
