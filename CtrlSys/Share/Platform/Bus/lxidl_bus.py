"""The bus half of the generator: the marshalling header of a definition file's enums and records,
and the source with its interfaces' proxies, stubs and their registration."""

import zlib

from lxidl import CoClass, DefinitionError, Enum, Interface, Record, preamble


def _emit_packed_layout(u, item, sig, w):
    """The layout of a record whose lists travel packed: its fields at fixed offsets."""
    w(f"template <> struct lx::bus::PackedLayout<{item.name}> {{")
    w(f'  static constexpr const char* kName = "{item.name}";')
    fingerprint = zlib.crc32(f"{item.name}{sig}".encode())
    w(f"  static constexpr std::uint32_t kFingerprint = 0x{fingerprint:08x}u;")
    w(f"  static constexpr std::size_t kSize = {u.packed_size(item.name)};")
    for verb, const in (("Store", ""), ("Load", "const ")):
        value = f"const {item.name}& v" if verb == "Store" else f"{item.name}& v"
        w(f"  static void {verb}({const}std::uint8_t* p, {value}) {{")
        offset = 0
        for t, n in item.fields:
            w(f"    lx::bus::{verb}Packed(p + {offset}, v.{n});")
            offset += u.packed_size(t)
        w("  }")
    w("};")


def emit_marshal_header(u):
    lib = u.main
    out = preamble(lib, "How the enums and records of this definition file travel on the bus.")
    w = out.append
    w(f'#include "Interfaces/{lib.name}.h"')
    w('#include "Platform/Bus/Marshal.h"')
    for name in lib.imports:
        w(f'#include "Interfaces/{name}Marshal.h"')
    w("")
    for item in lib.items:
        if isinstance(item, Enum):
            w(f"template <> struct lx::bus::Signature<{item.name}> {{ static std::string Get() {{ return \"i\"; }} }};")
            w(f"inline void Write(lx::bus::Message& m, {item.name} v) {{ lx::bus::Write(m, static_cast<std::int32_t>(v)); }}")
            w(f"constexpr std::size_t WireBound({item.name}) {{ return lx::bus::WireBound(std::int32_t{{}}); }}")
            w(f"inline bool TryRead(lx::bus::Message& m, {item.name}& v) {{")
            w("  std::int32_t raw = 0;")
            w("  if (!lx::bus::TryRead(m, raw)) return false;")
            w(f"  v = static_cast<{item.name}>(raw);")
            w("  return true;")
            w("}")
            w("")
        elif isinstance(item, Record):
            sig = u.signature(item.name)
            w(f"template <> struct lx::bus::Signature<{item.name}> {{ static std::string Get() {{ return \"{sig}\"; }} }};")
            if u.packed_size(item.name) is not None:
                _emit_packed_layout(u, item, sig, w)
            w(f"inline void Write(lx::bus::Message& m, const {item.name}& v) {{")
            w("  using lx::bus::Write;")
            w(f'  lx::bus::OpenRecord(m, "{sig}");')
            for _, n in item.fields:
                w(f"  Write(m, v.{n});")
            w("  lx::bus::CloseRecord(m);")
            w("}")
            w(f"inline std::size_t WireBound(const {item.name}& v) {{")
            w("  using lx::bus::WireBound;")
            w("  return lx::bus::kRecordWireBound" + "".join(f" + WireBound(v.{n})" for _, n in item.fields) + ";")
            w("}")
            w(f"inline bool TryRead(lx::bus::Message& m, {item.name}& v) {{")
            w("  using lx::bus::Read;")
            w(f'  if (!lx::bus::EnterRecord(m, "{sig}")) return false;')
            for _, n in item.fields:
                w(f"  Read(m, v.{n});")
            w("  lx::bus::ExitRecord(m);")
            w("  return true;")
            w("}")
            w("")
    return "\n".join(out) + "\n"


def _methods_with_owner(u, itf):
    """Every method a proxy of `itf` implements, base interfaces first, with the declaring one."""
    chain = []
    cur = itf
    while cur.name != "IUnknown":
        chain.append(cur)
        cur = u.types[cur.base]
    result = []
    for declaring in reversed(chain):
        for m in declaring.methods:
            result.append((declaring, m))
    return result


