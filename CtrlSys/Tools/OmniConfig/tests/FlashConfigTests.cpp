// Flash rows by card type and the flash configuration file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "OmniConfig/Core/FlashConfig.h"

namespace {

using namespace lx::omniconfig;

std::vector<std::uint8_t> Utf16(const std::u16string& text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t u : text) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)});
  return bytes;
}

TEST(FlashRows, LayoutByControlCardType) {
  const auto two = FlashRowsFor(353);
  EXPECT_EQ(two[0].label, "APP");
  EXPECT_EQ(two[2].code, 17u);
  EXPECT_FALSE(two[3].shown);
  const auto full = FlashRowsFor(529);
  EXPECT_EQ(full[5].label, "APP5");
  EXPECT_EQ(full[8].label, "PLD2");
  EXPECT_EQ(full[8].code, 18u);
  EXPECT_TRUE(full[8].shown);
  EXPECT_FALSE(full[9].shown);
  EXPECT_FALSE(full[10].shown);
}

TEST(FlashConfigFile, LineEndsAndShortFiles) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", Utf16(u"/a.mx\r\n/b.exo\r\n"), {"/a.mx", "/b.exo", ""}},
      {"LF alone", Utf16(u"/a.mx\n/b.exo\n"), {"/a.mx", "/b.exo", ""}},
      {"a zero unit ends a line", Utf16(std::u16string(u"x\r") + u'\0' + u"y"), {"x", "y", ""}},
      {"CR inside a line stays", Utf16(u"a\rb\r\r\n"), {"a\rb\r", "", ""}},
      {"not Latin", Utf16(u"/images/\u00e9t\u00e9.mx\n"), {"/images/\xc3\xa9t\xc3\xa9.mx", "", ""}},
      {"an odd last byte", {'a', 0, 'b'}, {"a", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeFlashConfig(c.bytes, 3), c.lines) << c.what;
}

TEST(FlashConfigFile, SavedFileIsUtf16LeWithoutMarkAndReadsBack) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("omniconfig-" + std::to_string(::getpid()) + ".flashcfg");
  std::vector<std::string> names(kFlashRows);
  names[0] = "/fw/app0.mx";
  names[6] = "/fw/pld0.exo";
  ASSERT_TRUE(SaveFlashConfig(path.string(), names));
  EXPECT_EQ(std::filesystem::file_size(path), 2 * (11 + 12 + 2 * kFlashRows));
  std::vector<std::string> read;
  ASSERT_TRUE(ReadFlashConfig(path.string(), kLastConfigRow + 1, read));
  EXPECT_EQ(read, std::vector<std::string>(names.begin(), names.begin() + kLastConfigRow + 1));
  std::filesystem::remove(path);
  EXPECT_FALSE(ReadFlashConfig(path.string(), 3, read));
  EXPECT_EQ(read, std::vector<std::string>(3));
}

}  // namespace
