// The engine's configured levels and the mapping between Probel numbers and the system's
// physical levels and ports. With several levels the Probel numbers run through the levels one
// after another; with one level a number is the port itself. Numbers here already carry the
// offset (Probel number plus offset); 1023 stands for no port.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Interfaces/LxRouting.h"

namespace probel {

inline constexpr std::uint32_t kNoPort = 1023;
inline constexpr std::uint32_t kNoInputPort = 65535;
inline constexpr std::uint32_t kMaxPort = 32767;

struct ProbelLevelEntry {
  std::int32_t physLevelId = 0;
  std::uint32_t inputStart = 0, inputEnd = 0;
  std::uint32_t outputStart = 0, outputEnd = 0;
  std::map<std::uint32_t, std::vector<LxDevIDAndVLID>> outputDevices;  // destinations wired to each output
  std::map<std::uint32_t, std::vector<LxDevIDAndVLID>> inputDevices;   // sources wired to each input
};

struct MappedPort {
  std::int32_t physLevelId = 0;  // 0: none
  std::uint32_t port = kNoPort;

  bool Valid() const { return physLevelId != 0 && port != kNoPort; }
};

class ProbelLevelTable {
 public:
  // Appends an entry; a repeated ID gets an entry of its own, lookups find the first.
  void Add(std::int32_t physLevelId);
  std::vector<ProbelLevelEntry>& Entries() { return m_entries; }
  const std::vector<ProbelLevelEntry>& Entries() const { return m_entries; }
  const ProbelLevelEntry* Find(std::int32_t physLevelId) const;
  ProbelLevelEntry* Find(std::int32_t physLevelId);

  MappedPort MapDestination(std::uint32_t number) const;
  MappedPort MapSource(std::uint32_t number) const;
  // The number of a port (offset + 1023 when the level is not configured).
  std::uint32_t DestinationFromPort(std::int32_t physLevelId, std::uint32_t port, std::uint32_t offset) const;
  std::uint32_t SourceFromPort(std::int32_t physLevelId, std::uint32_t port, std::uint32_t offset) const;
  // The first device wired to the port, when there is one with a non-zero ID.
  std::optional<LxDevIDAndVLID> DeviceForPort(std::int32_t physLevelId, std::uint32_t port, bool source) const;

 private:
  MappedPort Map(std::uint32_t number, bool source) const;
  std::uint32_t FromPort(std::int32_t physLevelId, std::uint32_t port, std::uint32_t offset, bool source) const;

  std::vector<ProbelLevelEntry> m_entries;
  std::map<std::int32_t, std::size_t> m_index;  // physical level ID -> first entry
};

}  // namespace probel
