// The agent protocol's value readers and the document writer.
#include <gtest/gtest.h>

#include <climits>

#include "Server/LxAgent/LxapDocument.h"

namespace {

using namespace lx::agent::lxap;

TEST(LxapValues, IntegersAreTheLeadingDecimalNumberOfTheText) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"12", 12}, {"12x", 12}, {"x", 0}, {"", 0}, {"  -5", -5}, {"+7", 7}, {"-", 0},
      {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {"4294967295", INT_MAX},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ReadInteger(text), value) << text;
}

TEST(LxapDocument, RepliesHaveTheShapeOfTheProtocol) {
  EXPECT_EQ(Document("LXAP_ACK").Text(), "<?xml VERSION=\"1.0\"?><LXAP><LXAP_ACK></LXAP_ACK></LXAP>");
  EXPECT_EQ(Document("LXAP_IMAGEDATA").Add("HOST_NAME", "10.0.0.1").Add("PID", "42").Add("NAME", "LXDB").Text(),
            "<?xml VERSION=\"1.0\"?><LXAP><LXAP_IMAGEDATA><HOST_NAME>10.0.0.1</HOST_NAME><PID>42</PID>"
            "<NAME>LXDB</NAME></LXAP_IMAGEDATA></LXAP>");
  Document big("LXAP_REGREADRSP");
  const std::vector<std::pair<std::string, std::string>> value{{"NAME", "v"}, {"VALUE", std::string(1000, 'x')}};
  int added = 0;
  while (big.FitsWith("REG_VALUE", value)) {
    big.AddGroup("REG_VALUE", value);
    ++added;
  }
  EXPECT_GT(added, 30);
  EXPECT_LE(big.Text().size(), kMaxReply);
}

TEST(LxapDocument, ChildrenAreReadByNameInDocumentOrder) {
  std::vector<std::string> pids;
  std::string second;
  DecodeDatagram("<LXAP_TERMPROC><PID>3</PID><X>1</X><PID>1</PID><PID/><PID>2</PID></LXAP_TERMPROC>",
                 {"LXAP_TERMPROC"}, [&](const CXmlParseNode& element) {
                   pids = ChildTexts(element, "PID");
                   second = ChildText(element, "PID", 2);
                 });
  EXPECT_EQ(pids, (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(second, "1");
}

}  // namespace
