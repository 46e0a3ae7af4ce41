/*
 * Checks the `.reg` text parser and formatter purely in memory, without opening a hive file.
 * ParseRegText turns text into a Document, a tree of keys plus a list of problems, and
 * FormatRegText turns it back into text. The tests cover the accepted value forms, the canonical
 * output, other encodings, deletions and merging, and how unreadable lines are reported and kept.
 * Several of them format a document and parse the result again, because a rewrite must neither
 * lose content nor raise new problems.
 */
#include <gtest/gtest.h>

#include "Platform/Registry/RegFile.h"
#include "Platform/Registry/Registry.h"

using namespace lx::reg;

namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE";

// Adds no NUL, so it serves for raw data; a view with an explicit length may hold NULs itself, as
// in "a\0b\0\0" with length 5.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
// A stored string: the text and its terminating NUL.
std::vector<std::uint8_t> Sz(std::string s) { return Bytes(std::string_view(s.c_str(), s.size() + 1)); }

// Takes the key path relative to the root, without the hive name. Null means the key or value was
// not found, so tests assert on the result before using it.
const Value* ValueAt(const Document& doc, std::string_view key, std::string_view name) {
  Key* k = doc.root.FindSubKey(key);
  return k ? const_cast<Key*>(k)->FindValue(name) : nullptr;
}

}  // namespace

// Parsed strings are expected as UTF-8 with their NUL, even where the file spells them as UTF-16LE
// bytes. In the hex(1) case e9,00 is U+00E9 and the surrogate pair 3c,d8,b5,df is U+1F3B5,
// together C3 A9 F0 9F 8E B5. The number in hex(...) is itself hexadecimal, so hex(b) is type 11,
// REG_QWORD, and an unknown type such as 0x12345 keeps its bytes unchanged.
TEST(RegFile, ReadsEveryValueForm) {
  struct Case {
    const char* line;
    DWORD type;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {
      {R"("v"="plain text")", REG_SZ, Sz("plain text")},
      {R"("v"="C:\\quorvex \"ardo\"")", REG_SZ, Sz("C:\\quorvex \"ardo\"")},
      {R"("v"="C:\bin")", REG_SZ, Sz("C:\\bin")},  // lone backslash kept
      {R"("v"=dword:0000000a)", REG_DWORD, {0x0A, 0, 0, 0}},
      {R"("v"=DWORD:FFFFFFFF)", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
      {R"("v"=dword:1)", REG_DWORD, {1, 0, 0, 0}},
      {R"("v"=hex:de,ad,be,ef)", REG_BINARY, {0xDE, 0xAD, 0xBE, 0xEF}},
      {R"("v"=hex:)", REG_BINARY, {}},
      {R"("v"=hex(b):08,07,06,05,04,03,02,01)", REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}},
      {R"("v"=hex(2):25,00,58,00,25,00,00,00)", REG_EXPAND_SZ, Sz("%X%")},
      {R"("v"=hex(7):61,00,00,00,62,00,00,00,00,00)", REG_MULTI_SZ, Bytes(std::string_view("a\0b\0\0", 5))},
      {R"("v"=hex(1):e9,00,3c,d8,b5,df,00,00)", REG_SZ, Sz("\xC3\xA9\xF0\x9F\x8E\xB5")},
      {R"("v"=hex(0):)", REG_NONE, {}},
      {R"("v"=hex(12345):01)", 0x12345, {1}},
  };
  for (const auto& c : cases) {
    // Each line gets the same header and section, so a reported problem can only come from the
    // value form under test.
    auto doc = ParseRegText(std::string("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n") + c.line + "\n", kRoot);
    EXPECT_TRUE(doc.problems.empty()) << c.line;
    const Value* v = ValueAt(doc, "K", "v");
    ASSERT_NE(v, nullptr) << c.line;
    EXPECT_EQ(v->type, c.type) << c.line;
    EXPECT_EQ(v->data, c.data) << c.line;
  }
}

