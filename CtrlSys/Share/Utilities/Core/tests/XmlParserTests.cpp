/*
 * Checks what CXmlParser accepts, delivers and counts, using a recorder that turns each delivered
 * node into one string. Tables of texts run with blanks removed and then with blanks kept; the
 * other tests cover double registration and nesting beyond the limit. The result of Parse speaks
 * for the first element alone, so a text can be accepted and still have elements counted as not
 * well formed.
 */
#include "Utilities/Core/XmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each delivery as "name=text/children".
struct Recorder : CXmlNodeCallback {
  void OnXmlNode(const CXmlParseNode& node) override {
    seen.push_back(node.GetName() + "=" + node.GetText() + "/" + std::to_string(node.GetChildren().size()));
  }
  std::vector<std::string> seen;
};

struct Case {
  const char* text;
  bool ok;
  int notWellFormed;
  std::vector<std::string> seen;
};

TEST(XmlParser, DeliversRegisteredElementsInTreeOrder) {
  // An element ends at the first end tag of its name. With a inside a, the outer one therefore
  // closes at the inner end tag: the inner start tag is left without an end, the last end tag is
  // left over, and the count is 2. A text with no markup has no first element to fail and is
  // accepted.
  const Case cases[] = {
      {"<a><b>1</b><c>x y</c></a>", true, 0, {"a=/2", "b=1/0", "c=xy/0"}},
      {"<z>1</z><a>2</a>", true, 0, {"a=2/0", "z=1/0"}},
      {"<b>first</b><b>second</b>", true, 0, {"b=first/0", "b=second/0"}},
      {"<a><a>x</a></a>", true, 2, {"a=/0"}},
      {"</a><b>1</b>", false, 1, {}},
      {"<a>1", false, 1, {}},
      {"<b>1</b><a>never closed", true, 1, {"b=1/0"}},
      {"<a/><b>2</b>", true, 0, {"b=2/0"}},
      {"<?xml version=\"1.0\"?>\n<m>5</m>", true, 0, {"?xmlversion=\"1.0\"?=/1", "m=5/0"}},
      {"no markup at all", true, 0, {}},
      {"a>b<c>1</c>", true, 0, {"c=1/0"}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    CXmlParser parser;
    // The last name is the declaration as it reads once its blank is removed. It needs no end tag,
    // and the element after it becomes its child, hence the "/1".
    for (const char* name : {"a", "b", "c", "m", "z", "?xmlversion=\"1.0\"?"}) parser.RegisterCallback(&recorder, name);
    testing::internal::CaptureStdout();
    EXPECT_EQ(parser.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "a peer's text never reaches the console: " << c.text;
    EXPECT_EQ(parser.NotWellFormedCount(), c.notWellFormed) << c.text;
    EXPECT_EQ(recorder.seen, c.seen) << c.text;
  }
}

TEST(XmlParser, KeptBlanksStayInTextsAndLeaveTheStructureAlone) {
  // Everything between the angle brackets is the name, attributes included, so in the last case
  // the end tag of plain a does not close the element and Parse fails.
  const Case cases[] = {
      {"<a>\n  <b> 1 </b>\t<c>x  y</c>\n</a>", true, 0, {"a=/2", "b= 1 /0", "c=x  y/0"}},
      {"<?xml VERSION=\"1.0\"?> <m>/bin/echo \"two words\"</m>", true, 0,
       {"?xml VERSION=\"1.0\"?=/1", "m=/bin/echo \"two words\"/0"}},
      {"<a x=\"1\">t</a>", false, 1, {}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    CXmlParser parser(CXmlParser::Blanks::kKept);
    for (const char* name : {"?xml VERSION=\"1.0\"?", "a", "b", "c", "m"}) parser.RegisterCallback(&recorder, name);
    EXPECT_EQ(parser.Parse(c.text), c.ok) << c.text;
    EXPECT_EQ(parser.NotWellFormedCount(), c.notWellFormed) << c.text;
    EXPECT_EQ(recorder.seen, c.seen) << c.text;
  }
}

TEST(XmlParser, FirstRegistrationOfANameStaysInCharge) {
  Recorder first, second;
  CXmlParser parser;
  parser.RegisterCallback(&first, "a");
  parser.RegisterCallback(&second, "a");
  ASSERT_TRUE(parser.Parse("<a>1</a>"));
  EXPECT_EQ(first.seen.size(), 1u);
  EXPECT_TRUE(second.seen.empty());
}

TEST(XmlParser, DeepNestingIsCutAtTheLimitNotOverflowed) {
  constexpr int kLevels = 20000;
  std::string deep;
  // Each level needs a name of its own: with equal names the first end tag would already close the
  // outermost element.
  for (int i = 0; i < kLevels; ++i) deep += "<e" + std::to_string(i) + ">";
  deep += "x";
  for (int i = kLevels - 1; i >= 0; --i) deep += "</e" + std::to_string(i) + ">";
  CXmlParser parser;
  EXPECT_TRUE(parser.Parse(deep));
  // Only the element just past the limit is counted; its content is not parsed, so the thousands
  // of levels below it add nothing.
  EXPECT_EQ(parser.NotWellFormedCount(), 1);
  int depth = 0;
  // Each node in the chain has a single child, so following the first child reaches the deepest
  // one. The root holds the text's elements and is not itself counted as a level.
  for (const CXmlParseNode* node = &parser.GetRoot(); !node->GetChildren().empty();
       node = node->GetChildren().begin()->second.get()) {
    ++depth;
  }
  EXPECT_EQ(depth, CXmlParser::kMaxDepth);
}

}  // namespace
