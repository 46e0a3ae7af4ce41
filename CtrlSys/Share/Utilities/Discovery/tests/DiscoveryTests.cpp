// The discovery messages, and a responder and a querier talking over the loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "Utilities/Discovery/DiscoveryEndpoint.h"

namespace {

using namespace std::chrono_literals;
using namespace lx::discovery;

std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> s));
  return bytes;
}

TEST(DiscoveryMessages, DecodesRequestsAndRepliesAndRefusesEverythingElse) {
  const auto request = DecodeDatagram(Words({20, 77, 16, 0x900}));
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->isReply);
  EXPECT_EQ(request->sequence, 77u);
  const auto reply = DecodeDatagram(EncodeReply(5, 77, kController2));
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->isReply);
  EXPECT_EQ(reply->answeredSequence, 77u);
  EXPECT_EQ(reply->flag, 1u);
  EXPECT_EQ(reply->deviceType, kController2);

  const std::vector<std::uint8_t> refused[] = {
      Words({21, 77, 16, 0x900}),           // another source ID
      Words({20, 77, 20, 0x900}),           // length word other than the size
      Words({20, 77, 16, 0x901}),           // another code
      Words({20, 77, 16, 0x80000900}),      // a reply without its body
      Words({20, 77, 12}),                  // too short
      std::vector<std::uint8_t>(512, 0),    // too long
  };
  for (const auto& datagram : refused) EXPECT_FALSE(DecodeDatagram(datagram));
}

TEST(DiscoveryEndpoint, AQuerierHearsTheResponderOnceAndNothingWithoutADeviceType) {
  // A free port of the test's own: it does not own 49999.
  DiscoveryEndpoint fixed;
  std::uint16_t port = 0;
  for (std::uint16_t candidate = 41999; candidate < 42099 && port == 0; ++candidate) {
    if (fixed.StartResponder(candidate)) port = candidate;
  }
  ASSERT_NE(port, 0);
  DiscoveryEndpoint querier;
  ASSERT_TRUE(querier.StartQuerier());
  EXPECT_TRUE(querier.Query(0x7F000001, 200ms, port).empty());

  fixed.SetOwnDeviceType(kController1);
  const auto answers = querier.Query(0x7F000001, 200ms, port);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].address, 0x7F000001u);
  EXPECT_EQ(answers[0].flag, 1u);
  EXPECT_EQ(answers[0].deviceType, kController1);
}

}  // namespace
