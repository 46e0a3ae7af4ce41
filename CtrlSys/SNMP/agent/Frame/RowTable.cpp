#include "Frame/RowTable.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <sstream>

namespace lx::snmp {

namespace {

bool IsStatus(std::int64_t value) {
  return value == 1 || value == 2 || value == 4 || value == 5 || value == 6;
}

bool Creates(std::int64_t value) {
  return value == static_cast<std::int64_t>(RowStatus::kCreateAndGo) ||
         value == static_cast<std::int64_t>(RowStatus::kCreateAndWait);
}

std::string StoredValue(const MibValue& value) {
  return value.kind == MibValue::Kind::kString ? StoredText(value.text) : std::to_string(value.number);
}

std::optional<MibValue> ParseStoredValue(const std::string& token, MibValue::Kind kind) {
  if (kind == MibValue::Kind::kString) {
    const std::optional<std::string> text = ParseStoredText(token);
    if (!text) return std::nullopt;
    return MibValue::String(*text);
  }
  std::size_t used = 0;
  long long number = 0;
  try {
    number = std::stoll(token, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != token.size()) return std::nullopt;
  return MibValue{kind, number, {}};
}

}  // namespace

RowTable::RowTable(Definition definition) : m_definition(std::move(definition)) {}

bool RowTable::Holds(const Oid& oid) const {
  return oid.size() > m_definition.entry.size() &&
         std::equal(m_definition.entry.begin(), m_definition.entry.end(), oid.begin());
}

std::optional<RowTable::Address> RowTable::Locate(const Oid& oid) const {
  if (!Holds(oid) || oid.size() != m_definition.entry.size() + 2) return std::nullopt;
  const std::uint32_t column = oid[oid.size() - 2];
  const std::uint32_t index = oid.back();
  if (index == 0 || (column != m_definition.statusColumn && !FindColumn(column))) return std::nullopt;
  return Address{column, index};
}

const RowTable::Column* RowTable::FindColumn(std::uint32_t number) const {
  for (const Column& column : m_definition.columns) {
    if (column.number == number) return &column;
  }
  return nullptr;
}

bool RowTable::CreatesRow(const std::vector<SetItem>& request, std::uint32_t index) const {
  return std::any_of(request.begin(), request.end(), [&](const SetItem& item) {
    const std::optional<Address> at = Locate(item.oid);
    return at && at->index == index && at->column == m_definition.statusColumn &&
           item.value.kind == MibValue::Kind::kInteger && Creates(item.value.number);
  });
}

std::size_t RowTable::NewRows(const std::vector<SetItem>& request) const {
  std::set<std::uint32_t> created;
  for (const SetItem& item : request) {
    const std::optional<Address> at = Locate(item.oid);
    if (at && !m_rows.contains(at->index) && CreatesRow(request, at->index)) created.insert(at->index);
  }
  return created.size();
}

SetCheck RowTable::CheckStatus(std::int64_t value, bool exists) const {
  if (!IsStatus(value)) return SetCheck::kWrongValue;
  if (value == static_cast<std::int64_t>(RowStatus::kDestroy)) return SetCheck::kOk;
  return Creates(value) != exists ? SetCheck::kOk : SetCheck::kInconsistentValue;
}

SetCheck RowTable::Check(const std::vector<SetItem>& request, std::size_t which) const {
  const SetItem& item = request.at(which);
  const std::optional<Address> at = Locate(item.oid);
  if (!at) return SetCheck::kNoCreation;
  const bool exists = m_rows.count(at->index) != 0;
  if (at->column == m_definition.statusColumn) {
    if (item.value.kind != MibValue::Kind::kInteger) return SetCheck::kWrongType;
    if (!exists && Creates(item.value.number) && m_definition.maxRows != 0 &&
        m_rows.size() + NewRows(request) > m_definition.maxRows) {
      return SetCheck::kNoCreation;  // the table is full
    }
    return CheckStatus(item.value.number, exists);
  }
  const Column& column = *FindColumn(at->column);
  if (item.value.kind != column.initial.kind) return SetCheck::kWrongType;
  if (column.accepts && !column.accepts(item.value)) return SetCheck::kWrongValue;
  return exists || CreatesRow(request, at->index) ? SetCheck::kOk : SetCheck::kNoCreation;
}

void RowTable::Apply(const std::vector<SetItem>& request) {
  if (!m_before) m_before = m_rows;
  for (const SetItem& item : request) {
    const std::optional<Address> at = Locate(item.oid);
    if (!at || at->column != m_definition.statusColumn || !Creates(item.value.number)) continue;
    TableRow row;
    row.status = item.value.number == static_cast<std::int64_t>(RowStatus::kCreateAndGo) ? RowStatus::kActive
                                                                                          : RowStatus::kNotInService;
    for (const Column& column : m_definition.columns) row.values[column.number] = column.initial;
    m_rows[at->index] = std::move(row);
  }
  for (const SetItem& item : request) {
    const std::optional<Address> at = Locate(item.oid);
    if (!at || at->column == m_definition.statusColumn || !m_rows.count(at->index)) continue;
    m_rows[at->index].values[at->column] = item.value;
  }
  for (const SetItem& item : request) {
    const std::optional<Address> at = Locate(item.oid);
    if (!at || at->column != m_definition.statusColumn || Creates(item.value.number)) continue;
    if (item.value.number == static_cast<std::int64_t>(RowStatus::kDestroy)) {
      m_rows.erase(at->index);
    } else if (m_rows.count(at->index)) {
      m_rows[at->index].status = static_cast<RowStatus>(item.value.number);
    }
  }
  Publish();
}

void RowTable::Undo() {
  if (!m_before) return;
  m_rows = std::move(*m_before);
  m_before.reset();
  Publish();
}

void RowTable::Commit() {
  if (!m_before) return;
  const std::map<std::uint32_t, TableRow> before = std::move(*m_before);
  m_before.reset();
  if (!m_definition.changed) return;
  for (const auto& [index, row] : before) {
    if (!m_rows.count(index)) m_definition.changed(index, nullptr);
  }
  for (const auto& [index, row] : m_rows) {
    const auto old = before.find(index);
    if (old == before.end() || !(old->second == row)) m_definition.changed(index, &row);
  }
}

void RowTable::Publish() {
  auto served = std::make_shared<MibRows>();
  for (const auto& [index, row] : m_rows) {
    (*served)[Append(m_definition.entry, {m_definition.statusColumn, index})] =
        MibValue::Integer(static_cast<std::int64_t>(row.status));
    for (const auto& [column, value] : row.values) (*served)[Append(m_definition.entry, {column, index})] = value;
  }
  std::lock_guard lock(m_servedMutex);
  m_served = std::move(served);
}

std::shared_ptr<const MibRows> RowTable::Served() const {
  std::lock_guard lock(m_servedMutex);
  return m_served;
}

std::vector<std::string> RowTable::StoredRows() const {
  std::vector<std::string> lines;
  for (const auto& [index, row] : m_rows) {
    std::string line = std::to_string(index) + " " + std::to_string(static_cast<std::int64_t>(row.status));
    for (const auto& [column, value] : row.values) line += " " + std::to_string(column) + ":" + StoredValue(value);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool RowTable::Restore(const std::string& line) {
  std::istringstream words(line);
  std::int64_t index = 0, status = 0;
  if (!(words >> index >> status) || index < 1 || index > 0xFFFFFFFF ||
      (status != static_cast<std::int64_t>(RowStatus::kActive) &&
       status != static_cast<std::int64_t>(RowStatus::kNotInService))) {
    return false;
  }
  const auto id = static_cast<std::uint32_t>(index);
  const MibValue creation = MibValue::Integer(static_cast<std::int64_t>(
      status == static_cast<std::int64_t>(RowStatus::kActive) ? RowStatus::kCreateAndGo : RowStatus::kCreateAndWait));
  std::vector<SetItem> request{{Append(m_definition.entry, {m_definition.statusColumn, id}), creation}};
  for (std::string word; words >> word;) {
    const std::size_t colon = word.find(':');
    std::uint32_t number = 0;
    const char* end = word.data() + (colon == std::string::npos ? 0 : colon);
    const auto parsed = std::from_chars(word.data(), end, number);  // a number past 32 bits is refused
    const Column* column =
        colon != std::string::npos && colon > 0 && parsed.ec == std::errc() && parsed.ptr == end ? FindColumn(number)
                                                                                                   : nullptr;
    if (!column) return false;
    const std::optional<MibValue> value = ParseStoredValue(word.substr(colon + 1), column->initial.kind);
    if (!value) return false;
    request.push_back({Append(m_definition.entry, {column->number, id}), *value});
  }
  for (std::size_t which = 0; which < request.size(); ++which) {
    if (Check(request, which) != SetCheck::kOk) return false;
  }
  Apply(request);
  Commit();
  return true;
}

}  // namespace lx::snmp
