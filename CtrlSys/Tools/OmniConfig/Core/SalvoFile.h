// The salvo file (`*.svo`): one take a line, the input and the output as unsigned decimal
// numbers and one space between them, nothing else. A reader takes the numbers two at a time
// whatever white space parts them; a file that holds no take, a number that is not an
// unsigned 32-bit decimal, or an input without its output, does not parse: the reader says
// on which line, and gives no takes at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

// The takes of `text`; false with "Invalid salvo file format at or near line: <n>" in
// `error`, `pairs` unchanged, when it does not parse.
bool ParseSalvo(std::string_view text, std::vector<TakePair>& pairs, std::string& error);
// The file text of `pairs`, "<input> <output>\n" each.
std::string FormatSalvo(const std::vector<TakePair>& pairs);

}  // namespace lx::omniconfig
