// CSourceNameFilter: which sources a panel or a client may show by name: the source devices of
// the categories on its category buttons and the devices on its source (or quick-source)
// buttons, while its holder's filter flag is on; with the flag off (or no flag) every source is
// shown.
#pragma once

#include <cstdint>
#include <functional>
#include <set>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"

class CSourceNameFilter {
 public:
  // The flag belongs to the holder, outlives the filter and is read at every query.
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const bool* enabled);
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enabled);
  // With the sets taken in when the flag is on at construction.
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enabled, const std::set<std::int32_t>& deviceIds,
                    const std::set<std::int32_t>& categoryIds);

  void SetLocalDB(ILxLocalDB6Itf* localDb) { m_localDb = localDb; }
  void AddDevice(std::int32_t device) { m_allowed.insert(device); }
  // The source devices of the category; nothing without a database object or for a category it
  // does not know; a device it cannot read is left out.
  void AddCategory(std::int32_t category);
  bool IsAllowed(std::int32_t device) const { return !m_enabled() || m_allowed.contains(device); }

 private:
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::function<bool()> m_enabled;
  std::set<std::int32_t> m_allowed;
};
