/*
 * Reads a display description line by line into a DisplayConfig. Each line is converted from
 * Latin-1 to UTF-8, its first word is looked up in a table of tags, and the matching handler reads
 * the remaining words and stores them. A bad line is reported through the error sink and parsing
 * goes on with the next. FILE_TYPE has to be accepted before VERSION, and the two together
 * complete the header.
 */
#include "DisplayFile.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "Platform/Text/TextCodec.h"

namespace lx::statusdeck {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of a line after its tag, read one by one.
class Words {
 public:
  explicit Words(std::string_view rest) : m_rest(rest) {}

  // Gives an empty view once the line is used up, which the readers below treat as a missing word.
  // The views point into the line and last only as long as it does.
  std::string_view Next() {
    while (!m_rest.empty() && IsBlank(m_rest.front())) m_rest.remove_prefix(1);
    std::size_t end = 0;
    while (end < m_rest.size() && !IsBlank(m_rest[end])) ++end;
    const std::string_view word = m_rest.substr(0, end);
    m_rest.remove_prefix(end);
    return word;
  }
  // What follows the blanks after the tag.
  std::string_view RestOfLine() const {
    std::string_view rest = m_rest;
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    return rest;
  }
  // An integer word within [low, high].
  std::optional<std::int32_t> Int(std::int32_t low, std::int32_t high) {
    // The word is consumed even when it is rejected. The whole word must be a number, so "12x",
    // "+5" and values beyond 32 bits give nothing.
    const std::string_view word = Next();
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value < low || value > high) {
      return std::nullopt;
    }
    return value;
  }
  std::optional<float> Real() {
    // strtof needs a terminating null, which a view into the line does not have, hence the copy.
    const std::string word(Next());
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    const float value = std::strtof(word.c_str(), &end);
    if (end != word.c_str() + word.size()) return std::nullopt;
    return value;
  }

 private:
  std::string_view m_rest;
};

struct Line {
  DisplayConfig& config;
  Words& words;
  const LineErrorSink& error;
};

void FileType(Line l) {
  if (l.words.Next() == "KC5390") {
    l.config.fileTypeAccepted = true;
  } else {
    l.error("Invalid File Type");
  }
}

void Version(Line l) {
  const std::optional<float> version = l.words.Real();
  if (!version) return l.error("Invalid VERSION tag");
  // 1.9 is accepted and 2 is refused; a refused version leaves the header incomplete.
  if (*version >= 2) return l.error("Version is greater than or equal to 2.");
  l.config.versionAccepted = true;
  l.config.headerComplete = l.config.fileTypeAccepted;
}

void Title(Line l) { l.config.title = std::string(l.words.RestOfLine()); }

void PrimaryLevel(Line l) {
  const std::string_view word = l.words.Next();
  // Any other word, "True" included, turns the layout off without an error.
  l.config.primaryLevelLayout = word == "TRUE" || word == "true";
}

void Level(Line l) {
  const auto column = l.words.Int(1, kMaxColumns);
  const auto level = l.words.Int(1, INT32_MAX);
  if (!column || !level) return l.error("Invalid LEVEL tag");
  DisplayConfig& c = l.config;
  c.maxLevelColumn = std::max(c.maxLevelColumn, *column);
  // Every valid line adds to levels, while the two maps keep the latest value for a key. After
  // "LEVEL 1 5" and "LEVEL 1 6", levels holds 5 and 6 and column 1 maps to 6.
  c.levels.push_back(*level);
  c.columnToLevel[*column] = *level;
  c.levelToColumn[*level] = *column;
}

void Device(Line l) {
  const auto row = l.words.Int(1, kMaxRows);
  const auto pair = l.words.Int(1, kMaxColumns);
  const auto device = l.words.Int(1, INT32_MAX);
  if (!row || !pair || !device) return l.error("Invalid DEVICE tag");
  DisplayConfig& c = l.config;
  c.maxRow = std::max(c.maxRow, *row);
  // Pairs count from 1 in the file and from 0 in the tables: "DEVICE 3 2 40" stores device 40 at
  // row 3, pair 1. A maxPair of 0 therefore means either no devices or only the first pair.
  c.maxPair = std::max(c.maxPair, *pair - 1);
  c.destinations.emplace(*device, DestinationEntry{*row, *pair - 1, 0});
}

struct Tag {
  std::string_view name;
  void (*handle)(Line);
  const char* emptyMessage;
};
constexpr Tag kTags[] = {
    {"FILE_TYPE", FileType, "Empty FILE_TYPE tag"},
    {"VERSION", Version, "Empty VERSION tag"},
    {"TITLE", Title, "Empty TITLE tag"},
    {"DISPLAY_PRIMARY_LEVEL", PrimaryLevel, "Empty DISPLAY_PRIMARY_LEVEL tag"},
    {"LEVEL", Level, "Empty LEVEL tag"},
    {"DEVICE", Device, "Empty DEVICE tag"},
};

}  // namespace

// Leaves the title, the layout choice and the header flags as they are.
void DisplayConfig::ClearTables() {
  destinations.clear();
  levels.clear();
  columnToLevel.clear();
  levelToColumn.clear();
  maxLevelColumn = maxRow = maxPair = 0;
}

// Tags match exactly, case included; blank lines and unknown tags are ignored without an error.
// "LEVEL" alone reports the empty tag, whereas "LEVEL " with a blank reaches the handler and is
// reported as invalid.
void ParseDisplayLine(std::string_view line, DisplayConfig& config, const LineErrorSink& error) {
  Words words(line);
  const std::string_view tag = words.Next();
  const auto* found = std::find_if(std::begin(kTags), std::end(kTags), [&](const Tag& t) { return t.name == tag; });
  if (found == std::end(kTags)) return;
  // A VERSION before any accepted FILE_TYPE is out of order, whatever follows it.
  if (found->handle == Version && !config.fileTypeAccepted) return error("Found tag VERSION, expected FILE_TYPE");
  // Nothing at all after the tag: not even a blank.
  if (tag.data() + tag.size() == line.data() + line.size()) return error(found->emptyMessage);
  found->handle(Line{config, words, error});
}

void ParseDisplayFile(std::string_view bytes, DisplayConfig& config, const LineErrorSink& error) {
  while (!bytes.empty()) {
    // Without a further '\n' find() gives npos, and min() turns that into the rest of the bytes,
    // so an unterminated last line is parsed too.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The converted text lives until this call returns, so handlers must copy what they keep, as
    // Title() does.
    ParseDisplayLine(Latin1ToUtf8(line), config, error);
    // Skips the '\n' as well; the min() keeps the last line from removing one byte more than
    // remains.
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
  }
}

}  // namespace lx::statusdeck
