#include "LxLocalDBObj/LevelRecords.h"

#include <new>

void CDeviceLevels::AddLevel(const tagLEVELINFO& level, std::int32_t direction) {
  m_oAllLevels.push_back(level);
  if (direction == kPortSource || direction == kPortBoth) m_oSourceLevels.push_back(level);
  if (direction == kPortDestination || direction == kPortBoth) m_oDestinationLevels.push_back(level);
}

void CDeviceLevels::GetLevels(std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels) const {
  const LxLevelInfoList* chosen = kind == kLevelKindSource        ? &m_oSourceLevels
                                  : kind == kLevelKindDestination ? &m_oDestinationLevels
                                  : kind == kLevelKindAll         ? &m_oAllLevels
                                                                  : nullptr;
  if (chosen == nullptr) return;
  try {
    *levels = *chosen;
    *count = static_cast<std::int32_t>(chosen->size());
  } catch (const std::bad_alloc&) {
    levels->clear();
    *count = 0;
  }
}

namespace Device {

CDevice::CDevice(std::int32_t id, const std::string& mnemonic) : m_lID(id) {
  try {
    m_bstrName = mnemonic;
  } catch (...) {
    m_bstrName = "BAD DEV";
  }
}

void CDevice::GetLevels(std::int32_t kind, std::int32_t* count, LxLevelInfoList* levels) const {
  if (!m_pLevels) {
    *count = 0;
    levels->clear();
    return;
  }
  m_pLevels->GetLevels(kind, count, levels);
}

}  // namespace Device

namespace LevelSet {

void CLevelSet::AddLevel(std::int32_t levelId, std::int32_t displayIndex, std::int32_t freeSourceId) {
  m_oEntries.try_emplace(levelId, Entry{displayIndex - m_lDisplayIndexBase, freeSourceId});
}

namespace {
// Copies every entry through `make` into *out, or answers E_OUTOFMEMORY with nothing.
template <class T, class Make>
HRESULT CopyEntries(const std::map<std::int32_t, CLevelSet::Entry>& entries, std::int32_t* count,
                    std::vector<T>* out, Make make) {
  try {
    std::vector<T> copy;
    copy.reserve(entries.size());
    for (const auto& [level, entry] : entries) copy.push_back(make(level, entry));
    *out = std::move(copy);
    *count = static_cast<std::int32_t>(out->size());
    return S_OK;
  } catch (const std::bad_alloc&) {
    out->clear();
    *count = 0;
    return E_OUTOFMEMORY;
  }
}
}  // namespace

HRESULT CLevelSet::GetLevels(std::int32_t* count, LxLevelInfoList* levels) const {
  return CopyEntries(m_oEntries, count, levels, [](std::int32_t level, const Entry& e) {
    return tagLEVELINFO{level, e.selectionIndex};
  });
}

HRESULT CLevelSet::GetFreeSources(std::int32_t* count, std::vector<LxFreeSrcInfo>* sources) const {
  return CopyEntries(m_oEntries, count, sources, [](std::int32_t level, const Entry& e) {
    return LxFreeSrcInfo{level, e.freeSourceId};
  });
}

std::int32_t CLevelSet::GetSelectionIndex(std::int32_t levelId) const {
  auto it = m_oEntries.find(levelId);
  return it == m_oEntries.end() ? -1 : it->second.selectionIndex;
}

}  // namespace LevelSet
