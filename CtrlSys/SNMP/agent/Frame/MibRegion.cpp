/*
 * Answers GET, GETNEXT and the check before a SET from three sources: the scalars, the published
 * rows and the optional row table. Row sets are reached through shared pointers, so a reader works
 * on one whole snapshot while the polling side publishes the next.
 */
#include "Frame/MibRegion.h"

#include <algorithm>

namespace lx::snmp {

void MibRegion::AddScalar(Scalar scalar) {
  // Keeps m_scalars sorted by OID, which Next needs to stop at its first match.
  const auto at = std::lower_bound(m_scalars.begin(), m_scalars.end(), scalar.oid,
                                   [](const Scalar& s, const Oid& oid) { return s.oid < oid; });
  m_scalars.insert(at, std::move(scalar));
}

void MibRegion::PublishRows(std::shared_ptr<const MibRows> rows) {
  std::lock_guard lock(m_rowsMutex);
  // Only the pointer is swapped; readers holding the old rows keep them alive until they finish.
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

RowTable& MibRegion::AddRowTable(RowTable::Definition definition) {
  // A second call would destroy the first table and leave its reference dangling.
  m_table = std::make_unique<RowTable>(std::move(definition));
  return *m_table;
}

std::optional<MibValue> MibRegion::Get(const Oid& oid) const {
  if (const Scalar* scalar = FindScalar(oid)) return scalar->read();
  for (const auto& rows : {Rows(), m_table ? m_table->Served() : nullptr}) {
    if (!rows) continue;
    const auto found = rows->find(oid);
    if (found != rows->end()) return found->second;
  }
  return std::nullopt;
}

std::optional<std::pair<Oid, MibValue>> MibRegion::Next(const Oid& oid, bool inclusive) const {
  const auto inRegion = [&](const Oid& candidate) {
    // The size test comes first, so that equal does not read past a candidate shorter than the
    // root.
    return candidate.size() >= m_root.size() && std::equal(m_root.begin(), m_root.end(), candidate.begin());
  };
  std::optional<std::pair<Oid, MibValue>> best;
  const auto offer = [&](const Oid& candidate, const auto& value) {
    // The value is fetched only for a candidate that becomes the best so far; on equal OIDs the
    // earlier offer, a scalar before a row, stands.
    if (inRegion(candidate) && (!best || candidate < best->first)) best = std::make_pair(candidate, value());
  };
  for (const Scalar& s : m_scalars) {
    if (inclusive ? s.oid >= oid : s.oid > oid) {
      offer(s.oid, s.read);
      break;
    }
  }
  for (const auto& rows : {Rows(), m_table ? m_table->Served() : nullptr}) {
    if (!rows) continue;
    const auto row = inclusive ? rows->lower_bound(oid) : rows->upper_bound(oid);
    if (row != rows->end()) offer(row->first, [&] { return row->second; });
  }
  return best;
}

SetCheck MibRegion::CheckSet(const Oid& oid, MibValue::Kind kind, std::int64_t value) const {
  const Scalar* scalar = FindScalar(oid);
  // An object that exists but is no scalar is not writable by this check; an OID with nothing
  // there would have to be created.
  if (!scalar) return Get(oid) ? SetCheck::kNotWritable : SetCheck::kNoCreation;
  if (!scalar->Writable()) return SetCheck::kNotWritable;
  // The type is that of the value read now. Text scalars end here, so accepts, which they may
  // leave empty, is not called for them.
  if (kind != scalar->read().kind || kind == MibValue::Kind::kString) return SetCheck::kWrongType;
  return scalar->accepts(value) ? SetCheck::kOk : SetCheck::kWrongValue;
}

SetCheck MibRegion::CheckTextSet(const Oid& oid, const std::string& text) const {
  const Scalar* scalar = FindScalar(oid);
  if (!scalar) return Get(oid) ? SetCheck::kNotWritable : SetCheck::kNoCreation;
  if (!scalar->Writable()) return SetCheck::kNotWritable;
  // A scalar that takes only numbers refuses any text as the wrong type.
  if (!scalar->writeText) return SetCheck::kWrongType;
  return scalar->acceptsText(text) ? SetCheck::kOk : SetCheck::kWrongValue;
}

}  // namespace lx::snmp