def _element(u, t):
    return t[:-2] if t.endswith("[]") else None


def _is_itf(u, t):
    return u.kind(t) == "interface"


def _is_itf_array(u, t):
    inner = _element(u, t)
    return inner is not None and u.kind(inner) == "interface"


def _transfer(u, p, plain):
    """The call-object method that moves parameter p: `plain`, or its interface forms."""
    if _is_itf(u, p.type):
        return plain + "Interface"
    if _is_itf_array(u, p.type):
        return plain + "Interfaces"
    return plain


def _proxy_method(u, owner, m):
    out = []
    w = out.append
    params = ", ".join(u.param_decl(p) for p in m.params)
    w(f"  HRESULT {m.name}({params}) override {{")
    nulls = ", ".join(f"{p.name} == nullptr" for p in m.params if p.direction != "in")
    # A sink's calls may go without waiting for their replies (lx::bus::PostCall).
    call = "CallOrPost" if owner.sink else "Call"
    w(f'    return {call}("{owner.name}", "{m.name}", {m.timeout_ms},')
    w("        [&](lx::bus::OutgoingCall& c) {")
    w(f"          c.NullMask({{{nulls}}});")
    for p in m.params:
        if p.direction == "in":
            iid = f", {p.type}::kIid" if _is_itf(u, p.type) else ""
            w(f"          c.{_transfer(u, p, 'In')}({p.name}{iid});")
        elif p.direction == "inout":
            w(f"          c.InOut({p.name});")
    w("        },")
    reads = [p for p in m.params if p.direction != "in"]
    w("        [&](lx::bus::OutgoingCall& c) {" if reads else "        [&](lx::bus::OutgoingCall&) {")
    for p in reads:
        w(f"          c.{_transfer(u, p, 'Out')}({p.name});")
    w("        });")
    w("  }")
    return out


def _stub_function(u, itf, owner, m):
    out = []
    w = out.append
    w(f"void Stub_{itf.name}_{m.name}(lx::bus::IncomingCall& c, void* target) {{")
    w(f"  auto* object = static_cast<{itf.name}*>(target);")
    outs = [p for p in m.params if p.direction != "in"]
    if outs:
        w(f"  const std::vector<bool> nulls = c.NullMask({len(outs)});")
    else:
        w("  c.NullMask(0);")
    args = []
    index = {p.name: i for i, p in enumerate(outs)}
    for p in m.params:
        value_type = u.value_type(p.type)
        if _is_itf(u, p.type):
            w(f"  ComPtr<{p.type}> {p.name};")
            if p.direction == "in":
                w(f"  c.InInterface({p.name});")
                args.append(f"{p.name}.Get()")
            else:
                args.append(f"nulls[{index[p.name]}] ? nullptr : {p.name}.Put()")
            continue
        w(f"  {value_type} {p.name}{{}};")
        if p.direction == "in":
            w(f"  c.{_transfer(u, p, 'In')}({p.name});")
            args.append(p.name)
        else:
            if p.direction == "inout":
                w(f"  c.In({p.name});")
            args.append(f"nulls[{index[p.name]}] ? nullptr : &{p.name}")
    w(f"  const HRESULT hr = object->{m.name}({', '.join(args)});")
    w("  c.BeginReply(hr);")
    for p in outs:
        value = f"{p.name}.Get(), {p.type}::kIid" if _is_itf(u, p.type) else p.name
        w(f"  c.{_transfer(u, p, 'Out')}({value});")
    w("  c.SendReply();")
    w("}")
    w("")
    return out


def _signatures(u, m):
    ins = "t" + "".join(u.signature(p.type) for p in m.params if p.direction != "out")
    outs = "i" + "".join(u.signature(p.type) for p in m.params if p.direction != "in")
    in_names = ["outNulls"] + [p.name for p in m.params if p.direction != "out"]
    out_names = ["hresult"] + [p.name for p in m.params if p.direction != "in"]
    return ins, outs, in_names, out_names


