/*
 * Checks that GUID text parses with or without braces, prints in one form, and is refused when
 * malformed.
 */
#include <gtest/gtest.h>

#include "Platform/Com/Guid.h"

TEST(Guid, ParsesBothFormsAndFormatsUpperCaseWithBraces) {
  // Being constexpr, this runs the parser at compile time.
  constexpr GUID g = lx::Guid("{6b29fc40-ca47-1067-b31d-00dd010662da}");
  static_assert(g.Data1 == 0x6B29FC40 && g.Data2 == 0xCA47 && g.Data3 == 0x1067);
  EXPECT_EQ(GuidToString(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
  EXPECT_EQ(ParseGuid("6B29FC40-CA47-1067-B31D-00DD010662DA"), g);
}

TEST(Guid, RefusesMalformedText) {
  // The last text closes a brace it never opened: braces must come in pairs.
  for (const char* text : {"", "{}", "{6B29FC40-CA47-1067-B31D-00DD010662D}", "{6B29FC40-CA47-1067-B31D-00DD010662DAX}",
                           "{6B29FC40+CA47-1067-B31D-00DD010662DA}", "{6B29FC4G-CA47-1067-B31D-00DD010662DA}",
                           "6B29FC40-CA47-1067-B31D-00DD010662DA}"}) {
    EXPECT_FALSE(ParseGuid(text).has_value()) << text;
  }
}
