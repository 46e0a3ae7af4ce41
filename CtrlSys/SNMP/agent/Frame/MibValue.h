// The values a subagent serves and how they are kept in its store file. Knows nothing of the
// SNMP library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lx::snmp {

using Oid = std::vector<std::uint32_t>;
Oid Append(Oid base, std::initializer_list<std::uint32_t> tail);
std::string ToText(const Oid& oid);  // "1.3.6.1"

struct MibValue {
  enum class Kind { kInteger, kGauge, kString, kIpAddress };
  Kind kind = Kind::kInteger;
  std::int64_t number = 0;
  std::string text;
  static MibValue Integer(std::int64_t n) { return {Kind::kInteger, n, {}}; }
  static MibValue Gauge(std::uint32_t n) { return {Kind::kGauge, n, {}}; }
  static MibValue String(std::string s) { return {Kind::kString, 0, std::move(s)}; }
  // An IPv4 address, first octet most significant.
  static MibValue IpAddress(std::uint32_t a) { return {Kind::kIpAddress, a, {}}; }
  bool operator==(const MibValue&) const = default;
};

using MibRows = std::map<Oid, MibValue>;

// What a SET of one object is answered with before anything changes.
enum class SetCheck { kOk, kNotWritable, kNoCreation, kWrongType, kWrongValue, kInconsistentValue };

// A text in a stored line: "x" and its bytes in hexadecimal (so that any text fits one token).
std::string StoredText(const std::string& text);
std::optional<std::string> ParseStoredText(const std::string& token);

}  // namespace lx::snmp
