// Conversions between the UTF-8 text that the code works with and the encodings of files and
// wires. Invalid input never throws: bad UTF-8 and lone surrogates become U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace lx {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// 8-bit text where each byte is the character of that code (0 to 255).
std::string Latin1ToUtf8(std::string_view bytes);
// Characters above 255 (and bad UTF-8) become '?'.
std::string Utf8ToLatin1(std::string_view text);

}  // namespace lx
