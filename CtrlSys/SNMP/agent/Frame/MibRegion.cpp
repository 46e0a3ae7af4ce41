#include "Frame/MibRegion.h"

#include <algorithm>

namespace lx::snmp {

Oid Append(Oid base, std::initializer_list<std::uint32_t> tail) {
  base.insert(base.end(), tail.begin(), tail.end());
  return base;
}

std::string ToText(const Oid& oid) {
  std::string text;
  for (std::uint32_t part : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(part);
  }
  return text;
}

void MibRegion::AddScalar(Scalar scalar) {
  const auto at = std::lower_bound(m_scalars.begin(), m_scalars.end(), scalar.oid,
                                   [](const Scalar& s, const Oid& oid) { return s.oid < oid; });
  m_scalars.insert(at, std::move(scalar));
}

void MibRegion::PublishRows(std::shared_ptr<const MibRows> rows) {
  std::lock_guard lock(m_rowsMutex);
  m_rows = std::move(rows);
}

std::shared_ptr<const MibRows> MibRegion::Rows() const {
  std::lock_guard lock(m_rowsMutex);
  return m_rows;
}

const MibRegion::Scalar* MibRegion::FindScalar(const Oid& oid) const {
  for (const Scalar& scalar : m_scalars) {
    if (scalar.oid == oid) return &scalar;
  }
  return nullptr;
}

std::optional<MibValue> MibRegion::Get(const Oid& oid) const {
  if (const Scalar* scalar = FindScalar(oid)) return scalar->read();
  const auto rows = Rows();
  const auto found = rows->find(oid);
  if (found == rows->end()) return std::nullopt;
  return found->second;
}

std::optional<std::pair<Oid, MibValue>> MibRegion::Next(const Oid& oid, bool inclusive) const {
  const auto after = [&](const Oid& candidate) { return inclusive ? candidate >= oid : candidate > oid; };
  const Scalar* scalar = nullptr;
  for (const Scalar& s : m_scalars) {
    if (after(s.oid)) {
      scalar = &s;
      break;
    }
  }
  const auto rows = Rows();
  auto row = inclusive ? rows->lower_bound(oid) : rows->upper_bound(oid);
  const bool rowInRegion = row != rows->end() && std::equal(m_root.begin(), m_root.end(), row->first.begin(),
                                                            row->first.begin() + std::min(row->first.size(), m_root.size()));
  if (scalar && (!rowInRegion || scalar->oid < row->first)) return std::make_pair(scalar->oid, scalar->read());
  if (rowInRegion) return *row;
  return std::nullopt;
}

SetCheck MibRegion::CheckSet(const Oid& oid, MibValue::Kind kind, std::int64_t value) const {
  const Scalar* scalar = FindScalar(oid);
  if (!scalar) return Rows()->count(oid) ? SetCheck::kNotWritable : SetCheck::kNoCreation;
  if (!scalar->Writable()) return SetCheck::kNotWritable;
  if (kind != scalar->read().kind || kind == MibValue::Kind::kString) return SetCheck::kWrongType;
  return scalar->accepts(value) ? SetCheck::kOk : SetCheck::kWrongValue;
}

SetCheck MibRegion::CheckTextSet(const Oid& oid, const std::string& text) const {
  const Scalar* scalar = FindScalar(oid);
  if (!scalar) return Rows()->count(oid) ? SetCheck::kNotWritable : SetCheck::kNoCreation;
  if (!scalar->Writable()) return SetCheck::kNotWritable;
  if (!scalar->writeText) return SetCheck::kWrongType;
  return scalar->acceptsText(text) ? SetCheck::kOk : SetCheck::kWrongValue;
}

}  // namespace lx::snmp
