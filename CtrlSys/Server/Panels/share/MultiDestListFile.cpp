/*
 * Converts between the text of a multi-destination list and its entries. Formatting writes five
 * fields to a line but parsing needs only the first three, so both flags come back as their
 * default, true.
 */
#include "MultiDestListFile.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "PanelFields.h"

namespace lx::panel {

namespace {

constexpr const char* kEntryKeyword = "MULTI_DEST_INDEX_ENTRY";

// The whole field must be a number: "12" gives 12, while "12x" stops at the x and is refused.
// strtol reports overflow through errno, hence the reset before it, and long can be wider than 32
// bits, hence the range test.
bool ReadInt(const std::string& field, std::int32_t* value) {
  errno = 0;
  char* end = nullptr;
  const long number = std::strtol(field.c_str(), &end, 10);
  if (field.empty() || errno != 0 || *end != '\0' || number < INT32_MIN || number > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(number);
  return true;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

const char* Flag(bool on) { return on ? "TRUE" : "FALSE"; }

}  // namespace

std::vector<MultiDestListEntry> ParseMultiDestList(const std::string& text) {
  std::vector<MultiDestListEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // With CRLF line ends the '\r' would stick to the last field and make a device in that place
    // unreadable.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> fields = Fields(line);
    MultiDestListEntry entry;
    if (fields.size() < 3 || fields[0] != kEntryKeyword || !ReadInt(fields[1], &entry.slot) ||
        !ReadInt(fields[2], &entry.device)) {
      continue;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string FormatMultiDestList(const std::vector<MultiDestListEntry>& entries) {
  std::string text = PanelFileHeader("LX4701");
  for (const MultiDestListEntry& entry : entries) {
    text += std::string(kEntryKeyword) + '\t' + std::to_string(entry.slot) + '\t' + std::to_string(entry.device) +
            '\t' + Flag(entry.selectable) + '\t' + Flag(entry.userDefinable) + '\n';
  }
  return text;
}

}  // namespace lx::panel
