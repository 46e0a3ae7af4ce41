/*
 * Reads a router's lookup files into two-way maps between router ports and DHD numbers.
 * CLxLookupTable loads one map for sources and one for destinations, and each line read becomes
 * one Insert. Nothing here reports a bad file to the caller of the constructor: the lookups then
 * simply find nothing.
 */
#include "LxRtrProtocolDHDCO/LxLookupTable.h"

#include <fstream>
#include <limits>
#include <sstream>

void CLxBidirectionalMap::Insert(std::int32_t port, std::int32_t dhdNumber, std::int32_t extra) {
  // The directions are filled independently, so they need not mirror each other. After 10-101,
  // 11-101 and 10-102, ports 10 and 11 both give 101, while 101 and 102 both give port 10.
  m_forward.try_emplace(port, Entry{dhdNumber, extra});
  m_reverse.try_emplace(dhdNumber, Entry{port, extra});
}

std::optional<CLxBidirectionalMap::Entry> CLxBidirectionalMap::Lookup(std::int32_t port) const {
  const auto it = m_forward.find(port);
  if (it == m_forward.end()) return std::nullopt;
  return it->second;
}

std::optional<CLxBidirectionalMap::Entry> CLxBidirectionalMap::ReverseLookup(std::int32_t dhdNumber) const {
  const auto it = m_reverse.find(dhdNumber);
  if (it == m_reverse.end()) return std::nullopt;
  return it->second;
}

std::optional<std::int32_t> CLxBidirectionalMap::FirstPort() const {
  if (m_forward.empty()) return std::nullopt;
  // std::map is ordered by key, so the first element has the lowest port.
  return m_forward.begin()->first;
}

bool CLxLookupTableFileManager::Load(CLxBidirectionalMap& map) const {
  std::ifstream in(m_path);
  if (!in) return false;
  Read(in, map);
  return true;
}

void CLxLookupTableFileManager::Read(std::istream& in, CLxBidirectionalMap& map) {
  // In a file of fewer than two lines this reaches the end of the stream, and the loop below
  // doesn't run.
  for (int skipped = 0; skipped < 2; ++skipped) in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  std::int32_t numbers[3] = {0, 0, 0};  // port, DHD number, extra: carried from line to line
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    for (std::int32_t& number : numbers) {
      std::int32_t value = 0;
      // A missing or non-numeric field ends the line, and the numbers not yet replaced stay. After
      // "11 105 0", the line "12" inserts 12, 105, 0.
      if (!(fields >> value)) break;
      number = value;
    }
    map.Insert(numbers[0], numbers[1], numbers[2]);
  }
}

CLxLookupTable::CLxLookupTable(const std::string& basePath) {
  CLxLookupTableFileManager(basePath + ".src").Load(m_sources);
  CLxLookupTableFileManager(basePath + ".dst").Load(m_destinations);
}
