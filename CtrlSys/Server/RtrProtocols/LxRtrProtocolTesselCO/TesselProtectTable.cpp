/*
 * Keeps one record per destination behind a single mutex, which every method holds from its lookup
 * until it returns, so no reader sees a half-written record. Report and Upsert create a missing
 * record, while Update and Find leave the map alone and return false. Callbacks run with the mutex
 * held, and as it is not recursive they must not call back into the table.
 */
#include "LxRtrProtocolTesselCO/TesselProtectTable.h"

namespace lx::tessel {

void CDestinationTable::Report(LevelPort key, const std::string& dstName, std::int32_t srcPort, std::int32_t lprState,
                               std::int32_t ownerUserID, const std::string& ownerName) {
  std::lock_guard guard(m_lock);
  // The request fields are left alone, so a report does not erase who last asked.
  DestinationData& d = m_records[key];
  d.dstName = dstName;
  d.srcPort = srcPort;
  d.lprState = lprState;
  d.reported = true;
  d.ownerUserID = ownerUserID;
  d.ownerName = ownerName;
}

bool CDestinationTable::Update(LevelPort key, const std::function<void(DestinationData&)>& change) {
  std::lock_guard guard(m_lock);
  const auto record = m_records.find(key);
  if (record == m_records.end()) return false;
  change(record->second);
  return true;
}

void CDestinationTable::Upsert(LevelPort key, const std::function<void(DestinationData&)>& change) {
  std::lock_guard guard(m_lock);
  change(m_records[key]);
}

bool CDestinationTable::Find(LevelPort key, DestinationData& out) const {
  std::lock_guard guard(m_lock);
  const auto record = m_records.find(key);
  if (record == m_records.end()) return false;
  out = record->second;
  return true;
}

std::string CDestinationTable::ProtectedOwnerName(LevelPort key) const {
  std::lock_guard guard(m_lock);
  const auto record = m_records.find(key);
  return record != m_records.end() && record->second.lprState == 2 ? record->second.ownerName : std::string();
}

}  // namespace lx::tessel