def _quote_list(names):
    return "{" + ", ".join(f'"{n}"' for n in names) + "}"


def emit_source(u):
    lib = u.main
    interfaces = [i for i in lib.items if isinstance(i, Interface)]
    out = preamble(lib, "The proxies and stubs of this definition file's interfaces.", header=False)
    w = out.append
    w(f'#include "Interfaces/{lib.name}Marshal.h"')
    w('#include "Platform/Bus/Runtime.h"')
    w("")
    w("namespace {")
    w("")
    for itf in interfaces:
        methods = _methods_with_owner(u, itf)
        w(f"class {itf.name}Proxy final : public {itf.name}, public lx::bus::InterfaceProxy {{")
        w(" public:")
        w(f"  {itf.name}Proxy(lx::bus::ProxyManager& manager, std::string path)")
        w(f'      : InterfaceProxy(manager, std::move(path), "{itf.name}") {{}}')
        w("")
        w("  HRESULT QueryInterface(REFIID riid, void** ppv) override { return ManagerQueryInterface(riid, ppv); }")
        w("  ULONG AddRef() override { return ManagerAddRef(); }")
        w("  ULONG Release() override { return ManagerRelease(); }")
        w(f"  void* InterfacePointer() override {{ return static_cast<{itf.name}*>(this); }}")
        w("")
        for owner, m in methods:
            out.extend(_proxy_method(u, owner, m))
        w("};")
        w("")
        for owner, m in methods:
            out.extend(_stub_function(u, itf, owner, m))
    w("}  // namespace")
    w("")
    w(f"bool lx::bus::generated::Register{lib.name}() {{")
    w("  static const bool registered = [] {")
    w("    lx::bus::generated::InstallActivatorOnce();")
    for itf in interfaces:
        w("    lx::bus::RegisterInterface({")
        w(f'        {itf.name}::kIid, "{itf.name}",')
        w("        {")
        for owner, m in _methods_with_owner(u, itf):
            ins, outs, in_names, out_names = _signatures(u, m)
            w(f'            {{lx::bus::DbusInterfaceName("{owner.name}"), "{m.name}", "{ins}", "{outs}",')
            ordered = "true" if owner.sink else "false"
            w(f"             {_quote_list(in_names)}, {_quote_list(out_names)}, &Stub_{itf.name}_{m.name}, {ordered}}},")
        w("        },")
        w(f"        [](lx::bus::ProxyManager& manager, std::string path) -> lx::bus::InterfaceProxy* {{")
        w(f"          return new {itf.name}Proxy(manager, std::move(path));")
        w("        }});")
    w("    return true;")
    w("  }();")
    w("  return registered;")
    w("}")
    return "\n".join(out) + "\n"


def emit_server_header(u, program):
    """The class table of the local server `program`: every coclass whose `server` line names it,
    with the creation function the program defines for it."""
    lib = u.main
    classes = [item for item in lib.items if isinstance(item, CoClass) and item.server == program]
    if not classes:
        raise DefinitionError(f"{lib.path}: no coclass names the server {program}")
    out = preamble(lib, f"The classes the local server {program} serves (their 'server {program}' lines).")
    w = out.append
    w("#include <vector>")
    w("")
    w(f'#include "Interfaces/{lib.name}.h"')
    w('#include "Platform/Bus/Bus.h"')
    w("")
    w(f"namespace lx::local_server::{program} {{")
    w("")
    w(f'inline constexpr const char* kProgramName = "{program}";')
    w("")
    w("// Defined by the program: creates an object of the class (lx::CreateComInstance<CImpl>, say).")
    for c in classes:
        w(f"HRESULT Create{c.name}(IUnknown* outer, REFIID riid, void** ppv);")
    w("")
    w("// What lx::bus::RunLocalServer or lx::bus::LocalServer take.")
    w("inline std::vector<lx::bus::LocalServerClass> Classes() {")
    w("  return {")
    for c in classes:
        w(f'      {{&k{c.name}Class, "{c.name} Class", &Create{c.name}}},')
    w("  };")
    w("}")
    w("")
    w(f"}}  // namespace lx::local_server::{program}")
    return "\n".join(out) + "\n"
