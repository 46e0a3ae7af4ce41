/*
 * Keeps the configured levels in order and converts between running Probel numbers and a level's
 * ports. Map walks the entries and uses up the number level by level, and FromPort adds up the
 * same counts in the other direction, so both depend on entry order and on the port ranges being
 * filled in first. The public methods pick the source or destination side through a flag.
 */
#include "ProbelLevels.h"

namespace probel {

namespace {

std::uint32_t Start(const ProbelLevelEntry& entry, bool source) { return source ? entry.inputStart : entry.outputStart; }
std::uint32_t End(const ProbelLevelEntry& entry, bool source) { return source ? entry.inputEnd : entry.outputEnd; }
// Both ends are included and an inverted range counts 0. An entry left at its defaults, 0 to 0,
// counts as one port and shifts the numbers of the levels after it.
std::uint32_t Count(const ProbelLevelEntry& entry, bool source) {
  return End(entry, source) >= Start(entry, source) ? End(entry, source) - Start(entry, source) + 1 : 0;
}

}  // namespace

void ProbelLevelTable::Add(std::int32_t physLevelId) {
  // emplace keeps the first position for a repeated ID. Positions stay right when the vector
  // grows, but pointers returned by Find may not, so don't hold them across Add.
  m_index.emplace(physLevelId, m_entries.size());
  m_entries.push_back(ProbelLevelEntry{physLevelId});
}

const ProbelLevelEntry* ProbelLevelTable::Find(std::int32_t physLevelId) const {
  const auto found = m_index.find(physLevelId);
  return found == m_index.end() ? nullptr : &m_entries[found->second];
}

ProbelLevelEntry* ProbelLevelTable::Find(std::int32_t physLevelId) {
  const auto found = m_index.find(physLevelId);
  return found == m_index.end() ? nullptr : &m_entries[found->second];
}

MappedPort ProbelLevelTable::Map(std::uint32_t number, bool source) const {
  // With a single level the number is not checked against the port range.
  if (m_entries.size() == 1) return MappedPort{m_entries[0].physLevelId, number};
  std::uint32_t left = number;
  for (const ProbelLevelEntry& entry : m_entries) {
    const std::uint32_t count = Count(entry, source);
    // With inputs 1 to 16 and 1 to 8, number 19 leaves 3 after the first level and lands on port 3
    // of the second.
    if (left >= 1 && count >= left) return MappedPort{entry.physLevelId, Start(entry, source) + left - 1};
    if (left < 1) break;
    // Can't wrap: a count of left or more has already returned. Number 0 has left the loop before
    // this.
    left -= count;
  }
  return MappedPort{};
}

MappedPort ProbelLevelTable::MapDestination(std::uint32_t number) const { return Map(number, false); }
MappedPort ProbelLevelTable::MapSource(std::uint32_t number) const { return Map(number, true); }

std::uint32_t ProbelLevelTable::FromPort(std::int32_t physLevelId, std::uint32_t port, std::uint32_t offset,
                                         bool source) const {
  // Must precede the single-level shortcut, which would otherwise return 65535 as a real number.
  if (source && port >= kNoInputPort) return offset + kNoPort;
  if (m_entries.size() == 1) return port;
  std::uint32_t sum = 0;
  for (const ProbelLevelEntry& entry : m_entries) {
    if (entry.physLevelId == physLevelId) return port - Start(entry, source) + 1 + sum;
    sum += Count(entry, source);
  }
  return offset + kNoPort;
}

std::uint32_t ProbelLevelTable::DestinationFromPort(std::int32_t physLevelId, std::uint32_t port,
                                                    std::uint32_t offset) const {
  return FromPort(physLevelId, port, offset, false);
}

std::uint32_t ProbelLevelTable::SourceFromPort(std::int32_t physLevelId, std::uint32_t port, std::uint32_t offset) const {
  return FromPort(physLevelId, port, offset, true);
}

std::optional<LxDevIDAndVLID> ProbelLevelTable::DeviceForPort(std::int32_t physLevelId, std::uint32_t port,
                                                              bool source) const {
  const ProbelLevelEntry* entry = Find(physLevelId);
  if (entry == nullptr) return std::nullopt;
  const auto& devices = source ? entry->inputDevices : entry->outputDevices;
  const auto found = devices.find(port);
  if (found == devices.end() || found->second.empty() || found->second.front().lDevID == 0) return std::nullopt;
  return found->second.front();
}

}  // namespace probel
