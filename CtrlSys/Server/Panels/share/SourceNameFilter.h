// CSourceNameFilter: which sources a panel may show by name: the devices on its source buttons
// and those of the categories on its category buttons, while the panel's filter flag is on.
#pragma once

#include <cstdint>
#include <set>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"

class CSourceNameFilter {
 public:
  // `enableFlag` belongs to the panel and is read at every query; the sets are only taken in
  // when it is on at construction.
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enableFlag);
  CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enableFlag, const std::set<std::int32_t>& deviceIds,
                    const std::set<std::int32_t>& categoryIds);
  virtual ~CSourceNameFilter() = default;

  void AddDevice(std::int32_t device) { m_allowed.insert(device); }
  // The source devices of the category; a category the database does not know adds nothing.
  void AddCategory(std::int32_t category);
  bool IsAllowed(std::int32_t device) const;

 private:
  std::set<std::int32_t> m_allowed;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  const std::uint8_t* m_enableFlag;
};
