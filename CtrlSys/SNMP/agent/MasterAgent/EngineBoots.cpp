/*
 * Raises the stored boot count by one and returns it only once the new value is on disk. The
 * agent's own file is the source; while it is missing, the count carries on from the library's
 * store, and with neither file it starts from 0. A file that exists but cannot be read or parsed
 * is an error, never a fresh start, because the count must not fall back.
 */
#include "MasterAgent/EngineBoots.h"

#include <charconv>
#include <sstream>
#include <string_view>
#include <system_error>

#include "Frame/StoreFile.h"

namespace lx::snmp {

namespace {

// The trailing space is part of the match, so a longer word with the same beginning is not taken
// for it.
constexpr std::string_view kLibraryBootsWord = "engineBoots ";

std::optional<std::uint32_t> ParseCount(std::string_view text) {
  std::uint32_t count = 0;
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text must be digits within the limit: "12x", "-1", " 5" and an empty text all give
  // nothing.
  if (text.empty() || result != std::errc() || end != text.data() + text.size() || count > kMaxEngineBoots) {
    return std::nullopt;
  }
  return count;
}

// The file's whole text; nothing when it is missing (`missing` set) or cannot be read (`error` set).
std::optional<std::string> ReadText(const std::string& file, bool& missing, std::string& error) {
  std::string reason;
  std::optional<std::string> text = ReadStoreFile(file, reason);
  // An empty reason is what tells a missing file from one that failed to read.
  missing = !text && reason.empty();
  if (!text && !missing) error = "the boot count cannot be read: " + reason;
  return text;
}

// The count of the library's store: its last `engineBoots` line, 0 when it has none.
std::optional<std::uint32_t> ReadLibraryCount(const std::string& file, std::string& error) {
  bool missing = false;
  const std::optional<std::string> text = ReadText(file, missing, error);
  if (!text) return missing ? std::optional<std::uint32_t>(0) : std::nullopt;
  // Stays 0 when no line matches.
  std::optional<std::uint32_t> count = 0;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kLibraryBootsWord)) continue;
    std::string_view value(line);
    value.remove_prefix(kLibraryBootsWord.size());
    while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
    // The last matching line decides, even when it is bad: "engineBoots 4" followed by
    // "engineBoots x" gives an error, not 4.
    count = ParseCount(value);
  }
  if (!count) error = "the boot count in " + file + " is not a count";
  return count;
}

// The stored count; before the agent's own file exists, the library's.
std::optional<std::uint32_t> ReadCount(const std::string& file, const std::string& libraryStore, std::string& error) {
  bool missing = false;
  std::optional<std::string> text = ReadText(file, missing, error);
  if (!text) return missing ? ReadLibraryCount(libraryStore, error) : std::nullopt;
  // Takes off the single newline that CountEngineBoot writes; anything more, as in "8\n\n", is
  // refused, and so is an empty file.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  const std::optional<std::uint32_t> count = ParseCount(*text);
  if (!count) error = "the boot count " + file + " holds no count";
  return count;
}

}  // namespace

std::optional<std::uint32_t> CountEngineBoot(const std::string& file, const std::string& libraryStore,
                                             std::string& error) {
  const std::optional<std::uint32_t> stored = ReadCount(file, libraryStore, error);
  if (!stored) return std::nullopt;
  // Stopping here keeps the sum below from passing the limit that ParseCount accepts on the next
  // start.
  if (*stored == kMaxEngineBoots) {
    error = "the boot count " + file + " is at its limit";
    return std::nullopt;
  }
  // A library store ending in "engineBoots 41" gives 42 on the first start, and later starts read
  // the agent's own file.
  const std::uint32_t count = *stored + 1;
  if (std::string reason; !ReplaceStoreFile(file, std::to_string(count) + "\n", 0644, reason)) {
    error = "the boot count cannot be stored: " + reason;
    return std::nullopt;
  }
  return count;
}

}  // namespace lx::snmp
