// Conversions between the UTF-8 text that the code works with and the encodings of files and
// wires. The lenient forms never fail: bad UTF-8 and lone surrogates become U+FFFD. The strict
// forms report malformed input instead, for stores that must keep text exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lx {

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
// nullopt when `text` holds a lone surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

// 8-bit text where each byte is the character of that code (0 to 255).
std::string Latin1ToUtf8(std::string_view bytes);
// Characters above 255 (and bad UTF-8) become '?'.
std::string Utf8ToLatin1(std::string_view text);

// The code point at text[pos], advancing pos past it; nullopt (pos unchanged) when the bytes
// there are not well-formed UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);
bool IsValidUtf8(std::string_view text);
// The longest prefix of `text` of at most `maxBytes` bytes that ends between characters, so that
// cutting well-formed UTF-8 leaves well-formed UTF-8.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace lx
