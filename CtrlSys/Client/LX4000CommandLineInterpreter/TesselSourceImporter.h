// TQZIMP: keeps a name set of this system in step with the source names of a controller of the
// other family. At every interval it fetches that controller's source list ("RT_SRCS" in its
// "route_db" folder) by FTP, notices by a checksum kept in "tqzsum" (current directory) whether
// the list changed, matches each source number to the router input port of the same number, and
// posts the names as mnemonics of the name set. It keeps working until the program stops.
#pragma once

#include <map>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CTesselSourceImporter : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  ~CTesselSourceImporter() override;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return false; }

  // One import: fetch, compare, match, post.
  void ImportSources();

  // The names of a source list by entry number (entries counted from 1 in file order).
  static std::map<std::int32_t, std::string> ParseSourceList(const std::string& text);
  // The list's checksum: the sum of its bytes, each taken as a signed 8-bit value.
  static std::int32_t Checksum(const std::string& text);

 private:
  bool SourcesChanged(const std::string& text);
  // Input port -> device of the router's physical levels; the lowest level's device counts.
  std::map<std::int32_t, std::int32_t> LoadPortDevices();

  std::uint32_t m_address = 0;  // host order
  std::int32_t m_nameSet = 0;
  std::int32_t m_router = 0;
  std::int32_t m_intervalSeconds = 0;
  std::uint32_t m_timer = 0;
};

}  // namespace lx::cli
