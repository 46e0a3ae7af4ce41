// One subtree a subagent answers for: a few scalars (read-only, or writable with a value check)
// and rows that the polling side publishes as a whole. GET and GETNEXT read the latest published
// rows without waiting for the polling side; it never holds the rows' lock while it talks to a
// device. Knows nothing of the SNMP library (SubagentRuntime registers it there).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
enum class SetCheck { kOk, kNotWritable, kNoCreation, kWrongType, kWrongValue };

class MibRegion {
 public:
  struct Scalar {
    Oid oid;  // with its instance, ".0"
    std::function<MibValue()> read;
    // Writable scalars: the value check, and the write that applies a checked value.
    std::function<bool(std::int64_t)> accepts;
    std::function<void(std::int64_t)> write;
    std::string storedName;  // non-empty: the value is kept across restarts under this name
    // Writable text scalars: the same two for a text.
    std::function<bool(const std::string&)> acceptsText = {};
    std::function<void(const std::string&)> writeText = {};
    bool Writable() const { return write || writeText; }
  };

  explicit MibRegion(Oid root) : m_root(std::move(root)) {}

  const Oid& Root() const { return m_root; }
  void AddScalar(Scalar scalar);
  const std::vector<Scalar>& Scalars() const { return m_scalars; }
  // Replaces every row at once.
  void PublishRows(std::shared_ptr<const MibRows> rows);

  std::optional<MibValue> Get(const Oid& oid) const;
  // The first object after `oid` (or at it, when inclusive) inside the region.
  std::optional<std::pair<Oid, MibValue>> Next(const Oid& oid, bool inclusive) const;
  SetCheck CheckSet(const Oid& oid, MibValue::Kind kind, std::int64_t value) const;
  // The same for a SET of a text.
  SetCheck CheckTextSet(const Oid& oid, const std::string& text) const;
  // The scalar at `oid`, or null.
  const Scalar* FindScalar(const Oid& oid) const;

 private:
  std::shared_ptr<const MibRows> Rows() const;

  Oid m_root;
  std::vector<Scalar> m_scalars;  // in OID order
  mutable std::mutex m_rowsMutex;
  std::shared_ptr<const MibRows> m_rows = std::make_shared<MibRows>();
};

}  // namespace lx::snmp
