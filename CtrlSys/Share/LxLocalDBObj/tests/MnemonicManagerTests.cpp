// The mnemonic manager's file format and lookups, on texts given to its parser.
#include <gtest/gtest.h>

#include "LxLocalDBObj/LxMnemonicManager.h"

namespace {

std::string Name(const CLxMnemonicManager& m, std::int32_t table, std::int32_t id) {
  std::string name = "<none>";
  m.GetMnemonic(table, id, &name);
  return name;
}

TEST(MnemonicFile, LinesFillTheSectionsTheyFollow) {
  CLxMnemonicManager m;
  ASSERT_TRUE(m.ParseTemporaryMnemonics(
      "Device\t5\tEARLY\n"
      "[Show Names]\r\n"
      "Device\t12\tCAM 1\r\n"
      "Device\t14\t   AB   \r\n"
      "Device\t15\tLONGNAME12\r\n"
      "Device\t12\tSECOND\r\n"
      "Category\t3\tCAT\r\n"
      "Device\tx\tNOID\r\n"
      "[Studio] trailing\r\n"
      "Device\t12\tCAM1-ST\r\n"
      "[Next\r\n"
      "Device\t13\tN13\r\n"));
  struct Case {
    std::int32_t table, id;
    const char* name;
  } cases[] = {
      {0, 5, "EARLY"},         // before any header: the current table is 0
      {257, 12, "CAM 1"},      // the first name of an ID wins
      {257, 14, "AB"},         // trimmed
      {257, 15, "LONGNAME"},   // cut to eight characters
      {513, 12, "CAM1-ST"},    // the first bracketed section is alias table 1
      {514, 12, "CAM 1"},      // an alias table without the ID falls back to the show names
      {514, 13, "N13"},        // the next bracketed section is alias table 2
      {515, 5, "EARLY"},       // and on to table 0
      {513, 0, "[Studio]"},    // ID 0: the section name, from "[" to "]"
      {514, 0, "[Next"},       // a header without "]" keeps the rest of the line
      {516, 0, "[Public Alias 4]"},
      {513, -1, "<none>"},
      {257, 3, "<none>"},      // Category lines are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(Name(m, c.table, c.id), c.name) << c.table << "/" << c.id;
  EXPECT_FALSE(m.ParseTemporaryMnemonics(""));
  EXPECT_EQ(Name(m, 257, 12), "<none>") << "an empty text leaves empty tables";
}

TEST(MnemonicFile, FormatWritesNonEmptySectionsInTableOrder) {
  CLxMnemonicManager m;
  m.ParseTemporaryMnemonics("[Public Alias 1]\nDevice 2 B\n[Show Names]\nDevice 1 A\n");
  m.SetMnemonic(515, 9, " C ");
  m.SetMnemonic(600, 9, "NEVER");  // no such table: nothing is made
  EXPECT_EQ(m.FormatTemporaryMnemonics(),
            "[Show Names]\r\nDevice\t1\tA\r\n"
            "[Public Alias 1]\r\nDevice\t2\tB\r\n"
            "[Public Alias 3]\r\nDevice\t9\tC\r\n");
  EXPECT_EQ(Name(m, 600, 9), "<none>");
}

TEST(MnemonicFile, IndexedLookupsListEveryDeviceUnderTheTablesName) {
  CLxMnemonicManager m;
  m.ParseTemporaryMnemonics("Device 1 ONE\nDevice 2 TWO\nDevice 3 THREE\n[Show Names]\nDevice 2 SHOW2\n"
                            "[Alias]\nDevice 3 ALIAS3\n");
  struct Case {
    std::int32_t table, index;
    bool found;
    std::int32_t id;
    const char* name;
  } cases[] = {
      {513, 0, true, 1, "ONE"}, {513, 1, true, 2, "SHOW2"}, {513, 2, true, 3, "ALIAS3"},
      {257, 2, true, 3, "THREE"}, {513, 3, false, 0, "UNKNOWN"}, {0, 1, true, 2, "TWO"},
      {9, 0, false, 0, "UNKNOWN"}, {600, 0, false, 0, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    std::int32_t id = -7;
    std::string name;
    EXPECT_EQ(m.GetMnemonicByIndex(c.table, c.index, &id, &name), c.found) << c.table << "/" << c.index;
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(name, c.name);
  }
  std::int32_t id = -7;
  std::string name;
  EXPECT_TRUE(m.GetEntryByIndex(257, 0, &id, &name));
  EXPECT_EQ(name, "SHOW2");
  EXPECT_FALSE(m.GetEntryByIndex(257, 1, &id, &name));
  EXPECT_EQ(id, 0);
}

TEST(MnemonicFile, TrimRemovesControlBlanksOnly) {
  EXPECT_EQ(CLxMnemonicManager::TrimWhiteSpace("\a\b\v\f \t\r\nA B\n"), "A B");
  EXPECT_EQ(CLxMnemonicManager::TrimWhiteSpace(" \t "), "");
}

}  // namespace
