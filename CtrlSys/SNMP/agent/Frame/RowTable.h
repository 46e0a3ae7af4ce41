// A table whose rows managers create and destroy themselves through a RowStatus column
// (createAndGo 4, createAndWait 5, active 1, notInService 2, destroy 6). One SET request is
// checked as a whole, so that a row can be created and filled by the same request; it is applied
// by the SNMP library's thread, undone as a whole when another part of the request fails, and
// its owner hears of each row it changed only once the request is committed. Readers on other
// threads see the rows through a published copy and never wait for a SET.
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

namespace lx::snmp {

enum class RowStatus : std::int64_t { kActive = 1, kNotInService = 2, kCreateAndGo = 4, kCreateAndWait = 5, kDestroy = 6 };

struct TableRow {
  RowStatus status = RowStatus::kActive;
  std::map<std::uint32_t, MibValue> values;  // by column
  bool operator==(const TableRow&) const = default;
};

// One object of a SET request.
struct SetItem {
  Oid oid;
  MibValue value;
};

class RowTable {
 public:
  struct Column {
    std::uint32_t number;
    MibValue initial;  // the value of a new row; also the column's type
    std::function<bool(const MibValue&)> accepts;
  };
  struct Definition {
    Oid entry;  // instances are entry.column.index, index 1 or more
    std::uint32_t statusColumn;
    std::vector<Column> columns;  // the writable columns besides the status
    std::string storedName;       // non-empty: the rows are kept across restarts under this name
    // After a committed request or a restored row: the row as it is now, null once destroyed.
    std::function<void(std::uint32_t index, const TableRow* row)> changed;
    // Non-zero: a request that would make the table hold more rows creates none.
    std::size_t maxRows = 0;
  };

  explicit RowTable(Definition definition);

  const Definition& Describe() const { return m_definition; }
  bool Holds(const Oid& oid) const;
  // Every served object (the status and the columns of every row).
  std::shared_ptr<const MibRows> Served() const;

  // Whether item `which` of a request may be applied, seen with the rest of the request.
  SetCheck Check(const std::vector<SetItem>& request, std::size_t which) const;
  // Applies the table's items of a checked request: creations, then columns, then the other
  // status changes (so a row may be filled and destroyed by one request).
  void Apply(const std::vector<SetItem>& request);
  void Undo();
  void Commit();

  // A stored row: "<index> <status> <column>:<value> ...", values as StoredValue writes them.
  std::vector<std::string> StoredRows() const;
  // Restores one line through the same checks as a SET; false when the line is refused.
  bool Restore(const std::string& line);

 private:
  struct Address {
    std::uint32_t column, index;
  };
  std::optional<Address> Locate(const Oid& oid) const;
  const Column* FindColumn(std::uint32_t number) const;
  bool CreatesRow(const std::vector<SetItem>& request, std::uint32_t index) const;
  // Rows the request makes that do not exist yet.
  std::size_t NewRows(const std::vector<SetItem>& request) const;
  SetCheck CheckStatus(std::int64_t value, bool exists) const;
  void Publish();

  Definition m_definition;
  std::map<std::uint32_t, TableRow> m_rows;                  // the SNMP library's thread only
  std::optional<std::map<std::uint32_t, TableRow>> m_before;  // while a request is applied
  mutable std::mutex m_servedMutex;
  std::shared_ptr<const MibRows> m_served = std::make_shared<MibRows>();
};

}  // namespace lx::snmp
