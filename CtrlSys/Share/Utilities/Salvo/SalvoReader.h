// Reading a salvo file's lines into its operations and button legend. A salvo file is outside
// input: every line the reader cannot take as it stands (an unknown keyword, a missing or bad
// field, an unknown operation word, an over-long line) is an error with its line number, and
// the caller runs nothing of a salvo with errors.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/Salvo/SalvoOperation.h"

namespace lx::salvo {

// Longer lines are errors; no line a recorder writes comes near it.
inline constexpr std::size_t kMaxLineLength = 1024;

struct ParseError {
  int line = 0;  // from 1; 0 for a fault of the whole file
  std::string message;

  // "line 4: unknown keyword "take"", or the message alone for line 0.
  std::string Text() const;
  bool operator==(const ParseError&) const = default;
};

struct ParseResult {
  Content content;  // the lines without errors
  std::vector<ParseError> errors;
};

// Lines are UTF-8 without their line ends; the first is line 1. Blank lines and the header
// keywords are skipped; tokens are separated by runs of tabs and spaces; tokens after the last
// field of a keyword are ignored.
ParseResult ParseLines(std::span<const std::string> lines);

}  // namespace lx::salvo
