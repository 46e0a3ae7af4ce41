/*
 * Turns the parameter text of take and list requests into plain structures, keeping no state
 * between calls. TA and TJ find their destination and count differently, then share one routine
 * for the entries. TI reads by offset and refuses nothing, so absent fields keep their defaults.
 */
#include "ExternalItf/NativeProtocol/NpRequest.h"

#include <array>

#include "ExternalItf/NativeProtocol/NpWire.h"

namespace lx::np {
namespace {

std::optional<NpMultiTake> EntriesAfterCount(std::string destination, const std::vector<std::string>& rest,
                                             std::uint32_t count, bool hexBitmaps) {
  // The bound on the count comes first, so the doubled value stays small; fields beyond the
  // counted pairs are ignored.
  if (count > kMaxTakeEntries || rest.size() < 2 * static_cast<std::size_t>(count)) return std::nullopt;
  NpMultiTake take{std::move(destination), {}};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& bitmap = rest[2 * i + 1];
    take.entries.push_back({rest[2 * i], hexBitmaps ? ParseHexPrefix(bitmap) : ParseDecimalPrefix(bitmap)});
  }
  return take;
}

}  // namespace

std::optional<NpMultiTake> ParseTakeTA(std::string_view parameter) {
  Field destination = ReadField(parameter);
  // The second field is skipped by width, never read: a destination of 4 characters and its
  // separator put the count at offset 10.
  const std::size_t countAt = 2 * destination.next;
  if (countAt > parameter.size()) return std::nullopt;
  std::vector<std::string> fields = SplitFields(parameter.substr(countAt));
  const std::uint32_t count = ParseDecimalPrefix(fields.front());
  fields.erase(fields.begin());
  return EntriesAfterCount(std::move(destination.text), fields, count, false);
}

std::optional<NpMultiTake> ParseTakeTJ(std::string_view parameter) {
  std::vector<std::string> fields = SplitFields(parameter);
  if (fields.size() < 2) return std::nullopt;
  const std::uint32_t count = ParseHexPrefix(fields[1]);
  // Taken out before the erase below, which leaves only the source and bitmap pairs.
  std::string destination = std::move(fields[0]);
  fields.erase(fields.begin(), fields.begin() + 2);
  return EntriesAfterCount(std::move(destination), fields, count, true);
}

NpIndexTake ParseTakeTI(std::string_view parameter) {
  const Field destination = ReadField(parameter);
  NpIndexTake take;
  take.destination = ParseHexPrefix(destination.text);
  if (destination.next < parameter.size()) take.source = ParseHexPrefix(ReadField(parameter.substr(destination.next)).text);
  const std::size_t levelAt = 2 * destination.next;
  if (levelAt < parameter.size()) {
    const std::string level = ReadField(parameter.substr(levelAt)).text;
    // An empty level stays unset, which differs from level 0.
    if (!level.empty()) take.level = ParseHexPrefix(level);
  }
  return take;
}

std::string QnSelector(std::string_view parameter) {
  if (parameter.empty()) return {};
  const char first = parameter[0];
  const char second = parameter.size() > 1 ? parameter[1] : '\0';
  if (first == 'I' && (second == 'S' || second == 'D')) return std::string{first, second};
  // Two-letter keys must be matched before this test, which would turn them away: "S" and "S1"
  // give "S", "SA" gives nothing.
  if (second >= 'A') return {};
  static constexpr std::array<char, 8> kOneLetter = {'S', 'D', 'L', 'V', 'R', 'T', 'M', 'Y'};
  for (const char key : kOneLetter) {
    if (first == key) return std::string(1, key);
  }
  return {};
}

}  // namespace lx::np
