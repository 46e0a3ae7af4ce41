/*
 * Collects the devices to let through in one set, from device IDs and from categories expanded
 * through the local database, and wraps either flag type in a callable that reads the holder's
 * flag afresh on each call.
 */
#include "SourceNameFilter.h"

namespace {
constexpr std::int32_t kSourceDevices = 1;
}

CSourceNameFilter::CSourceNameFilter(ILxLocalDB6Itf* localDb, const bool* enabled)
    : m_localDb(localDb), m_enabled([enabled] { return enabled != nullptr && *enabled; }) {}

CSourceNameFilter::CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enabled)
    : m_localDb(localDb), m_enabled([enabled] { return enabled != nullptr && *enabled != 0; }) {}

CSourceNameFilter::CSourceNameFilter(ILxLocalDB6Itf* localDb, const std::uint8_t* enabled,
                                     const std::set<std::int32_t>& deviceIds,
                                     const std::set<std::int32_t>& categoryIds)
    : CSourceNameFilter(localDb, enabled) {
  // With the flag off here both sets are dropped for good, so turning it on later allows only what
  // AddDevice and AddCategory bring in afterwards.
  if (!m_enabled()) return;
  for (std::int32_t device : deviceIds) AddDevice(device);
  for (std::int32_t category : categoryIds) AddCategory(category);
}

void CSourceNameFilter::AddCategory(std::int32_t category) {
  if (!m_localDb) return;
  std::int32_t index = -1;
  std::int32_t count = 0;
  // A lookup that succeeds but leaves the index at -1 also counts as an unknown category.
  if (FAILED(m_localDb->GetIndexForCategory(category, &index)) || index < 0 ||
      FAILED(m_localDb->GetDeviceCountForCategoryAtIndex(index, kSourceDevices, &count))) {
    return;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t device = 0;
    if (SUCCEEDED(m_localDb->GetDeviceByIndex(index, i, kSourceDevices, &device))) m_allowed.insert(device);
  }
}
