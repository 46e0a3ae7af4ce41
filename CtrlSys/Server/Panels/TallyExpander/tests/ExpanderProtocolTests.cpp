// The expander's frames as they go on the wire, and replies cut out of the received stream
// however the bytes arrive.
#include <gtest/gtest.h>

#include "DeviceAddress.h"
#include "ExpanderLink.h"
#include "ExpanderProtocol.h"

namespace lx::panel::tallyexp {
namespace {

std::string Reply(const std::string& name, const std::string& data) { return BuildFrame(name, data); }

TEST(ExpanderProtocol, FramesHaveTheDevicesLayout) {
  const std::string poll = BuildFrame("RGS");
  // The lengths are given because a plain C string would end at the first zero byte. The literals
  // are split because a hex escape takes in the hex digits after it.
  EXPECT_EQ(poll, std::string("\x01\x00\x00,RGS,VFS,1.0\x02\x03" "00\x04", 20));
  EXPECT_EQ(BuildFrame("SGTX", "1"), std::string("\x01\x00\x00,SGTX,VFS,1.0\x02" "1\x03" "00\x04", 22));
  std::vector<bool> outputs(64, false);
  // Only the first and last of the 64 are on, which pins the order: output 0 is the leftmost
  // character.
  outputs[0] = outputs[63] = true;
  EXPECT_EQ(OutputStatesFrame(outputs), BuildFrame("SRS", "1" + std::string(62, '0') + "1"));
  EXPECT_EQ(OutputStatesFrame({true}), BuildFrame("SRS", "1" + std::string(63, '0'))) << "missing bits are off";
}

TEST(ExpanderProtocol, RepliesGiveNameAndData) {
  struct Case {
    std::string frame;
    std::optional<std::pair<std::string, std::string>> reply;
  };
  // A name is enough for a reply: a frame without the version part parses, and one without a data
  // part gives empty data. With nothing between 0x01 and 0x02 there is no reply.
  const Case cases[] = {
      {Reply("RGS", "10"), std::make_pair("RGS", "10")},
      {std::string("\x01\x00\x00,GRS\x02" "01\x03" "00\x04", 13), std::make_pair("GRS", "01")},
      {std::string("\x01,SR,VFS", 9), std::make_pair("SR", "")},
      {std::string("\x01\x02" "1\x04", 4), std::nullopt},  // no name
      {"RGS,VFS", std::nullopt},                            // does not start with 0x01
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto reply = ParseReply(c.frame);
    ASSERT_EQ(reply.has_value(), c.reply.has_value()) << ::testing::PrintToString(c.frame);
    if (reply) EXPECT_EQ(std::make_pair(reply->name, reply->data), *c.reply);
  }
}

TEST(ExpanderProtocol, TheReaderCutsRepliesOutOfTheStream) {
  const std::string first = Reply("RGS", "1000");
  const std::string second = Reply("GRS", "01");
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    std::vector<std::string> names;  // the replies, in order
    std::uint64_t skipped;
  };
  // A new 0x01 ends an unfinished frame: in the cut-short case the 10 bytes held from the first
  // reply count as skipped. The overlong case loses its 0x01 and 600 digits, 601 bytes, and the
  // reply in the next read is still found.
  const Case cases[] = {
      {"split", {first.substr(0, 7), first.substr(7)}, {"RGS"}, 0},
      {"coalesced", {first + second}, {"RGS", "GRS"}, 0},
      {"coalesced and split", {first + second.substr(0, 3), second.substr(3)}, {"RGS", "GRS"}, 0},
      {"junk first", {"\x7fxx" + first}, {"RGS"}, 3},
      {"cut short by the next", {first.substr(0, 10) + second}, {"GRS"}, 10},
      {"overlong", {std::string(1, '\x01') + std::string(600, '1'), second}, {"GRS"}, 601},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One reader serves all reads of a case, as it carries an unfinished frame over to the next; a
    // new one per case starts the skipped count at zero.
    CExpanderReplyReader reader;
    std::vector<std::string> names;
    for (const std::string& read : c.reads) {
      for (const ExpanderReply& reply : reader.Append(read)) names.push_back(reply.name);
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(reader.SkippedBytes(), c.skipped);
  }
}

TEST(ExpanderAddress, OnlyADottedAddressAfterTheKindIsTaken) {
  struct Case {
    const char* setupParams;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"E,192.168.1.40", "192.168.1.40"},
      {"E,127.0.0.1", "127.0.0.1"},
      {"E,127.0.0.1:5050", std::nullopt},
      {"E,127.0.0.1 ", std::nullopt},
      {"E,../../etc/passwd", std::nullopt},
      {"E,1.2.3", std::nullopt},
      {"E,0.0.0.0", std::nullopt},
      {"E,255.255.255.255", std::nullopt},
      {"E,", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto address = AddressFromSetupParams(c.setupParams);
    EXPECT_EQ(address ? std::optional<std::string>(DottedAddress(*address)) : std::nullopt, c.address) << c.setupParams;
  }
}

}  // namespace
}  // namespace lx::panel::tallyexp
