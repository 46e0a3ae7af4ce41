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

#include "Frame/MibValue.h"
#include "Frame/RowTable.h"

namespace lx::snmp {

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
  // The region's table of rows managers create (at most one), served beside the published rows.
  RowTable& AddRowTable(RowTable::Definition definition);
  RowTable* Table() const { return m_table.get(); }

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
  std::unique_ptr<RowTable> m_table;
  mutable std::mutex m_rowsMutex;
  std::shared_ptr<const MibRows> m_rows = std::make_shared<MibRows>();
};

}  // namespace lx::snmp
