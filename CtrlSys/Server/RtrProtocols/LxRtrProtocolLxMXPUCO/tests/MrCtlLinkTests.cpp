// The master-control link and its item-list decoder, against the fake processor on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "FakeMxpu.h"
#include "LxRtrProtocolLxMXPUCO/EnetConnLxepMrCtl.h"

namespace {

using lx::mrctl::DecodeItemList;
using lx::mrctl::MrCtlItem;
using lx::mrctl::MrCtlItemList;
using mxpu_test::FakeMxpu;

// A whole reply in host order: header, answered sequence number, then the fields.
std::vector<std::uint32_t> Reply(std::vector<std::uint32_t> fields, std::uint32_t code = 0x80000003u) {
  std::vector<std::uint32_t> words{16, 1, 0, code, 1};
  words.insert(words.end(), fields.begin(), fields.end());
  // The length counts the bytes of the whole reply, header included, so it is set after the fields
  // are in: Reply({10}) has six words and carries 24.
  words[2] = static_cast<std::uint32_t>(4 * words.size());
  return words;
}

TEST(MrCtlItemList, DecodesWhatFitsAndRefusesWhatDoesNot) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> reply;
    std::int32_t status;
    MrCtlItemList list;
  };
  // Status 32 means that the items do not fit the reply, and it empties the whole list: with a
  // value count of 3000 the good item 7 before it is lost too. Items with four values or none are
  // stepped over by their own count, so item 9 after them is still decoded. An error reply gives
  // its own code, except that 0 becomes 49.
  const std::vector<Case> cases = {
      {"one to three values, the rest zero", Reply({2, 7, 1, 5, 8, 3, 1, 2, 3}), 0,
       {{7, 1, 5, 0, 0}, {8, 3, 1, 2, 3}}},
      {"four values and none are passed over", Reply({3, 1, 4, 1, 2, 3, 4, 2, 0, 9, 1, 6}), 0, {{9, 1, 6, 0, 0}}},
      {"a value count of 3000", Reply({2, 7, 1, 5, 8, 3000, 1}), 32, {}},
      {"values past the end", Reply({1, 7, 3, 1, 2}), 32, {}},
      {"more items than the reply holds", Reply({5, 7, 1, 5}), 32, {}},
      {"a huge item count", Reply({0xFFFFFFFFu}), 32, {}},
      {"no count at all", Reply({}), 32, {}},
      {"an error reply gives its code", Reply({10}, 0x80000000u), 10, {}},
      {"an error reply with code 0 is no success", Reply({0}, 0x80000000u), 49, {}},
  };
  for (const Case& c : cases) {
    // The list starts with a stale item, so a decoder that adds to old content or leaves it on
    // failure is caught.
    MrCtlItemList list{{99, 1, 1, 0, 0}};
    EXPECT_EQ(DecodeItemList(c.reply, list), c.status) << c.what;
    EXPECT_EQ(list, c.list) << c.what;
  }
}

class MrCtlLink : public ::testing::Test {
 protected:
  // Also called from within a test to reopen the link after a failure closed it.
  void SetUp() override {
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    CEnetConnectionStatus status;
    ASSERT_TRUE(m_link.OpenTo(htonl(INADDR_LOOPBACK), status)) << status.GetText();
  }

  FakeMxpu m_fake;
  CEnetConnLxepMrCtl m_link{m_fake.Port()};
  MrCtlItemList m_list;
};

TEST_F(MrCtlLink, StatusBlockAndItemQueriesAsTheProcessorReadsThem) {
  m_fake.Set(0x1010, mxpu_test::Items({{0x9100, {2, 5}}}));
  m_fake.Set(0x1005, mxpu_test::Items({{0x4000, {3, 4, 5}}}));
  auto result = m_link.QueryStatusBlock(0x1010, m_list, 1000);
  EXPECT_EQ(result.status, 0);
  // A decoded item is the id, the number of values, then three value places, the unused ones zero.
  EXPECT_EQ(m_list, (MrCtlItemList{{0x9100, 2, 2, 5, 0}}));

  const CEnetConnLxepMrCtl::ItemPair pairs[] = {{0x4000, 3}, {0x4000, 9}};
  result = m_link.QueryItems(0x1005, pairs, m_list, 1000);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(m_list, (MrCtlItemList{{0x4000, 3, 3, 4, 5}}));

  const auto requests = m_fake.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].source, 16u);
  EXPECT_EQ(requests[0].code, 4u);
  // 20 bytes are the 16 of the header and one word for the block. An item query adds a word for
  // the number of pairs and 8 bytes a pair, so two pairs make 40.
  EXPECT_EQ(requests[0].length, 20u);
  EXPECT_EQ(requests[0].body, (std::vector<std::uint32_t>{0x1010}));
  EXPECT_EQ(requests[1].code, 6u);
  EXPECT_EQ(requests[1].length, 24u + 8 * 2);
  EXPECT_EQ(requests[1].body, (std::vector<std::uint32_t>{0x1005, 2, 0x4000, 3, 0x4000, 9}));
  EXPECT_EQ(requests[1].sequence, requests[0].sequence + 1);
}

TEST_F(MrCtlLink, RefusalsFailuresAndPeersThatStopAnswering) {
  struct Case {
    const char* what;
    mxpu_test::Answer answer;
    std::int32_t status;
    bool refused;
  };
  // Only an error reply counts as refused. Code 6 is an answer too, but it means busy and says
  // nothing about the block. Silence and a broken connection both end in 31.
  const std::vector<Case> cases = {
      {"error reply", mxpu_test::Error(10), 10, true},
      {"busy every time", mxpu_test::Error(6), 6, false},
      {"never answers", mxpu_test::Silent(), 31, false},
      {"closes mid-message", mxpu_test::CutOff(), 31, false},
  };
  for (const Case& c : cases) {
    // A case can leave the link closed, and the next one would then fail for that reason instead
    // of its own.
    if (!m_link.IsOpen()) SetUp();
    m_fake.Set(0x1000, c.answer);
    const auto start = std::chrono::steady_clock::now();
    const auto result = m_link.QueryStatusBlock(0x1000, m_list, 300);
    // Busy replies and silence must both end soon: the query waits 300 ms, and retries may not add
    // up to 2 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.refusedByProcessor, c.refused) << c.what;
    EXPECT_TRUE(m_list.empty()) << c.what;
  }
}

TEST_F(MrCtlLink, TooManyPairsAreRefusedBeforeAnythingIsSent) {
  // One pair over the limit gives status 7 with nothing sent, while exactly kMaxItemPairs goes
  // through, so both sides of the limit are covered.
  const std::vector<CEnetConnLxepMrCtl::ItemPair> pairs(CEnetConnLxepMrCtl::kMaxItemPairs + 1, {0x4000, 1});
  EXPECT_EQ(m_link.QueryItems(0x1005, pairs, m_list, 300).status, 7);
  EXPECT_TRUE(m_fake.Requests().empty());
  const std::vector<CEnetConnLxepMrCtl::ItemPair> fit(CEnetConnLxepMrCtl::kMaxItemPairs, {0x4000, 1});
  EXPECT_EQ(m_link.QueryItems(0x1005, fit, m_list, 1000).status, 0);
}

}  // namespace
