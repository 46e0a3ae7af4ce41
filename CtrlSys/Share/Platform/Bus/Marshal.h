// Writing and reading the values of the interface definitions into D-Bus messages. The
// generated code adds the overloads for its enums and records (in the global namespace, found by
// argument-dependent lookup); interface pointers are marshalled by the call objects (Runtime.h),
// because they need to know who receives them.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Com/Variant.h"

namespace lx::bus {

using Message = sdbus::Message;

// Data that does not fit what the definitions say (wrong types, inconsistent sizes).
class BadData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The D-Bus signature of one value of T.
template <class T>
struct Signature;

template <> struct Signature<std::int8_t> { static std::string Get() { return "y"; } };
template <> struct Signature<std::uint8_t> { static std::string Get() { return "y"; } };
template <> struct Signature<std::int16_t> { static std::string Get() { return "n"; } };
template <> struct Signature<std::uint16_t> { static std::string Get() { return "q"; } };
template <> struct Signature<std::int32_t> { static std::string Get() { return "i"; } };
template <> struct Signature<std::uint32_t> { static std::string Get() { return "u"; } };
template <> struct Signature<std::int64_t> { static std::string Get() { return "x"; } };
template <> struct Signature<std::uint64_t> { static std::string Get() { return "t"; } };
template <> struct Signature<bool> { static std::string Get() { return "b"; } };
template <> struct Signature<double> { static std::string Get() { return "d"; } };
template <> struct Signature<std::string> { static std::string Get() { return "s"; } };
// A Variant travels as (kind, integer or bool, real or date, text).
template <> struct Signature<Variant> { static std::string Get() { return "(yxds)"; } };
// A result table travels as (columns, rows, column names, cells column by column).
template <> struct Signature<ResultTable> { static std::string Get() { return "(ttasa(yxds))"; } };

// Lists of records whose fields all have a fixed size (numbers, enums, bools and such records)
// travel as one byte array, not as an array of structs: sd-bus appends and checks a struct's
// fields one call at a time, which made a list of a thousand takes cost milliseconds each way.
// The bytes start with a header (the layout's fingerprint, the element size, the count), so that
// a list packed for another layout or cut short is refused; then the elements, their fields
// little-endian and without padding. The generated code gives each such record its layout:
//   static constexpr const char* kName;           // the record's name, for errors
//   static constexpr std::uint32_t kFingerprint;  // of the record's name and field types
//   static constexpr std::size_t kSize;           // bytes of one packed element
//   static void Store(std::uint8_t* p, const T& v);
//   static void Load(const std::uint8_t* p, T& v);
template <class T>
struct PackedLayout;

template <class T>
concept PackedRecord = requires { PackedLayout<T>::kSize; };

// Numbers and enums: D-Bus carries an array of them as one block, which sd-bus copies at once.
template <class T>
concept BlockElement = (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>;

template <class T>
struct Signature<std::vector<T>> {
  static std::string Get() {
    if constexpr (PackedRecord<T>) {
      return "ay";
    } else {
      return "a" + Signature<T>::Get();
    }
  }
};

// Basic values. TryRead answers false at the end of an enclosing array; a value of another type
// throws.
inline void Write(Message& m, std::int8_t v) { m << static_cast<std::uint8_t>(v); }
inline void Write(Message& m, std::uint8_t v) { m << v; }
inline void Write(Message& m, std::int16_t v) { m << v; }
inline void Write(Message& m, std::uint16_t v) { m << v; }
inline void Write(Message& m, std::int32_t v) { m << v; }
inline void Write(Message& m, std::uint32_t v) { m << v; }
inline void Write(Message& m, std::int64_t v) { m << v; }
inline void Write(Message& m, std::uint64_t v) { m << v; }
inline void Write(Message& m, bool v) { m << v; }
inline void Write(Message& m, double v) { m << v; }
void Write(Message& m, const std::string& v);
void Write(Message& m, const Variant& v);
void Write(Message& m, const ResultTable& v);

template <class T>
bool TryReadBasic(Message& m, T& v) {
  m >> v;
  return static_cast<bool>(m);
}
inline bool TryRead(Message& m, std::int8_t& v) {
  std::uint8_t byte = 0;
  if (!TryReadBasic(m, byte)) return false;
  v = static_cast<std::int8_t>(byte);
  return true;
}
inline bool TryRead(Message& m, std::uint8_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::int16_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::uint16_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::int32_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::uint32_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::int64_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, std::uint64_t& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, bool& v) { return TryReadBasic(m, v); }
inline bool TryRead(Message& m, double& v) { return TryReadBasic(m, v); }
bool TryRead(Message& m, std::string& v);
bool TryRead(Message& m, Variant& v);
bool TryRead(Message& m, ResultTable& v);

// Records: the generated code writes their fields between these two.
void OpenRecord(Message& m, const std::string& signature);
void CloseRecord(Message& m);
bool EnterRecord(Message& m, const std::string& signature);
void ExitRecord(Message& m);

// One packed field: integers and enums (as int32) little-endian, doubles by their bits, bools as
// one byte of 0 or 1 (another value is refused, as D-Bus refuses it), records by their layout.
template <class T>
void StorePacked(std::uint8_t* p, const T& v) {
  if constexpr (PackedRecord<T>) {
    PackedLayout<T>::Store(p, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    *p = v ? 1 : 0;
  } else if constexpr (std::is_enum_v<T>) {
    StorePacked(p, static_cast<std::int32_t>(v));
  } else if constexpr (std::is_floating_point_v<T>) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    StorePacked(p, bits);
  } else {
    const auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
  }
}

template <class T>
void LoadPacked(const std::uint8_t* p, T& v) {
  if constexpr (PackedRecord<T>) {
    PackedLayout<T>::Load(p, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (*p > 1) throw BadData("packed bool of value " + std::to_string(*p));
    v = *p == 1;
  } else if constexpr (std::is_enum_v<T>) {
    std::int32_t raw = 0;
    LoadPacked(p, raw);
    v = static_cast<T>(raw);
  } else if constexpr (std::is_floating_point_v<T>) {
    std::uint64_t bits = 0;
    LoadPacked(p, bits);
    std::memcpy(&v, &bits, sizeof v);
  } else {
    std::make_unsigned_t<T> u = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= static_cast<std::make_unsigned_t<T>>(p[i]) << (8 * i);
    v = static_cast<T>(u);
  }
}

// The header before a packed list's elements.
inline constexpr std::size_t kPackedHeaderBytes = 12;

// The room for a byte array of `bytes` in m, to be filled before anything else is written.
std::uint8_t* AppendByteArray(Message& m, std::size_t bytes);
void WritePackedHeader(std::uint8_t* p, std::uint32_t fingerprint, std::size_t elementSize, std::size_t count);
// The elements' count of a packed list of `bytes` bytes, after checking its header against the
// layout the receiver knows; throws BadData (naming the record) on any mismatch.
std::size_t CheckPackedList(const std::uint8_t* data, std::size_t bytes, std::uint32_t fingerprint,
                            std::size_t elementSize, const char* record);
// An array of fixed-size basic values (`type` its D-Bus type code) as one block.
void AppendBlock(Message& m, char type, const void* data, std::size_t bytes);
// Answers false when the next value is not such an array (or at the end of an enclosing one).
bool TryReadBlock(Message& m, char type, const void*& data, std::size_t& bytes);
// Marks a call the daemon delivers only to a running owner of its destination: no activation.
void DisableAutoStart(Message& m);

// A packed list from bytes that came from a peer: refused whole (BadData) unless every byte fits.
template <PackedRecord T>
std::vector<T> UnpackList(const std::uint8_t* data, std::size_t bytes) {
  using Layout = PackedLayout<T>;
  const std::size_t count = CheckPackedList(data, bytes, Layout::kFingerprint, Layout::kSize, Layout::kName);
  std::vector<T> v(count);
  const std::uint8_t* p = data + kPackedHeaderBytes;
  for (T& e : v) {
    Layout::Load(p, e);
    p += Layout::kSize;
  }
  return v;
}

// An array of any other element, one element at a time.
template <class T>
bool TryReadElements(Message& m, std::vector<T>& v) {
  if (!m.enterContainer(Signature<T>::Get())) return false;
  v.clear();
  for (;;) {
    T e{};
    if (!TryRead(m, e)) break;
    v.push_back(std::move(e));
  }
  m.clearFlags();
  m.exitContainer();
  return true;
}

template <PackedRecord T>
std::size_t PackedListBytes(const std::vector<T>& v) {
  return kPackedHeaderBytes + v.size() * PackedLayout<T>::kSize;
}

// Packs v into the PackedListBytes(v) bytes at p.
template <PackedRecord T>
void PackList(const std::vector<T>& v, std::uint8_t* p) {
  using Layout = PackedLayout<T>;
  WritePackedHeader(p, Layout::kFingerprint, Layout::kSize, v.size());
  p += kPackedHeaderBytes;
  for (const T& e : v) {
    Layout::Store(p, e);
    p += Layout::kSize;
  }
}

template <class T>
void Write(Message& m, const std::vector<T>& v) {
  if constexpr (PackedRecord<T>) {
    PackList(v, AppendByteArray(m, PackedListBytes(v)));
  } else if constexpr (BlockElement<T>) {
    static_assert(!std::is_enum_v<T> || sizeof(T) == sizeof(std::int32_t), "enums travel as int32");
    AppendBlock(m, Signature<T>::Get()[0], v.data(), v.size() * sizeof(T));
  } else {
    m.openContainer(Signature<T>::Get());
    for (const T& e : v) Write(m, e);
    m.closeContainer();
  }
}

template <class T>
bool TryRead(Message& m, std::vector<T>& v) {
  if constexpr (PackedRecord<T>) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (!TryReadBlock(m, 'y', data, bytes)) return false;
    v = UnpackList<T>(static_cast<const std::uint8_t*>(data), bytes);
    return true;
  } else if constexpr (BlockElement<T>) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (!TryReadBlock(m, Signature<T>::Get()[0], data, bytes)) return false;
    if (bytes % sizeof(T) != 0) throw BadData("array of " + Signature<T>::Get() + " cut inside an element");
    v.resize(bytes / sizeof(T));
    if (bytes != 0) std::memcpy(v.data(), data, bytes);
    return true;
  } else {
    return TryReadElements(m, v);
  }
}

// The most bytes a value can take on the wire, alignment padding included: what a call or reply
// is checked against before it is sent (Platform/Bus/BusLimits.h).
template <class T>
constexpr std::size_t WireBound(const T&) requires std::is_arithmetic_v<T> {
  return 2 * sizeof(T) - 1;  // the value and the padding before it
}
constexpr std::size_t WireBound(bool) { return 7; }  // a 4-byte value on the wire
inline std::size_t WireBound(const std::string& v) { return 8 + v.size(); }  // padding, length, text, nul
std::size_t WireBound(const Variant& v);
std::size_t WireBound(const ResultTable& v);
// A record's fields come after up to 7 bytes of padding.
inline constexpr std::size_t kRecordWireBound = 7;
template <class T>
std::size_t WireBound(const std::vector<T>& v) {
  std::size_t n = 3 + 4 + 7;  // padding, length, padding before the first element
  if constexpr (PackedRecord<T>) {
    n += PackedListBytes(v);
  } else if constexpr (BlockElement<T>) {
    n += v.size() * sizeof(T);
  } else {
    for (const T& e : v) n += WireBound(e);
  }
  return n;
}

// Reads one value that must be there.
template <class T>
void Read(Message& m, T& v) {
  if (!TryRead(m, v)) throw BadData("missing value of signature " + Signature<T>::Get());
}

}  // namespace lx::bus
