// Writing and reading the values of the interface definitions into D-Bus messages. The
// generated code adds the overloads for its enums and records (in the global namespace, found by
// argument-dependent lookup); interface pointers are marshalled by the call objects (Runtime.h),
// because they need to know who receives them.
#pragma once

#include <cstdint>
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
template <class T>
struct Signature<std::vector<T>> {
  static std::string Get() { return "a" + Signature<T>::Get(); }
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

template <class T>
void Write(Message& m, const std::vector<T>& v) {
  m.openContainer(Signature<T>::Get());
  for (const T& e : v) Write(m, e);
  m.closeContainer();
}

template <class T>
bool TryRead(Message& m, std::vector<T>& v) {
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
  for (const T& e : v) n += WireBound(e);
  return n;
}

// Reads one value that must be there.
template <class T>
void Read(Message& m, T& v) {
  if (!TryRead(m, v)) throw BadData("missing value of signature " + Signature<T>::Get());
}

}  // namespace lx::bus
