/*
 * Resolves a category to its index, because the count and device lookups take that index, then
 * collects its source devices in a set, where a device shared by several categories is held once.
 */
#include "SourceNameFilter.h"

namespace {
constexpr std::int32_t kSources = 1;
}

void CSourceNameFilter::AddCategory(std::int32_t category) {
  if (!m_localDb) return;
  std::int32_t index = -1;
  std::int32_t count = 0;
  if (FAILED(m_localDb->GetIndexForCategory(category, &index)) || index < 0) return;
  if (FAILED(m_localDb->GetDeviceCountForCategoryAtIndex(index, kSources, &count))) return;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t device = 0;
    if (FAILED(m_localDb->GetDeviceByIndex(index, i, kSources, &device))) return;
    m_devices.insert(device);
  }
}
