// What a slow peer could not be sent: kept per destination, the newest replacing the one waiting,
// sent once when the peer reads again, and logged once as an episode begins and once as it ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UnsentStates.h"

namespace {

using lx::extitf::SendOutcome;
using States = lx::extitf::UnsentStates<int, std::string>;

// A peer's connection: takes what it is sent while `reading`, else refuses it.
struct Peer {
  bool reading = false;
  bool connected = true;
  std::vector<std::string> sent;
  States::Sender Sender() {
    return [this](const std::string& state) {
      if (!connected) return SendOutcome::kNoPeer;
      if (!reading) return SendOutcome::kRefused;
      sent.push_back(state);
      return SendOutcome::kSent;
    };
  }
};

struct Line {
  LxLocalLogMode level;
  std::string text;
};

TEST(UnsentStates, EachDestinationIsSentItsLatestStateOnceThePeerReadsAndNothingOvertakesIt) {
  std::vector<Line> lines;
  States states("The peer", [&](LxLocalLogMode level, const std::string& text) { lines.push_back({level, text}); });
  Peer peer;
  EXPECT_EQ(states.Send(2, "2a", peer.Sender()), SendOutcome::kRefused);
  EXPECT_EQ(states.Send(1, "1a", peer.Sender()), SendOutcome::kRefused);
  EXPECT_EQ(states.Send([&] { return peer.Sender()("an answer"); }), SendOutcome::kRefused);  // counted only
  peer.reading = true;
  // The peer takes again, but destination 2's newer state must not go ahead of the one waiting.
  EXPECT_EQ(states.Send(2, "2b", peer.Sender()), SendOutcome::kRefused);
  EXPECT_EQ(states.Send(3, "3a", peer.Sender()), SendOutcome::kSent);
  EXPECT_EQ(peer.sent, std::vector<std::string>{"3a"});
  EXPECT_EQ(states.Waiting(), 2u);
  ASSERT_EQ(lines.size(), 1u) << "one line as the episode begins, none per refusal";
  EXPECT_EQ(lines[0].level, llmLxWarnings);

  states.Resend(peer.Sender());
  EXPECT_EQ(peer.sent, (std::vector<std::string>{"3a", "1a", "2b"})) << "the latest of each, in key order, once";
  EXPECT_EQ(states.Waiting(), 0u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].level, llmLxSystemEvents);
  EXPECT_NE(lines[1].text.find("4 messages were dropped"), std::string::npos) << lines[1].text;
  EXPECT_NE(lines[1].text.find("state of 2 destinations"), std::string::npos) << lines[1].text;
  EXPECT_EQ(states.Refusals(), 3u);

  states.Resend(peer.Sender());  // nothing waits: no episode to end
  EXPECT_EQ(lines.size(), 2u);
}

TEST(UnsentStates, AResendThePeerRefusesAgainKeepsTheRestAndTheEpisodeGoesOn) {
  std::vector<Line> lines;
  States states("The peer", [&](LxLocalLogMode level, const std::string& text) { lines.push_back({level, text}); });
  Peer peer;
  for (int key = 1; key <= 3; ++key) states.Send(key, std::to_string(key), peer.Sender());
  int room = 1;  // the peer takes one message, then refuses again
  states.Resend([&](const std::string& state) {
    if (room-- <= 0) return SendOutcome::kRefused;
    peer.sent.push_back(state);
    return SendOutcome::kSent;
  });
  EXPECT_EQ(peer.sent, std::vector<std::string>{"1"});
  EXPECT_EQ(states.Waiting(), 2u);
  EXPECT_EQ(lines.size(), 1u) << "the episode has not ended";
  peer.reading = true;
  states.Resend(peer.Sender());
  EXPECT_EQ(peer.sent, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(lines.size(), 2u);

  // A peer gone (no connection) is neither counted nor kept for.
  peer.connected = false;
  EXPECT_EQ(states.Send(4, "4", peer.Sender()), SendOutcome::kNoPeer);
  EXPECT_EQ(states.Waiting(), 0u);
  EXPECT_EQ(lines.size(), 2u);
}

// A peer gone for good: what waited for it is dropped, never sent to whoever comes next through
// the same set, and its episode ends with one line that says what it missed.
TEST(UnsentStates, APeerGoneDropsWhatWaitsForItAndEndsItsEpisodeOnce) {
  std::vector<Line> lines;
  States states("The peer", [&](LxLocalLogMode level, const std::string& text) { lines.push_back({level, text}); });
  Peer peer;
  states.Send(1, "1a", peer.Sender());
  states.Send(1, "1b", peer.Sender());
  states.Send(2, "2a", peer.Sender());
  ASSERT_EQ(states.Waiting(), 2u);
  states.Abandon();
  EXPECT_EQ(states.Waiting(), 0u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].level, llmLxWarnings);
  EXPECT_NE(lines[1].text.find("3 messages were dropped"), std::string::npos) << lines[1].text;
  EXPECT_NE(lines[1].text.find("state of 2 destinations was never sent"), std::string::npos) << lines[1].text;

  peer.reading = true;
  states.Resend(peer.Sender());
  states.Abandon();
  EXPECT_TRUE(peer.sent.empty());
  EXPECT_EQ(lines.size(), 2u) << "no episode left to end";
  EXPECT_EQ(states.Refusals(), 2u);
}

}  // namespace
