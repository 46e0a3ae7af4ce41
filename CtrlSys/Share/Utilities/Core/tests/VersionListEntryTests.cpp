/*
 * Checks the one-line text, the kind codes and the ordering of a version list entry. Entries are
 * built from explicit values or from a device code; the code is then read back to show where it
 * changes on the way.
 */
#include "Utilities/Core/VersionListEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionListEntry, PrintsItselfAsOneLine) {
  std::string text;
  // After the kind come its number 1 and the version 3.2.0.5. The revision "B" follows the name,
  // and the description is printed only when ToText's second argument is true.
  CVersionListEntry app(CVersionListEntry::kApp, 1, 3, 2, 0, 5, 1, "MAIN", "B", "main code");
  app.ToText(text, false);
  EXPECT_EQ(text, "*    APP1::3.2.0.5, MAIN, Rev:B");
  app.ToText(text, true);
  EXPECT_EQ(text, "*    APP1::3.2.0.5, MAIN, Rev:B, Desc:main code");
  CVersionListEntry boot(CVersionListEntry::kBoot, 0, 1, 0, 0, 0, 0, "LOADER", "", "");
  // An empty revision or description drops its label too, even with descriptions asked for.
  boot.ToText(text, true);
  EXPECT_EQ(text, "     BOOT0::1.0.0.0, LOADER");
  CVersionListEntry odd(12, 12, 0, 0, 0, 0, 0, "X", "", "");
  odd.GetKindName(text);
  EXPECT_EQ(text, "unknown12");
  // A name found under the entry's kind and number replaces the built-in one.
  const CVersionListEntry::KindNames names{{{CVersionListEntry::kApp, 1}, "Control card"}};
  CVersionListEntry named(CVersionListEntry::kApp, 1, 0, 0, 0, 0, 0, "X", "", "", &names);
  named.GetKindName(text);
  EXPECT_EQ(text, "Control card");
}

TEST(VersionListEntry, KindFromDeviceCode) {
  const struct {
    std::uint32_t code;
    bool application;
    // Code 0x13 gives number 3 in both of its rows, but only the kPld entry returns 0x13; the
    // kCpld entry returns plain 3. The application flag chooses the kind within each pair.
    std::uint32_t kind, number, codeBack;
  } cases[] = {{0x13, true, CVersionListEntry::kPld, 3, 0x13},
               {0x13, false, CVersionListEntry::kCpld, 3, 3},
               {0x02, true, CVersionListEntry::kApp, 2, 2},
               {0x02, false, CVersionListEntry::kBoot, 2, 2}};
  for (const auto& c : cases) {
    CVersionListEntry entry;
    entry.SetKindFromCode(c.code, c.application);
    EXPECT_EQ(entry.GetKind(), c.kind) << c.code;
    EXPECT_EQ(entry.GetNumber(), c.number) << c.code;
    EXPECT_EQ(entry.GetCode(), c.codeBack) << c.code;
    EXPECT_EQ(entry.IsNotBoot(), c.kind != CVersionListEntry::kBoot);
  }
}

TEST(VersionListEntry, ComparesMostSignificantFirstAsUnsigned) {
  const CVersionListEntry entry(CVersionListEntry::kApp, 0, 2, 0, 0, 0, 0, "A", "", "");
  EXPECT_EQ(entry.Compare(1, 9, 9, 9), 1);
  EXPECT_EQ(entry.Compare(2, 0, 0, 0), 0);
  EXPECT_EQ(entry.Compare(2, 0, 0, 1), -1);
  // Read as signed, 0xFFFFFFFF would be -1 and the entry with 2 would wrongly come out newer.
  EXPECT_EQ(entry.Compare(0xFFFFFFFF, 0, 0, 0), -1);
  EXPECT_TRUE(entry.IsNewerThan(1, 9, 9, 9));
  EXPECT_FALSE(entry.IsNewerThan(2, 0, 0, 0));
  EXPECT_FALSE(entry.HasBuild());
}

}  // namespace
