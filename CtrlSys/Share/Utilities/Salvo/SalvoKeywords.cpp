/*
 * Defines how each operation keyword is spelled and which fields it carries, and translates
 * between words and enumeration values in both directions. Number fields point to the Operation
 * member they stand for, so code that walks an entry's fields can reach the values without a case
 * for each keyword. The table's order is tied to the Keyword enumeration and checked when
 * compiling, which lets EntryOf index it directly.
 */
#include "Utilities/Salvo/SalvoKeywords.h"

#include <algorithm>
#include <cctype>

namespace lx::salvo {
namespace {

constexpr Field kDestDevice{FieldKind::Number, "destination device ID", &Operation::destDevice};
constexpr Field kDestLevel{FieldKind::Number, "destination virtual level ID", &Operation::destLevel};
constexpr Field kSourceDevice{FieldKind::Number, "source device ID", &Operation::sourceDevice};
constexpr Field kSourceLevel{FieldKind::Number, "source virtual level ID", &Operation::sourceLevel};
constexpr Field kDevice{FieldKind::Number, "device ID", &Operation::device};
constexpr Field kLevel{FieldKind::Number, "virtual level ID", &Operation::level};
// This field and the master word carry no member pointer: their Operation members are
// enumerations, not the std::int32_t that the number fields point to.
constexpr Field kLockOperation{FieldKind::LockOperation, "operation word"};
constexpr Field kMaster{FieldKind::MasterWord, "master word"};
constexpr Field kMilliseconds{FieldKind::Milliseconds, "milliseconds", &Operation::milliseconds};

constexpr Field kTakeFields[] = {kDestDevice, kDestLevel, kSourceDevice, kSourceLevel, kMaster};
constexpr Field kTakeAllFields[] = {kDestDevice, kSourceDevice};
// Shared by SOURCE_LPR and DEST_LPR, whose values go to device and level; the keyword alone tells
// which side is meant.
constexpr Field kLevelLprFields[] = {kDevice, kLevel, kLockOperation};
constexpr Field kDeviceLprFields[] = {kDevice, kLockOperation};
constexpr Field kPauseFields[] = {kMilliseconds};
constexpr Field kPreviousSourceFields[] = {kDestDevice, kDestLevel};
constexpr Field kPreviousSourceAllFields[] = {kDestDevice};

// In the order of the Keyword enumeration.
constexpr KeywordEntry kKeywords[] = {
    {Keyword::Take, "TAKE", kTakeFields},
    {Keyword::TakeAll, "TAKE_ALL", kTakeAllFields},
    {Keyword::SourceLpr, "SOURCE_LPR", kLevelLprFields},
    {Keyword::SourceLprAll, "SOURCE_LPR_ALL", kDeviceLprFields},
    {Keyword::DestLpr, "DEST_LPR", kLevelLprFields},
    {Keyword::DestLprAll, "DEST_LPR_ALL", kDeviceLprFields},
    {Keyword::Pause, "PAUSE", kPauseFields},
    {Keyword::PreviousSource, "PREVSRC", kPreviousSourceFields},
    {Keyword::PreviousSourceAll, "PREVSRC_ALL", kPreviousSourceAllFields},
};

// Swapping the rows of PAUSE (6) and PREVSRC (7) would stop the build here. A new keyword needs
// its row at the position of its enumeration value.
constexpr bool InEnumerationOrder() {
  for (std::size_t i = 0; i < std::size(kKeywords); ++i) {
    if (static_cast<std::size_t>(kKeywords[i].keyword) != i) return false;
  }
  return true;
}
static_assert(InEnumerationOrder(), "EntryOf indexes the table by keyword");

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // std::toupper is undefined for negative values other than EOF, which a plain char above 127
    // can be, hence the casts.
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const KeywordEntry> KeywordTable() { return kKeywords; }

// The match is exact and case counts: "TAKE" is found, "take" gives nullptr. The result points
// into the static table and stays valid.
const KeywordEntry* FindKeyword(std::string_view text) {
  const auto found = std::ranges::find(kKeywords, text, &KeywordEntry::text);
  return found == std::end(kKeywords) ? nullptr : &*found;
}

// The index is not checked, so the keyword must be one of the enumerators; TakeAll, value 1, gives
// the second row.
const KeywordEntry& EntryOf(Keyword keyword) { return kKeywords[static_cast<std::size_t>(keyword)]; }

bool IsHeaderKeyword(std::string_view text) {
  return std::ranges::find(kHeaderLines, text, &HeaderLine::keyword) != kHeaderLines.end();
}

// Case is ignored here, unlike in the keyword and master word lookups.
std::optional<LxLockProtRel> ParseLockOperationWord(std::string_view text) {
  for (const LockOperationWord& word : kLockOperationWords) {
    if (EqualIgnoringCase(word.text, text)) return word.operation;
  }
  return std::nullopt;
}

// If several words share an operation, the first in the table is the one given back.
std::optional<std::string_view> LockOperationWordOf(LxLockProtRel operation) {
  const auto found = std::ranges::find(kLockOperationWords, operation, &LockOperationWord::operation);
  if (found == kLockOperationWords.end()) return std::nullopt;
  return found->text;
}

// An unknown word is not reported: it gives Master::None, so a caller that must tell the two apart
// has to check the word itself.
Master ParseMasterWord(std::string_view text) {
  const auto found = std::ranges::find(kMasterWords, text, &MasterWord::text);
  return found == kMasterWords.end() ? Master::None : found->master;
}

std::optional<std::string_view> MasterWordOf(Master master) {
  const auto found = std::ranges::find(kMasterWords, master, &MasterWord::master);
  // A value without a word in the table gives nullopt rather than an empty word.
  if (found == kMasterWords.end()) return std::nullopt;
  return found->text;
}

}  // namespace lx::salvo
