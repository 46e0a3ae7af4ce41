/*
 * Runs a FrameLink over real TCP against a frame simulator process whose first reply is spoiled in
 * a chosen way, and checks what the link reports and whether it stays usable. The fixture collects
 * log lines and sends Port Present requests; since a new link numbers its requests from 1, the
 * tests know which number a reply must answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Server/Hybrid/Frame/FrameLink.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/tests/FrameSimProcess.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid::test {
namespace {

class FrameLinkTest : public ::testing::Test {
 protected:
  std::vector<std::string> lines;
  // `lines` is declared first so that it outlives the link whose logger writes to it.
  FrameLink link{HybridLogger(4100, [this](int, const std::string& text) { lines.push_back(text); })};
  std::vector<std::uint8_t> reply;

  int PortPresent() {
    const auto request = link.BuildRequest(kFrameCodePortPresent, {});
    return link.Exchange(request, reply);
  }
};

TEST_F(FrameLinkTest, ALateReplyIsNeverTakenForTheNextRequestsAnswer) {
  FrameSimProcess frame({"--first-reply", "late"});
  ASSERT_TRUE(link.Connect("127.0.0.1", frame.Port()));
  EXPECT_EQ(PortPresent(), kLinkTimedOut);
  EXPECT_TRUE(link.IsConnected());  // a time-out leaves the connection open
  // The second request of this link, so it has sequence 2; the delayed answer to request 1 must be
  // skipped on the way to its reply.
  const auto request = link.BuildRequest(kFrameCodeLevelDimensions, {});
  ASSERT_EQ(link.Exchange(request, reply), kLinkOk);
  EXPECT_EQ(lxep::WordAt(reply, lxep::kCode), 0x80000059u);
  EXPECT_EQ(lxep::WordAt(reply, lxep::kAnswered), 2u);
  EXPECT_EQ(lxep::WordAt(reply, 5), 2u);  // the simulator's two levels
}

TEST_F(FrameLinkTest, GarbageBeforeAReplyIsSkipped) {
  FrameSimProcess frame({"--first-reply", "garbage"});
  ASSERT_TRUE(link.Connect("127.0.0.1", frame.Port()));
  ASSERT_EQ(PortPresent(), kLinkOk);
  EXPECT_EQ(lxep::WordAt(reply, lxep::kCode), 0x80004000u);
}

TEST_F(FrameLinkTest, AnOversizeReplyFailsOnlyItsExchange) {
  FrameSimProcess frame({"--first-reply", "oversize"});
  ASSERT_TRUE(link.Connect("127.0.0.1", frame.Port()));
  EXPECT_EQ(PortPresent(), kLinkBadDataSize);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "4100: Message larger than max size"), lines.end());
  EXPECT_TRUE(link.IsConnected());
  // The reader left the oversize reply after its header, so this exchange has to find the next
  // header by itself.
  EXPECT_EQ(PortPresent(), kLinkOk);
}

TEST_F(FrameLinkTest, ALostConnectionClosesTheLink) {
  FrameSimProcess frame({"--first-reply", "close"});
  ASSERT_TRUE(link.Connect("127.0.0.1", frame.Port()));
  EXPECT_EQ(PortPresent(), kLinkClosed);
  EXPECT_FALSE(link.IsConnected());
  EXPECT_EQ(PortPresent(), kLinkClosed);  // at once, without a wait
  EXPECT_NE(std::find(lines.begin(), lines.end(), "4100: myHybridSocket is INVALID!"), lines.end());
  ASSERT_TRUE(link.Connect("127.0.0.1", frame.Port()));  // the next connection starts afresh
}

TEST_F(FrameLinkTest, NoFrameNoConnection) {
  EXPECT_FALSE(link.Connect("127.0.0.1", 1));
  // Not a dotted IPv4 address, so it fails before a connection is tried.
  EXPECT_FALSE(link.Connect("not an address", kFramePort));
  EXPECT_EQ(PortPresent(), kLinkClosed);
}

}  // namespace
}  // namespace lx::hybrid::test
