// What the tool's text files and number fields share: the comment header at the top of every
// text file it writes, and the reading of a number the operator typed.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "OmniConfig/Core/ProgramTexts.h"

namespace lx::omniconfig {

inline constexpr const char* kVersionTag = "$Version:";

// The local date and time as month/day/year hh:mm:ss:mmm (1/28/2013 19:26:34:007); the
// stream's fill character is left at '0'.
void WriteTimestamp(std::ostream& out);

// Twelve lines, each ended by '\n': a rule of 63 '-' after '#', the product and company names,
// the caller's description, "This file was automatically created.", the time stamp, a rule,
// and "$Version:" with the file version. The caller's content follows.
void WriteFileHeader(std::ostream& out, const ProgramTexts& texts, const std::string& description);

// The unsigned number a text begins with: blanks skipped, an optional sign (a minus negates
// modulo 2^32), decimal digits up to the first other character. 0 when no digit comes first
// or the number does not fit 32 bits.
std::uint32_t TextToUInt(std::string_view text);
// How many decimal digits `value` has; 0 has none.
int DecimalDigits(std::uint32_t value);

}  // namespace lx::omniconfig
