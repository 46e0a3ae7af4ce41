// The partner connection over a scripted client-protocol port: a mirrored record that the partner
// refuses counts as answered (it leaves the queue), only one that got no reply is sent again.
#include "Server/LxRtrServerCO/Partner/PartnerConnection.h"

#include <gtest/gtest.h>

#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace {

using namespace lx::eecp;

constexpr std::uint32_t kLoopback = 0x7F000001;

LxRtrTakeData2 Take() {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = 3;
  take.lSrcPort = 4;
  take.lDstPort = 5;
  return take;
}

}  // namespace

TEST(PartnerConnection, ARefusalIsAnAnswerAndOnlyNoReplyAsksForTheRecordAgain) {
  struct Case {
    const char* what;
    FakeEECPServer::Handler answer;
    bool answered;
  };
  const Case cases[] = {
      {"statuses", [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, RtrTakeReply{{}, {0}}); }, true},
      {"refused item", [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, RtrTakeReply{{}, {12}}); }, true},
      {"error reply", [](FakeEECPServer& s, const CEECPBuffer& req) { s.ErrorReply(req, 12); }, true},
      {"no reply", nullptr, false},
  };
  for (const Case& c : cases) {
    FakeEECPServer partner;
    partner.SetHandler(AckingRegistration(c.answer));
    rtr_partner::CEECPPartnerConnection connection(kLoopback, partner.Port(), nullptr,
                                                   [](std::uint32_t, int) { return true; });
    ASSERT_TRUE(connection.Reach()) << c.what;
    EXPECT_EQ(connection.TakeByLevel(7, Take()), c.answered) << c.what;
    EXPECT_EQ(partner.Received(kRtrTake).size(), 1u) << c.what;
  }
}
