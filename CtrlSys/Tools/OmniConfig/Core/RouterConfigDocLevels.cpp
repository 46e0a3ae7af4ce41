// The document's commands on the card's levels (partitions).
#include <algorithm>

#include "OmniConfig/Core/RouterConfigDoc.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kLevelsTimeoutMs = 500;
constexpr std::uint32_t kLevelGroup = 0x20FF, kLevelId = 0x1000;
constexpr std::uint32_t kLastLevelNumber = 250;

// Signal types whose ports the card counts in pairs.
bool CountsInPairs(const RouterPartition& p) { return p.signalType == 7 || p.signalType == 10; }

RouterPartition FromRecord(const LevelRecord& r) {
  RouterPartition p;
  p.level = r[0];
  p.signalType = r[1];
  p.physicalInputStart = r[2];
  p.physicalInputEnd = r[3];
  p.controllerInputStart = r[4];
  p.physicalOutputStart = r[5];
  p.physicalOutputEnd = r[6];
  p.controllerOutputStart = r[7];
  return p;
}

// Pairs on the card, single ports here, and back.
void ToSinglePorts(RouterPartition& p) {
  p.physicalInputStart = p.physicalInputStart / 2 + 1;
  p.physicalInputEnd /= 2;
  p.physicalOutputStart = p.physicalOutputStart / 2 + 1;
  p.physicalOutputEnd /= 2;
}
void ToPairs(RouterPartition& p) {
  p.physicalInputStart = 2 * p.physicalInputStart - 1;
  p.physicalInputEnd *= 2;
  p.physicalOutputStart = 2 * p.physicalOutputStart - 1;
  p.physicalOutputEnd *= 2;
}

std::size_t LevelsOfModel(std::uint32_t modelLevels) {
  return std::min<std::size_t>(modelLevels, kMaxLevels);
}

}  // namespace

bool RouterConfigDoc::ReadPartitions() {
  if (!EthernetOnly()) return false;
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::vector<LevelRecord> records;
  if (!ReadLevelTable(m_enet, records, status, kLevelsTimeoutMs)) return Failed(status);
  m_levelCount = static_cast<std::uint32_t>(records.size());
  m_partitions.fill(RouterPartition{});
  for (std::size_t i = 0; i < std::min(records.size(), kMaxLevels); ++i) {
    RouterPartition& p = m_partitions[i] = FromRecord(records[i]);
    if (p.level != kUnusedLevel && CountsInPairs(p)) ToSinglePorts(p);
  }
  return true;
}

bool RouterConfigDoc::WritePartitions(std::uint32_t modelLevels) {
  if (!EthernetOnly()) return false;
  const std::size_t n = LevelsOfModel(modelLevels);
  for (std::size_t i = 0; i < n; ++i) {
    RouterPartition& p = m_partitions[i];
    if (p.level == kUnusedLevel) continue;
    if (p.physicalInputStart == 0 || p.physicalOutputStart == 0) {
      m_messages.Show("", "Unable to write Partition data.\nPartition start must be > 0.",
                      MessageIcon::kExclamation);
      return false;
    }
    p.reserved = 1;
  }
  std::vector<LxepRecord> records;
  for (std::size_t i = 0; i < n; ++i) {
    RouterPartition p = m_partitions[i];
    if (p.level != kUnusedLevel && CountsInPairs(p)) ToPairs(p);
    records.push_back({kLevelId,
                       {static_cast<std::uint32_t>(i + 1), p.level, p.signalType,
                        p.physicalInputStart, p.physicalInputEnd, p.controllerInputStart,
                        p.physicalOutputStart, p.physicalOutputEnd, p.controllerOutputStart}});
  }
  BusyScope busy(*this);
  CEnetConnLxepStatus status;
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  if (!m_enet.WriteRecords(kLevelGroup, records, overall, results, status, kLevelsTimeoutMs)) {
    return Failed(status);
  }
  if (overall != 0 || results.size() != records.size() ||
      !std::ranges::all_of(results, [](std::uint32_t r) { return r == 0; })) {
    status.m_status = lx::lxep::kStatusInvalidData;
    return Failed(status);
  }
  return true;
}

bool RouterConfigDoc::HasLevelOfType(std::uint32_t signalType, std::uint32_t modelLevels) const {
  const auto levels = std::span(m_partitions).first(LevelsOfModel(modelLevels));
  return std::ranges::any_of(levels, [signalType](const RouterPartition& p) {
    return p.signalType == signalType && p.level <= kLastLevelNumber;
  });
}

}  // namespace lx::omniconfig
