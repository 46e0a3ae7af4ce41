/*
 * Checks that a DHCP datagram is either parsed into a request or dropped with a reason, and that
 * replies are laid out byte for byte as expected. Inputs start as a well-formed RequestBytes
 * message and are then patched at fixed offsets: the fixed part fills bytes 0 to 235, the cookie
 * 236 to 239, and the options run from 240. The reply tests feed BuildReply with what ParseRequest
 * returned, so they depend on the parser too. The tests share no changing state, just the constant
 * client address and two helpers.
 */
#include <gtest/gtest.h>

#include "Server/LxDHCP/DhcpMessage.h"
#include "Server/LxDHCP/tests/DhcpTestMessages.h"

namespace lx::dhcp {
namespace {

using testing::RequestBytes;

// 0x10 and 0xCB give the name test at the end a two-digit and a three-digit decimal, 16 and 203.
const HardwareAddress kClient = {0x00, 0x10, 0xCB, 0x01, 0x02, 0x03};

TEST(DhcpMessage, MalformedDatagramsAreDroppedWithTheirReason) {
  auto noCookie = RequestBytes(kDiscover, kClient);
  noCookie[236] = 0;
  // With padTo 0 nothing follows the end option, so back() is that option and can be turned into
  // another code.
  auto pastTheEnd = RequestBytes(kDiscover, kClient, {}, 0);
  pastTheEnd.back() = 55;     // the end option becomes a parameter list ...
  pastTheEnd.push_back(200);  // ... of 200 bytes that are not there
  auto noLength = RequestBytes(kDiscover, kClient, {}, 0);
  // Code 50 is now the very last byte, so the parser has to check for room before it reads a
  // length.
  noLength.back() = 50;
  const auto base = RequestBytes(kDiscover, kClient);
  // The first 240 bytes hold the fixed part and the cookie but not option 53, so the option list
  // is well formed and merely lacks the type.
  std::vector<std::uint8_t> noType(base.begin(), base.begin() + 240);
  noType.push_back(255);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"empty", {}, "short datagram of 0 bytes"},
      {"fixed part and no cookie", std::vector<std::uint8_t>(239, 1), "short datagram of 239 bytes"},
      {"oversize", RequestBytes(kDiscover, kClient, {}, 1025), "more than 1024 bytes"},
      {"no cookie", noCookie, "no DHCP magic cookie"},
      {"option data past the end", pastTheEnd, "runs past the end"},
      {"option length past the end", noLength, "runs past the end"},
      {"no message type", noType, "no message type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_FALSE(ParseRequest(c.bytes, why));
    // The expected text need only occur somewhere in the reason, so the words around it are free
    // to change.
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

TEST(DhcpMessage, ARequestYieldsItsClientAddressesAndParameterListAndNothingAfterTheEndOption) {
  auto bytes =
      RequestBytes(kRequest, kClient, {50, 4, 10, 1, 0, 20, 54, 4, 10, 1, 0, 1, 55, 4, 1, 3, 6, 28, 50, 4, 9, 9, 9, 9});
  bytes[12] = 10, bytes[13] = 1, bytes[14] = 0, bytes[15] = 21;  // ciaddr
  bytes[2] = 16;                                                 // hlen is not looked at
  // After the end option: a second message type that must not count.
  const std::size_t end = 240 + 3 + 24;
  // The type option takes 3 bytes and the options above 24, which puts the end option at 267. If
  // that layout shifts the test stops here, because the writes below must land in the zero padding
  // right behind it.
  ASSERT_EQ(bytes[end], 255);
  bytes[end + 1] = 53, bytes[end + 2] = 1, bytes[end + 3] = kDiscover;
  std::string why;
  const auto request = ParseRequest(bytes, why);
  ASSERT_TRUE(request) << why;
  EXPECT_EQ(request->type, kRequest);
  EXPECT_EQ(request->client, kClient);
  EXPECT_EQ(request->clientAddress, 0x0A010015u);
  EXPECT_EQ(request->requestedAddress, 0x0A010014u);  // the first option 50 counts
  EXPECT_EQ(request->serverIdentifier, 0x0A010001u);
  EXPECT_EQ(request->parameterRequests, (std::vector<std::uint8_t>{1, 3, 6, 28}));
}

std::vector<std::uint8_t> Reply(std::initializer_list<std::uint8_t> parameterList, MessageType type = kOffer) {
  std::vector<std::uint8_t> options = {55, static_cast<std::uint8_t>(parameterList.size())};
  options.insert(options.end(), parameterList);
  auto bytes = RequestBytes(kDiscover, kClient);
  // Cutting back to the cookie removes the old end option and the padding; options appended behind
  // that end option would not be read.
  bytes.resize(240);
  bytes.insert(bytes.end(), {53, 1, kDiscover});
  bytes.insert(bytes.end(), options.begin(), options.end());
  bytes.push_back(255);
  std::string why;
  const auto request = ParseRequest(bytes, why);
  EXPECT_TRUE(request) << why;
  return BuildReply(*request, {type, 0x0A010014, 0x0A010001, 0xFFFFFF00, 0x0A0100FE, 0x0A0100FF});
}

// The range is not checked: from + count must not exceed v.size().
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& v, std::size_t from, std::size_t count) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(DhcpMessage, AnOfferCarriesTheFixedOptionsThenRouterAndBroadcastInTheClientsOrder) {
  const auto reply = Reply({1, 28, 6, 3});
  ASSERT_EQ(reply.size(), kReplySize);
  EXPECT_EQ(reply[0], 2);
  EXPECT_EQ(Slice(reply, 4, 4), (std::vector<std::uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));      // xid kept
  EXPECT_EQ(Slice(reply, 16, 8), (std::vector<std::uint8_t>{10, 1, 0, 20, 10, 1, 0, 1}));  // yiaddr, siaddr
  EXPECT_EQ(Slice(reply, 28, 6), (std::vector<std::uint8_t>(kClient.begin(), kClient.end())));
  // The client asked for 1, 28, 6, 3. The mask (1) is already among the fixed options, 6 gets no
  // answer, and 28 precedes 3 as asked. Option 51 is all ones, an infinite lease in DHCP, while 58
  // and 59 hold finite times: 0x0001FA40 is 129600 seconds and 0x000375F0 is 226800.
  const std::vector<std::uint8_t> options = {0x63, 0x82, 0x53, 0x63, 53,   1,    2,  1,  4,    255,  255,  255,  0,
                                             58,   4,    0x00, 0x01, 0xFA, 0x40, 59, 4,  0x00, 0x03, 0x75, 0xF0, 51,
                                             4,    0xFF, 0xFF, 0xFF, 0xFF, 54,   4,  10, 1,    0,    1,    28,   4,
                                             10,   1,    0,    255,  3,    4,    10, 1,  0,    254,  255};
  EXPECT_EQ(Slice(reply, 236, options.size()), options);
  // The cookie and options take 50 bytes, so the other 262 of these 312 must be zero.
  EXPECT_EQ(Slice(reply, 236 + options.size(), 312 - options.size()),
            std::vector<std::uint8_t>(312 - options.size(), 0));
}

TEST(DhcpMessage, ParameterListsAddOnlyRouterAndBroadcastAndEachOnce) {
  // 255 entries are as many as one length byte can describe. Even indexes hold 3 and odd ones 28,
  // so the router must come first in the reply.
  std::vector<std::uint8_t> full(255);
  for (std::size_t i = 0; i < full.size(); ++i) full[i] = i % 2 ? 28 : 3;
  const struct {
    const char* name;
    std::vector<std::uint8_t> list;
    std::vector<std::uint8_t> afterServerId;
  } cases[] = {
      {"neither", {1, 6, 15}, {255}},
      {"255 entries of 3 and 28", full, {3, 4, 10, 1, 0, 254, 28, 4, 10, 1, 0, 255, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = RequestBytes(kDiscover, kClient);
    // Keeps the cookie and the 3-byte type option, bytes 240 to 242.
    bytes.resize(243);
    bytes.push_back(55);
    bytes.push_back(static_cast<std::uint8_t>(c.list.size()));
    bytes.insert(bytes.end(), c.list.begin(), c.list.end());
    bytes.push_back(255);
    std::string why;
    const auto request = ParseRequest(bytes, why);
    ASSERT_TRUE(request) << why;
    const auto reply = BuildReply(*request, {kOffer, 0x0A010014, 0x0A010001, 0xFFFFFF00, 0x0A0100FE, 0x0A0100FF});
    ASSERT_EQ(reply.size(), kReplySize);
    // 37 bytes come before the client's choices: 4 of cookie, 3 for option 53 and 6 each for
    // options 1, 58, 59, 51 and 54.
    EXPECT_EQ(Slice(reply, 236 + 37, c.afterServerId.size()), c.afterServerId);
  }
}

// An address and a parameter list are supplied, yet neither may show in a NAK: yiaddr and siaddr
// stay zero and the end option directly follows the server identifier, 4 + 3 + 6 + 1 = 14 bytes.
TEST(DhcpMessage, ANakCarriesTypeAndServerIdentifierAndNoAddress) {
  const auto reply = Reply({1, 3, 28}, kNak);
  EXPECT_EQ(Slice(reply, 16, 8), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(Slice(reply, 236, 14),
            (std::vector<std::uint8_t>{0x63, 0x82, 0x53, 0x63, 53, 1, 6, 54, 4, 10, 1, 0, 1, 255}));
}

TEST(DhcpMessage, EachReplyTypeKeepsOrClearsTheClientsFields) {
  auto bytes = RequestBytes(kRequest, kClient);
  bytes[8] = 0, bytes[9] = 7;                                    // secs
  bytes[10] = 0x80;                                              // the broadcast flag
  bytes[12] = 10, bytes[13] = 1, bytes[14] = 0, bytes[15] = 21;  // ciaddr
  bytes[24] = 10, bytes[25] = 9, bytes[26] = 0, bytes[27] = 1;   // giaddr
  std::string why;
  const auto request = ParseRequest(bytes, why);
  ASSERT_TRUE(request) << why;
  // One parsed request serves all three types, so any difference between the replies comes from
  // the type alone. The ACK alone repeats ciaddr.
  const struct {
    MessageType type;
    std::vector<std::uint8_t> ciaddr;
  } cases[] = {{kOffer, {0, 0, 0, 0}}, {kAck, {10, 1, 0, 21}}, {kNak, {0, 0, 0, 0}}};
  for (const auto& c : cases) {
    const auto reply = BuildReply(*request, {c.type, 0x0A010015, 0x0A010001, 0xFFFFFF00, 0x0A0100FE, 0x0A0100FF});
    // The request held 0, 7, 0x80, 0 here: secs is cleared and the broadcast flag survives.
    EXPECT_EQ(Slice(reply, 8, 4), (std::vector<std::uint8_t>{0, 0, 0x80, 0})) << int(c.type) << ": secs, flags";
    EXPECT_EQ(Slice(reply, 12, 4), c.ciaddr) << int(c.type);
    EXPECT_EQ(Slice(reply, 24, 4), (std::vector<std::uint8_t>{10, 9, 0, 1})) << int(c.type) << ": giaddr";
  }
}

// The final blank is part of the name, so parsing refuses a name without it, as it does a value of
// 256 or a count other than six.
TEST(DhcpMessage, HardwareAddressNamesAreSixDecimalsEachFollowedByABlank) {
  EXPECT_EQ(FormatHardwareAddress(kClient), "0 16 203 1 2 3 ");
  EXPECT_EQ(ParseHardwareAddress("0 16 203 1 2 3 "), kClient);
  for (const char* bad :
       {"0 16 203 1 2 3", "0 16 203 1 2 256 ", "0 16 203 1 2 ", "0 16 203 1 2 3 4 ", "a 16 203 1 2 3 ", ""}) {
    EXPECT_FALSE(ParseHardwareAddress(bad)) << '"' << bad << '"';
  }
}

}  // namespace
}  // namespace lx::dhcp
