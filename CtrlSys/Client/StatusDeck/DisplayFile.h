// The status display file (".390"): which destinations the status client shows, in which rows
// and columns, on which virtual levels and under which title. One tagged entry per line; bad
// lines are reported and skipped, the rest of the file is still used.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lx::statusdeck {

// The largest grid a file may describe: rows 1 to 2048 (row 0 is the header row), level
// columns and column pairs 1 to 32.
inline constexpr std::int32_t kMaxRows = 2048;
inline constexpr std::int32_t kMaxColumns = 32;
// The start-up limits: destination entries, and LEVEL entries in the levels layout.
inline constexpr std::size_t kMaxDestinationEntries = 2048;
inline constexpr std::size_t kMaxLevelEntries = 32;

inline constexpr const char* kDefaultTitle = "KC5390 Status Display";

// One DEVICE line: a destination shown in a row (and, in the primary-level layout, in a pair
// of columns); its primary level is chosen when the grid is built.
struct DestinationEntry {
  std::int32_t lRow = 0;
  std::int32_t lPair = 0;  // the DEVICE line's column pair minus 1
  std::int32_t lPrimaryVLID = 0;
};

struct DisplayConfig {
  // By destination device ID; entries of one device in the order of their lines.
  std::multimap<std::int32_t, DestinationEntry> destinations;
  std::vector<std::int32_t> levels;  // every LEVEL line's virtual level, duplicates kept
  std::map<std::int32_t, std::int32_t> columnToLevel;
  std::map<std::int32_t, std::int32_t> levelToColumn;
  std::int32_t maxLevelColumn = 0;
  std::int32_t maxRow = 0;
  std::int32_t maxPair = 0;
  // These carry over from one file to the next unless the new file sets them again.
  std::string title = kDefaultTitle;
  bool primaryLevelLayout = false;
  bool fileTypeAccepted = false;
  bool versionAccepted = false;
  bool headerComplete = false;

  // Empties the tables and the greatest values; keeps the title, the layout and the header flags.
  void ClearTables();
};

// Tells the operator about a bad line (the text of the message).
using LineErrorSink = std::function<void(const std::string& message)>;

// Parses one line (UTF-8, without its line end) into `config`.
void ParseDisplayLine(std::string_view line, DisplayConfig& config, const LineErrorSink& error);

// Parses a whole file as fetched: 8-bit (Latin-1) text, lines ending in a line feed (a carriage
// return before it is dropped).
void ParseDisplayFile(std::string_view bytes, DisplayConfig& config, const LineErrorSink& error);

}  // namespace lx::statusdeck
