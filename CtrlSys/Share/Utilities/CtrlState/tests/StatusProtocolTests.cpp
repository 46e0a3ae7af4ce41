#include "Utilities/CtrlState/StatusProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>


namespace lx::ctrlstatus {
namespace {

Bytes Hex(std::initializer_list<std::uint32_t> words) {
  Bytes out;
  for (auto w : words) AppendWord(out, w);
  return out;
}

TEST(StatusProtocolTest, RequestsAreByteExact) {
  EXPECT_EQ(BuildStatusQuery(7, kPlainQuery), Hex({14, 7, 20, 0x5000, 0x1000}));
  EXPECT_EQ(BuildForceRequest(1, kForceNotActive), Hex({14, 1, 20, 0x310B, 1}));

  const Bytes post = BuildFaultRequest(kPostFault, 3, LxControllerFault("Ab", "\xC3\xA9"));  // "é"
  const Bytes expected = {0, 0, 0, 14, 0, 0, 0, 3, 0, 0, 0, 30, 0, 0, 0x31, 0x09,
                          0, 0, 0, 2, 0, 'A', 0, 'b', 0, 0, 0, 1, 0x00, 0xE9};
  EXPECT_EQ(post, expected);
}

TEST(StatusProtocolTest, ClientNameMessageCarriesExactXmlAndZero) {
  const std::string xml = BuildClientNameXml(40123, "LxDist\xC4\x80r");  // U+0100 cut to 0x00
  EXPECT_EQ(xml, std::string("<?xml version=\"1.0\"?><LxClientConnection><ClientAddress>127.0.0.1</ClientAddress>"
                             "<Port>40123</Port><ClientName>LxDist") + '\0' + "r</ClientName></LxClientConnection>");
  const Bytes message = BuildClientNameRequest(5, xml);
  ASSERT_EQ(message.size(), 16 + xml.size() + 1);
  EXPECT_EQ(WordAt(message, 8), message.size());
  EXPECT_EQ(WordAt(message, 12), kClientName);
  EXPECT_EQ(message.back(), 0);
}

TEST(StatusProtocolTest, RepliesEchoSourceAndSequence) {
  const Header request{99, 0x01020304, 20, 0x7000};
  EXPECT_EQ(BuildAck(request, 5), Hex({99, 5, 20, kAckReply, 0x01020304}));
  EXPECT_EQ(BuildErrorReply(request, 6, kErrorCommandNotSupported),
            Hex({99, 6, 24, kErrorReply, 0x01020304, 8}));
  EXPECT_EQ(BuildStatusReplyMessage(request, 7, kPlainQuery, true, true, false, nullptr),
            Hex({99, 7, 36, kStatusReply, 0x01020304, 0x1000, 1, 0, 0}));
  EXPECT_EQ(BuildStatusReplyMessage(request, 8, kPlainQuery, false, false, true, nullptr),
            Hex({99, 8, 36, kStatusReply, 0x01020304, 0x1000, 0, 1, 2}));
}

TEST(StatusProtocolTest, VerboseReplyRoundTrips) {
  const std::vector<LxControllerFault> faults = {{"Dropped Panel", "Lost Connection to Control Panel ID: 4"},
                                                 {"Router Offline", "Router is offline, router ID: 12"}};
  const Bytes reply = BuildStatusReplyMessage({14, 1, 20, kStatusQuery}, 2, kVerboseQuery, true, false, false, &faults);
  const auto status = ReadStatusReply(reply);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->kind, kVerboseQuery);
  EXPECT_TRUE(status->healthy);
  EXPECT_FALSE(status->active);
  EXPECT_EQ(WordAt(reply, 36), 2u);
  const auto read = ReadVerboseFaults(reply);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->listed, faults);
  EXPECT_EQ(read->leftOut, 0u);
  EXPECT_EQ(reply.size(), WordAt(reply, 8)) << "nothing after the records when all are listed";
}

std::vector<LxControllerFault> Repeated(const std::string& type, std::size_t count, std::size_t descriptionUnits) {
  std::vector<LxControllerFault> faults;
  for (std::size_t i = 0; i < count; ++i) {
    faults.emplace_back(type, std::string(descriptionUnits - 2, 'd') + std::to_string(10 + i));
  }
  return faults;
}

