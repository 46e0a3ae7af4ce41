// Writing salvo files as the recorders spell them: the header lines, then one line per
// operation (the keyword, then a tab before each field), and the button legend when there is
// one. Every line written reads back into the same values.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Utilities/Salvo/SalvoOperation.h"

namespace lx::salvo {

// The operation's line with its "\n"; nullopt when it holds a value no line can carry (a
// lock/protect operation outside 0 to 3, a master flag outside 0 to 2, negative milliseconds).
std::optional<std::string> FormatLine(const Operation& operation);

// The whole file's lines, each with its "\n"; nullopt when an operation cannot be written or
// the legend is not one token (white space in it, which would not read back).
std::optional<std::vector<std::string>> FileLines(const Content& content);

// Writes the file (CR LF on disk), replacing one that exists; false with the reason in *error.
bool SaveSalvoFile(const std::string& path, const Content& content, std::string* error);

}  // namespace lx::salvo
