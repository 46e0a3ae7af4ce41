/*
 * Checks the conversions against byte sequences of one to four bytes written out by hand, and
 * against malformed input.
 */
#include "Platform/Text/TextCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, Utf16RoundTripsAndReplacesBadInput) {
  const std::string text = "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // A, e-acute, euro, emoji
  const std::u16string wide = lx::Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'A', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(lx::Utf16ToUtf8(wide), text);
  EXPECT_EQ(lx::Utf8ToUtf16("\xC3"), u"\xFFFD");          // truncated sequence
  // The three bytes decode to D800, which is refused, and each continuation byte then fails as a
  // lead byte, hence three replacements.
  EXPECT_EQ(lx::Utf8ToUtf16("\xED\xA0\x80"), u"\xFFFD\xFFFD\xFFFD");  // encoded surrogate
  EXPECT_EQ(lx::Utf16ToUtf8(std::u16string(1, 0xD800)), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(TextCodec, AUtf8PrefixEndsBetweenCharacters) {
  const std::string text = "ab\xC3\xA9\xE2\x82\xAC";  // "ab", e acute (2 bytes), euro sign (3 bytes)
  // The e acute takes bytes 2 and 3 and the euro sign bytes 4 to 6, so limits 5 and 6 both fall
  // back to 4, and limit 3 falls back to 2.
  const struct {
    std::size_t maxBytes;
    std::string_view expected;
  } cases[] = {{10, text}, {7, text}, {6, "ab\xC3\xA9"}, {5, "ab\xC3\xA9"}, {4, "ab\xC3\xA9"}, {3, "ab"}, {0, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(lx::Utf8Prefix(text, c.maxBytes), c.expected) << c.maxBytes;
    EXPECT_TRUE(lx::IsValidUtf8(lx::Utf8Prefix(text, c.maxBytes))) << c.maxBytes;
  }
}

TEST(TextCodec, Latin1KeepsEveryByteAndMarksWhatDoesNotFit) {
  std::string bytes;
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  EXPECT_EQ(lx::Utf8ToLatin1(lx::Latin1ToUtf8(bytes)), bytes);
  EXPECT_EQ(lx::Utf8ToLatin1("a\xE2\x82\xAC" "b"), "a?b");
}

}  // namespace
