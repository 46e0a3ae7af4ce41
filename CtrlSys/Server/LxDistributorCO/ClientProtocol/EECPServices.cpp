#include "EECPServices.h"

#include <string>

bool EECPServices::TablesLoaded() const {
  std::lock_guard guard(m_tablesLock);
  return m_loaded;
}

std::shared_ptr<const EECPLookupTables> EECPServices::Tables() const {
  std::lock_guard guard(m_tablesLock);
  return m_tables ? m_tables : std::make_shared<const EECPLookupTables>();
}

bool EECPServices::LoadTables() {
  auto tables = std::make_shared<EECPLookupTables>();
  bool complete = true;
  try {
    tables->Load(localDb.Get(), log);
  } catch (const std::string&) {
    complete = false;  // logged by the stage
  }
  std::lock_guard guard(m_tablesLock);
  m_tables = std::move(tables);
  m_loaded = m_loaded || complete;
  return complete;
}

void EECPServices::UseTables(std::shared_ptr<const EECPLookupTables> tables) {
  std::lock_guard guard(m_tablesLock);
  m_tables = std::move(tables);
  m_loaded = true;
}
