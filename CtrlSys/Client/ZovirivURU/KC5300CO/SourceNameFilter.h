// CSourceNameFilter: the sources a client shows when its configuration filters them: the source
// devices of its categories and its quick-source buttons. It filters only while its holder's
// "enabled" flag is set; otherwise every source is visible.
#pragma once

#include <cstdint>
#include <set>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"

class CSourceNameFilter {
 public:
  // `enabled` is owned by the holder and outlives the filter.
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const bool* enabled) : m_localDb(localDb), m_enabled(enabled) {}

  void AddDevice(std::int32_t device) { m_devices.insert(device); }
  // Adds the category's source devices; nothing without a database object or when a lookup fails.
  void AddCategory(std::int32_t category);
  bool IsVisible(std::int32_t device) const { return !*m_enabled || m_devices.contains(device); }
  void SetLocalDB(ILxLocalDB6Itf* localDb) { m_localDb = localDb; }

 private:
  ComPtr<ILxLocalDB6Itf> m_localDb;
  const bool* m_enabled;
  std::set<std::int32_t> m_devices;
};
