// A managers' table under any SET requests and any stored lines: never more rows than its limit,
// every row with all its columns, and the rows it stores are the rows it gets back at the next
// start.
//
// The input is a list of steps. A step's first byte picks it: even, a SET request of 1 to 4
// objects (per object: column, index, value type, value bytes), checked as the SNMP library
// does, then applied and committed, or applied and undone, when every object passed; odd, one
// stored line (the bytes up to the next line feed) restored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Frame/RowTable.h"

namespace {

using lx::snmp::MibValue;
using lx::snmp::Oid;
using lx::snmp::RowTable;
using lx::snmp::SetCheck;
using lx::snmp::SetItem;

constexpr std::uint32_t kStatus = 1, kAddress = 2, kLabel = 3, kLevel = 4;
constexpr std::size_t kMaxRows = 4;

RowTable::Definition TableDefinition() {
  return {{1, 3, 6, 1, 4, 1, 32473, 99, 1},
          kStatus,
          {{kAddress, MibValue::IpAddress(0), {}},
           {kLabel, MibValue::String("Unknown"), [](const MibValue& v) { return v.text.size() <= 8; }},
           {kLevel, MibValue::Integer(0), [](const MibValue& v) { return v.number >= 0 && v.number <= 100; }}},
          "row",
          {},
          kMaxRows};
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at == m_size; }
  std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  std::string Bytes(std::size_t count) {
    std::string bytes;
    while (bytes.size() < count && m_at < m_size) bytes += static_cast<char>(m_data[m_at++]);
    return bytes;
  }
  std::string Line() {
    std::string line;
    while (m_at < m_size && m_data[m_at] != '\n') line += static_cast<char>(m_data[m_at++]);
    if (m_at < m_size) ++m_at;
    return line;
  }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

MibValue ValueFrom(Input& input) {
  switch (input.Byte() % 4) {
    case 0: return MibValue::Integer(static_cast<std::int8_t>(input.Byte()));
    case 1: {
      const std::string octets = input.Bytes(4);
      std::uint32_t address = 0;
      for (unsigned char octet : octets) address = address << 8 | octet;
      return MibValue::IpAddress(address);
    }
    case 2: return MibValue::String(input.Bytes(input.Byte() % 12));
    default: return MibValue::Gauge(input.Byte());
  }
}

std::vector<SetItem> RequestFrom(Input& input, const Oid& entry) {
  std::vector<SetItem> request(1 + input.Byte() % 4);
  for (SetItem& item : request) {
    const std::uint8_t column = input.Byte(), index = input.Byte();
    item.oid = entry;
    if (column & 0x80) item.oid.push_back(column % 6);  // short or long names too
    if (!(index & 0x80)) item.oid.insert(item.oid.end(), {column % 6u, index % 8u});
    item.value = ValueFrom(input);
  }
  return request;
}

void Set(RowTable& table, const std::vector<SetItem>& request, bool undo) {
  for (std::size_t which = 0; which < request.size(); ++which) {
    if (table.Check(request, which) != SetCheck::kOk) return;
  }
  table.Apply(request);
  if (undo) {
    table.Undo();
  } else {
    table.Commit();
  }
}

// Every served row has its status and all its columns; no more rows than the limit.
void CheckServed(const RowTable& table) {
  const Oid& entry = table.Describe().entry;
  std::size_t rows = 0, objects = 0;
  for (const auto& [oid, value] : *table.Served()) {
    if (oid.size() != entry.size() + 2) std::abort();
    ++objects;
    if (oid[entry.size()] == kStatus) {
      ++rows;
      if (value.number != 1 && value.number != 2) std::abort();
    }
  }
  if (rows > kMaxRows || objects != rows * 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RowTable table(TableDefinition());
  Input input(data, size);
  while (!input.Empty()) {
    const std::uint8_t step = input.Byte();
    if (step % 2 == 0) {
      Set(table, RequestFrom(input, table.Describe().entry), step & 0x40);
    } else {
      table.Restore(input.Line());
    }
    CheckServed(table);
  }
  RowTable restarted(TableDefinition());
  for (const std::string& line : table.StoredRows()) {
    if (!restarted.Restore(line)) std::abort();
  }
  if (*restarted.Served() != *table.Served()) std::abort();
  return 0;
}