// Covers values that have a short form and values that must fall back to hex(<type>) because the
// short form could not reproduce them exactly.
TEST(RegFile, WritesCanonicallyAndReadsBackTheSame) {
  Document doc;
  Key& k = doc.root.SubKey("SOFTWARE").SubKey("Quorvex");
  // The empty name is the key's default value, written as @.
  k.SetValue({"", REG_SZ, Sz("default")});
  k.SetValue({"Name \"q\"", REG_SZ, Sz("C:\\x")});
  // A line break cannot stand inside a quoted value, so the text is written as UTF-16LE bytes:
  // 61,00 0a,00 62,00 and the NUL 00,00.
  k.SetValue({"Lines", REG_SZ, Sz("a\nb")});       // not one line: hex(1)
  k.SetValue({"NoNul", REG_SZ, Bytes("abc")});                                // kept without NUL
  k.SetValue({"Short", REG_DWORD, {1, 2}});                                   // not 4 bytes: hex(4)
  // At three characters a byte, 100 bytes need about 300 characters, far beyond the 80 allowed on
  // a line below.
  k.SetValue({"Big", REG_BINARY, std::vector<std::uint8_t>(100, 0xAB)});     // wraps
  k.SetValue({"Count", REG_DWORD, {0x0A, 0, 0, 0}});
  // A key without values still needs its own section, or it would vanish when the text is read
  // back.
  k.SubKey("Empty");
  std::string text = FormatRegText(doc, kRoot);
  // rfind with position 0 matches only at the very start of the text.
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex]\n@=\"default\"\n\"Name \\\"q\\\"\"=\"C:\\\\x\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"Count\"=dword:0000000a\n"), std::string::npos);
  EXPECT_NE(text.find("\"Short\"=hex(4):01,02\n"), std::string::npos);
  EXPECT_NE(text.find("\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"), std::string::npos);
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\Empty]\n"), std::string::npos);
  // Measures every line without its line break.
  for (std::size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    EXPECT_LE(nl - start, 80u) << "line too long";
  }

  auto back = ParseRegText(text, kRoot);
  EXPECT_TRUE(back.problems.empty());
  EXPECT_EQ(FormatRegText(back, kRoot), text);
  // Looked up in a different case from the one written, since key names ignore case.
  const Key* q = back.root.FindSubKey("software")->FindSubKey("QUORVEX");
  ASSERT_NE(q, nullptr);
  // Comparing the full values shows that NoNul came back without a NUL and Short with just its two
  // bytes.
  EXPECT_EQ(q->values, k.values);
}

// The same content must read alike as plain UTF-8, as UTF-16LE and as UTF-8 with a byte order
// mark, all with CRLF line ends.
TEST(RegFile, ReadsWindowsExportsInUtf16AndCrLf) {
  std::string utf8 = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"n\"=\"\xC3\xA9\"\r\n";
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // The only character beyond ASCII is C3 A9, U+00E9, which becomes E9 00; the extra ++i skips
    // its second byte. All other characters just gain a zero high byte.
    if (utf8[i] == '\xC3') {
      // The length is explicit because the literal holds a NUL, at which a plain C string would
      // end.
      utf16 += std::string("\xE9\x00", 2);
      ++i;
    } else {
      utf16 += utf8[i];
      utf16 += '\0';
    }
  }
  for (const std::string& text : {utf8, utf16, "\xEF\xBB\xBF" + utf8}) {
    auto doc = ParseRegText(text, kRoot);
    EXPECT_TRUE(doc.problems.empty());
    const Value* v = ValueAt(doc, "a", "N");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->data, Sz("\xC3\xA9"));
  }
}

// Later lines act on what earlier ones built: "a" goes from 1 to 3 through "A", "b" is removed by
// its "-", and one value is left. The section starting with "-" removes Gone together with its
// sub-key Sub.
TEST(RegFile, AppliesDeletionsAndMergesSectionsIgnoringCase) {
  auto doc = ParseRegText(
      "Windows Registry Editor Version 5.00\n"
      "[HKEY_LOCAL_MACHINE\\Keep]\n\"a\"=dword:1\n\"b\"=dword:2\n"
      "[hkey_local_machine\\KEEP]\n\"A\"=dword:3\n\"b\"=-\n"
      "[HKEY_LOCAL_MACHINE\\Gone\\Sub]\n\"x\"=\"y\"\n"
      "[-HKEY_LOCAL_MACHINE\\gone]\n",
      kRoot);
  EXPECT_TRUE(doc.problems.empty());
  ASSERT_NE(doc.root.FindSubKey("keep"), nullptr);
  // The first spelling of a key name stays when a later section writes it differently.
  EXPECT_EQ(doc.root.FindSubKey("keep")->name, "Keep");
  ASSERT_EQ(doc.root.FindSubKey("keep")->values.size(), 1u);
  EXPECT_EQ(ValueAt(doc, "Keep", "a")->data, (std::vector<std::uint8_t>{3, 0, 0, 0}));
  EXPECT_EQ(doc.root.FindSubKey("Gone"), nullptr);
}

