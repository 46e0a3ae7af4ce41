/*
 * Formats takes as checked text records and reads them back up to the first one that is not
 * intact. Writing and reading share CheckText, so a change to the hash or the number format would
 * make existing journals unreadable. ParseJournal also reports where the next record belongs.
 */
#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "Utilities/Core/SavedStateFolder.h"

namespace lx::virtualrtr {
namespace {

// FNV-1a over the record's numbers as written.
std::uint32_t Check(std::string_view numbers) {
  std::uint32_t hash = 2166136261u;
  for (const char c : numbers) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

std::string CheckText(std::string_view numbers) {
  // Eight padded hex digits and the terminating NUL.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", Check(numbers));
  return text;
}

// A decimal number exactly as FormatJournalRecord writes it (no sign but minus, no leading
// zero), nothing around it.
std::optional<std::int32_t> WholeNumber(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Converting back to text refuses forms that from_chars accepts, such as "007" or "-0".
  if (ec != std::errc() || end != text.data() + text.size() || std::to_string(value) != text) return std::nullopt;
  return value;
}

// A line without its LF: "<output>\t<input>\t<check>".
std::optional<JournalRecord> ParseRecord(std::string_view line) {
  // The last TAB splits off the check, which covers both numbers and the TAB between them.
  const auto second = line.rfind('\t');
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view numbers = line.substr(0, second);
  if (line.substr(second + 1) != CheckText(numbers)) return std::nullopt;
  const auto first = numbers.find('\t');
  if (first == std::string_view::npos) return std::nullopt;
  const auto output = WholeNumber(numbers.substr(0, first));
  const auto input = WholeNumber(numbers.substr(first + 1));
  if (!output || !input) return std::nullopt;
  return JournalRecord{*output, *input};
}

}  // namespace

std::string JournalPath(std::int32_t levelID) { return SavedStatePath("XPT-" + std::to_string(levelID) + ".jnl"); }

std::string OldJournalPath(std::int32_t levelID) {
  return SavedStatePath("XPT-" + std::to_string(levelID) + ".jnl.old");
}

std::string FormatJournalRecord(std::int32_t output, std::int32_t input) {
  const std::string numbers = std::to_string(output) + "\t" + std::to_string(input);
  return numbers + "\t" + CheckText(numbers) + "\n";
}

JournalContent ParseJournal(std::string_view text) {
  JournalContent content;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    const auto record = ParseRecord(text.substr(at, end - at));
    // Reading stops here instead of skipping ahead, so even intact records after a damaged one are
    // not replayed.
    if (!record) break;
    content.records.push_back(*record);
    at = end + 1;
  }
  content.end = at;
  const auto lastWritten = text.find_last_not_of('\0');
  const std::size_t written = lastWritten == std::string_view::npos ? 0 : lastWritten + 1;
  // Two 13-byte records, 5 bytes of a third and then zeros give end 26, written 31 and 5 ignored
  // bytes. With only zeros after the records, written is at most 26 and nothing counts as ignored.
  content.ignoredBytes = written > at ? written - at : 0;
  return content;
}

}  // namespace lx::virtualrtr