std::vector<LxControllerFault> Joined(std::vector<LxControllerFault> a, const std::vector<LxControllerFault>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(StatusProtocolTest, VerboseReplyListsMajorFaultsFirstAndSaysHowManyItLeftOut) {
  // A record of "Unknown Fault" with 22 description units takes 8 + 2 * 35 = 78 bytes after the
  // 40 of the reply and its count: six fit whole (508 bytes).
  const LxControllerFault stopped("Software Stopped", "LxDistributorCO");
  const LxControllerFault lostPeer("Lost Contact With Peer", "Controller 2");
  const LxControllerFault huge("Unknown Fault", std::string(230, 'h'));  // a 494-byte record
  struct Case {
    const char* what;
    std::vector<LxControllerFault> posted;  // in the fault set's order
    std::vector<std::string> firstTypes;    // of the listed faults, in reply order
    std::uint32_t leftOut;
  };
  const Case cases[] = {
      {"six fit whole", Repeated("Unknown Fault", 6, 22), {"Unknown Fault"}, 0},
      {"the seventh is left out and counted", Repeated("Unknown Fault", 7, 22), {"Unknown Fault"}, 1},
      {"forty", Repeated("Unknown Fault", 40, 22), {"Unknown Fault"}, 34},
      {"dropped panels before the major fault in set order",
       Joined(Repeated("Dropped Panel", 6, 40), {lostPeer, stopped}), {"Software Stopped", "Dropped Panel"}, 3},
      {"a record too long for the reply is cut, not dropped", {stopped, huge},
       {"Software Stopped", "Unknown Fault"}, 0},
  };
  for (const Case& c : cases) {
    const Bytes reply = BuildStatusReplyMessage({14, 1, 20, kStatusQuery}, 2, kVerboseQuery, true, true, true, &c.posted);
    EXPECT_LE(reply.size(), kMaxDatagram) << c.what;
    EXPECT_EQ(WordAt(reply, 8), reply.size()) << c.what << ": the length word tells what was sent";
    const auto read = ReadVerboseFaults(reply);
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->leftOut, c.leftOut) << c.what;
    EXPECT_EQ(read->listed.size() + read->leftOut, c.posted.size()) << c.what;
    ASSERT_GE(read->listed.size(), c.firstTypes.size()) << c.what;
    for (std::size_t i = 0; i < c.firstTypes.size(); ++i) {
      EXPECT_EQ(read->listed[i].GetTypeName(), c.firstTypes[i]) << c.what << ", fault " << i;
    }
    for (const auto& fault : read->listed) {
      const bool whole = std::find(c.posted.begin(), c.posted.end(), fault) != c.posted.end();
      const bool cutDescription = std::any_of(c.posted.begin(), c.posted.end(), [&](const LxControllerFault& p) {
        return p.GetTypeName() == fault.GetTypeName() && p.GetDescription().starts_with(fault.GetDescription());
      });
      EXPECT_TRUE(whole || cutDescription) << c.what << ": " << fault.GetTypeName() << " is a posted fault, cut at most";
    }
  }
}

TEST(StatusProtocolTest, MalformedInputIsRejectedWithinBounds) {
  const Bytes good = BuildFaultRequest(kPostFault, 0, LxControllerFault("Unknown Fault", "x"));
  ASSERT_TRUE(ReadFaultRecord(good));

  struct Case {
    const char* what;
    Bytes data;
  };
  Bytes typeCountPastEnd = good;
  typeCountPastEnd[19] = 200;
  Bytes descriptionCountHuge = good;
  descriptionCountHuge[16 + 4 + 26] = 0xFF;
  Bytes lengthWordCutsRecord = good;
  lengthWordCutsRecord[11] = 30;
  const Case cases[] = {
      {"header only", Bytes(good.begin(), good.begin() + 16)},
      {"type count past end", typeCountPastEnd},
      {"description count huge", descriptionCountHuge},
      {"cut in the middle of a unit", Bytes(good.begin(), good.end() - 1)},
      {"length word shorter than the record", lengthWordCutsRecord},
  };
  for (const auto& c : cases) EXPECT_FALSE(ReadFaultRecord(c.data)) << c.what;

  EXPECT_FALSE(ReadHeader(Bytes(15, 0)));
  EXPECT_FALSE(ReadStatusReply(Hex({14, 1, 32, kStatusReply, 0, 0x1000, 1, 0})));
  Bytes verbose = Hex({14, 1, 40, kStatusReply, 0, kVerboseQuery, 1, 0, 0, 3});
  EXPECT_FALSE(ReadVerboseFaults(verbose));
}

TEST(StatusProtocolTest, FaultTextsAreCutToFitOneDatagram) {
  struct Case {
    std::size_t typeUnits;
    std::size_t descriptionUnits;
    bool cut;
    std::size_t typeAfter;
    std::size_t descriptionAfter;
  };
  const Case cases[] = {
      {13, 230, false, 13, 230},
      {13, 231, true, 13, 230},
      {13, 1000, true, 13, 230},
      {300, 5, true, 243, 0},
  };
  for (const auto& c : cases) {
    LxControllerFault fault(std::string(c.typeUnits, 't'), std::string(c.descriptionUnits, 'd'));
    EXPECT_EQ(FitFaultToDatagram(fault), c.cut);
    EXPECT_EQ(fault.GetTypeName().size(), c.typeAfter);
    EXPECT_EQ(fault.GetDescription().size(), c.descriptionAfter);
    EXPECT_LE(BuildFaultRequest(kPostFault, 0, fault).size(), kMaxDatagram);
  }
  // A surrogate pair at the cut is dropped whole rather than split.
  LxControllerFault emoji("Unknown Fault", std::string(229, 'd') + "\xF0\x9F\x98\x80");
  EXPECT_TRUE(FitFaultToDatagram(emoji));
  EXPECT_EQ(emoji.GetDescription(), std::string(229, 'd'));
}

}  // namespace
}  // namespace lx::ctrlstatus
