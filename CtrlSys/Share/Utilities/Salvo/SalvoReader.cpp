/*
 * Parses each line by itself: the first token selects a keyword entry, whose field list says how
 * the tokens after it are read into an Operation. A LineReader made for one line adds an operation
 * or an error to the shared ParseResult, sets the button legend, or leaves the result alone for
 * blank and header lines. Parsing goes on after a bad line, so one pass collects the faults of the
 * whole input, at most one per line.
 */
#include "Utilities/Salvo/SalvoReader.h"

#include <charconv>
#include <limits>
#include <optional>

#include "Utilities/Salvo/SalvoKeywords.h"

namespace lx::salvo {
namespace {

std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  for (std::size_t start = line.find_first_not_of(kWhiteSpace); start != std::string_view::npos;) {
    // After the last token find_first_of gives npos; the minimum turns that into the line's end,
    // from where the next search finds nothing and ends the loop.
    const std::size_t end = std::min(line.find_first_of(kWhiteSpace, start), line.size());
    tokens.push_back(line.substr(start, end - start));
    start = line.find_first_not_of(kWhiteSpace, end);
  }
  return tokens;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx; counting the other bytes counts a two-byte
  // letter once.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

enum class NumberFault { None, NotDecimal, OutOfRange };

// An optional sign, then decimal digits, the whole token.
NumberFault ParseNumber(std::string_view token, std::int32_t& value) {
  const bool plus = token.starts_with('+');
  if (plus) token.remove_prefix(1);
  // from_chars takes a '-' but no '+', so the plus is removed before; without this check "+-1"
  // would then read as -1.
  if (token.empty() || token.starts_with('+') || (plus && token.starts_with('-'))) return NumberFault::NotDecimal;
  const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (ec == std::errc::result_out_of_range) return NumberFault::OutOfRange;
  // from_chars stops at the first character it cannot use: "4.5" gives 4 with ".5" left over,
  // which is refused here.
  if (ec != std::errc() || end != token.data() + token.size()) return NumberFault::NotDecimal;
  return NumberFault::None;
}

class LineReader {
 public:
  LineReader(ParseResult& result, int lineNumber) : m_result(result), m_line(lineNumber) {}

  void Read(std::string_view text) {
    if (CharacterCount(text) > kMaxLineLength) {
      Fail("line longer than " + std::to_string(kMaxLineLength) + " characters");
      return;
    }
    const std::vector<std::string_view> tokens = Tokens(text);
    if (tokens.empty() || IsHeaderKeyword(tokens[0])) return;
    if (tokens[0] == kButtonLegendKeyword) {
      // A later legend line replaces an earlier one, and the keyword alone empties the legend.
      m_result.content.buttonLegend = tokens.size() > 1 ? std::string(tokens[1]) : std::string();
      return;
    }
    const KeywordEntry* entry = FindKeyword(tokens[0]);
    if (entry == nullptr) {
      Fail("unknown keyword " + Quoted(tokens[0]));
      return;
    }
    Operation operation{.keyword = entry->keyword};
    for (std::size_t i = 0; i < entry->fields.size(); ++i) {
      // A missing token becomes an empty view, and ReadField decides by the field's kind whether
      // that is an error.
      const std::string_view token = i + 1 < tokens.size() ? tokens[i + 1] : std::string_view();
      // Leaving here drops the half-filled operation; only one with all its fields read is added.
      if (!ReadField(*entry, entry->fields[i], token, operation)) return;
    }
    m_result.content.operations.push_back(operation);
  }

 private:
  bool ReadField(const KeywordEntry& entry, const Field& field, std::string_view token, Operation& operation) {
    if (field.kind == FieldKind::MasterWord) {
      // This field cannot fail the line, even when its word is missing.
      operation.master = ParseMasterWord(token);
      return true;
    }
    if (token.empty()) return Fail(std::string(entry.text) + " has no " + std::string(field.name));
    if (field.kind == FieldKind::LockOperation) {
      const std::optional<LxLockProtRel> lockOperation = ParseLockOperationWord(token);
      if (!lockOperation) return Fail("unknown operation word " + Quoted(token));
      operation.lockOperation = *lockOperation;
      return true;
    }
    std::int32_t value = 0;
    switch (ParseNumber(token, value)) {
      case NumberFault::NotDecimal: return Fail(std::string(field.name) + " is not a decimal number: " + Quoted(token));
      case NumberFault::OutOfRange: return Fail(std::string(field.name) + " is out of range: " + Quoted(token));
      case NumberFault::None: break;
    }
    if (field.kind == FieldKind::Milliseconds && value < 0) {
      return Fail(std::string(field.name) + " is negative: " + Quoted(token));
    }
    // field.number is a pointer to a member, so the keyword's entry chooses which Operation member
    // receives the value.
    operation.*field.number = value;
    return true;
  }

  bool Fail(std::string message) {
    m_result.errors.push_back({m_line, std::move(message)});
    return false;
  }

  ParseResult& m_result;
  int m_line;
};

}  // namespace

std::string ParseError::Text() const {
  return line == 0 ? message : "line " + std::to_string(line) + ": " + message;
}

ParseResult ParseLines(std::span<const std::string> lines) {
  ParseResult result;
  int lineNumber = 0;
  for (const std::string& line : lines) LineReader(result, ++lineNumber).Read(line);
  return result;
}

}  // namespace lx::salvo