TEST(RegFile, ReportsMalformedLinesAndKeepsThemAsComments) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Two cases fail in UTF-16 rather than in the hex syntax: 41 is half of a 16-bit unit, and 00,d8
  // is a high surrogate with no low one after it.
  const Case cases[] = {
      {"\"x\"=dword:123456789", "dword: needs 1 to 8 hexadecimal digits"},
      {"\"x\"=dword:zz", "dword: needs 1 to 8 hexadecimal digits"},
      {"\"x\"=hex:1,2g", "malformed hexadecimal byte list"},
      {"\"x\"=hex:01,", "malformed hexadecimal byte list"},
      {"\"x\"=hex(2):41", "text is not UTF-16LE"},
      {"\"x\"=hex(1):00,d8,00,00", "text is not UTF-16LE"},
      {"\"x\"=hex(q):01", "hex(<type>): expected"},
      {"\"x\"=\"open", "malformed quoted text"},
      {"\"x\"=\"a\" tail", "malformed quoted text"},
      {"\"x\"=\"\xFF\"", "text is not UTF-8"},
      {"\"x\" dword:1", "'=' expected after the value name"},
      {"\"x=dword:1", "unterminated value name"},
      {"\"x\"=str:1", "unknown value format"},
      {"garbage", "not a key section, value or comment"},
  };
  for (const auto& c : cases) {
    std::string text = std::string("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"good\"=dword:1\n") +
                       c.line + "\n\"after\"=dword:2\n";
    auto doc = ParseRegText(text, kRoot);
    ASSERT_EQ(doc.problems.size(), 1u) << c.line;
    EXPECT_EQ(doc.problems[0].line, 4) << c.line;
    EXPECT_EQ(doc.problems[0].message, c.message) << c.line;
    EXPECT_EQ(doc.problems[0].text, c.line);
    // The readable values around the line survive, and the line itself is kept.
    EXPECT_NE(ValueAt(doc, "K", "good"), nullptr) << c.line;
    EXPECT_NE(ValueAt(doc, "K", "after"), nullptr) << c.line;
    std::string written = FormatRegText(doc, kRoot);
    EXPECT_NE(written.find(std::string("; ") + c.line + "\n"), std::string::npos) << written;
    // Once written as a comment the line is no longer a problem, so it is reported for the
    // original text but not after a rewrite.
    EXPECT_TRUE(ParseRegText(written, kRoot).problems.empty()) << c.line;
  }
}

// The headers name another hive, hold an empty path part, lack the closing bracket, or try to
// delete the root itself. A value below such a header must not land in K, the last section that
// was readable.
TEST(RegFile, ValuesUnderAnUnreadableSectionAreNotFiledElsewhere) {
  const char* headers[] = {"[HKEY_CURRENT_USER\\K2]", "[HKEY_LOCAL_MACHINE\\a\\\\b]", "[HKEY_LOCAL_MACHINE\\K2",
                           "[-HKEY_LOCAL_MACHINE]"};
  for (const char* header : headers) {
    auto doc = ParseRegText(std::string("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n") +
                                header + "\n\"b\"=dword:2\n",
                            kRoot);
    // One problem for the header and one for the value below it.
    EXPECT_EQ(doc.problems.size(), 2u) << header;
    EXPECT_EQ(doc.root.FindSubKey("K")->values.size(), 1u) << header;
    EXPECT_EQ(doc.root.FindSubKey("K2"), nullptr) << header;
    std::string written = FormatRegText(doc, kRoot);
    EXPECT_NE(written.find(std::string("; ") + header), std::string::npos) << written;
    EXPECT_NE(written.find("; \"b\"=dword:2"), std::string::npos) << written;
  }
}

TEST(RegFile, MissingHeaderIsReportedButTheContentIsRead) {
  auto doc = ParseRegText("[HKEY_LOCAL_MACHINE\\K]\n\"a\"=dword:1\n", kRoot);
  ASSERT_EQ(doc.problems.size(), 1u);
  EXPECT_EQ(doc.problems[0].line, 1);
  EXPECT_NE(ValueAt(doc, "K", "a"), nullptr);
}

TEST(RegFile, SplitsKeyPaths) {
  // The empty path is valid and has no parts, unlike a malformed path, which gives no list at all.
  EXPECT_EQ(SplitKeyPath(""), std::vector<std::string>{});
  EXPECT_EQ(SplitKeyPath("A\\b c\\D"), (std::vector<std::string>{"A", "b c", "D"}));
  // Empty parts at the start, end or middle, a line break, and a UTF-8 sequence cut off after its
  // first byte.
  for (const char* bad : {"\\A", "A\\", "A\\\\B", "A\nB", "\xC3"}) EXPECT_FALSE(SplitKeyPath(bad).has_value()) << bad;
}

// The trailing backslash announces another line, but an empty one follows. The result must be a
// fixed point: the written text reads without problems and formats to itself again.
TEST(RegFile, AnUnfinishedContinuationIsKeptAndReadsBackStably) {
  auto doc = ParseRegText("Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\K]\n\"b\"=hex:01,\\\n\n", kRoot);
  ASSERT_EQ(doc.problems.size(), 1u);
  std::string written = FormatRegText(doc, kRoot);
  auto again = ParseRegText(written, kRoot);
  EXPECT_TRUE(again.problems.empty());
  EXPECT_EQ(FormatRegText(again, kRoot), written);
}
