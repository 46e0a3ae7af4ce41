// The token list of one run of lxroute, how script files become tokens, and the readings of a
// token that every command shares (numbers, letter case).
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace lx::cli {

// Element 0 is the program name (empty after a script file replaced the list); the commands
// and their arguments follow.
using TokenList = std::vector<std::string>;

// A script file's tokens: every line followed by a space, tabs as spaces, split at spaces with
// the empty pieces dropped. Quotes have no meaning in a file. Lines are read only up to
// `maxBytes` in all; false when the file holds more (nothing is then returned).
bool ReadScriptTokens(std::istream& in, std::size_t maxBytes, std::vector<std::string>& tokens);

// A signed decimal number as the commands read them: leading blanks and one sign allowed,
// reading stops at the first character that is not a digit, a text without leading digits
// reads as 0. A number beyond 32 bits reads as 0, never as a wrapped value.
std::int32_t ReadNumber(std::string_view text);

// The token with every ASCII letter upper-cased (keywords and options compare that way).
std::string UpperAscii(std::string_view text);

}  // namespace lx::cli
