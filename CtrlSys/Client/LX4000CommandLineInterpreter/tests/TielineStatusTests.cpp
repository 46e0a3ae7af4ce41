// STATUSTL against a fake controller port that holds reservations and pushes their changes.
#include <gtest/gtest.h>

#include <cstring>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/TielineCommands.h"
#include "Platform/Com/Guid.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// A reservation of tieline `tieline` for user 9 from 10.1.2.3, identifier bytes 0x0a, 0x0b, ...
TielineState Reservation(Word32 tieline) {
  const GUID id{0x0a0b0c0d, 0x0e0f, 0x1011, {0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}};
  const std::uint8_t address[4] = {10, 1, 2, 3};
  Word32 client = 0;
  // Copying the bytes keeps 10, 1, 2, 3 in memory order on any host, which is the order the
  // printed address follows.
  std::memcpy(&client, address, sizeof client);
  TielineState s;
  std::memcpy(s.name.data(), &id, sizeof id);
  // Tieline, path, user, client, created, source level, signal, port, destination level,
  // signal, port, downstream port, upstream port.
  s.words = {tieline, 101, 9, client, 0, 1, 1, 5, 2, 1, 40, 33, 34};
  return s;
}

// The exact text expected for Reservation(tieline). SRC and DST are the ports 5 and 40, each
// followed by its level; creation time and signals are not printed. Upstream (34) and downstream
// (33) differ, so swapping them would fail the comparison.
std::string Printed(Word32 tieline) {
  return "Reservation 0a0b0c0d-0e0f-1011-1213-141516171819 for user 9 from 10.1.2.3\n\tTL: " + std::to_string(tieline) +
         " PATH: 101 SRC: 5 LVL: 1 DST: 40 LVL: 2\n \tUPSTREAM: 34 DOWNSTREAM: 33\n";
}

class TielineStatus : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    // Registering and unregistering only need an acknowledgement here; the tests look at which
    // requests arrived, or push changes themselves.
    auto ack = [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, AckReply{}); };
    Serve({{kGetTielineStatus,
            [](FakeEECPServer& s, const CEECPBuffer& req) {
              s.Reply(req, GetTielineStatusReply{{0}, {Reservation(1), Reservation(2)}});
            }},
           {kTielineRegister, ack},
           {kTielineUnregister, ack}});
  }
};

TEST_F(TielineStatus, ListsEveryReservationAndEndsWithoutTheMonitorOption) {
  const Outcome outcome = Run("STATUSTL");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{true});
  EXPECT_EQ(outcome.output, Printed(1) + Printed(2));
  // Without --M the command must not subscribe to changes at all, not merely leave them unprinted.
  EXPECT_TRUE(server.Received(kTielineRegister).empty());
}

TEST_F(TielineStatus, OnlyItsOwnMonitorOptionMonitors) {
  const struct {
    TokenList tokens;
    bool monitors;
  } cases[] = {
      {{"lxroute", "STATUSTL"}, false},
      {{"lxroute", "STATUSTL", "--M"}, true},
      {{"lxroute", "STATUSTL", "x", "--M"}, true},
      // Another command's argument, even one that holds the option's text.
      {{"lxroute", "STATUSTL", "WAIT", "1", "x--My"}, false},
  };
  for (const auto& c : cases) {
    ParseMessages messages;
    // The 1 is the index of STATUSTL in the tokens. Only ParseArguments() runs, so IsComplete()
    // reflects the option alone: a monitoring command is not complete, a plain one is.
    CLxTielineStatusCmdProcessor status(c.tokens, 1, *commandLine, messages);
    EXPECT_TRUE(status.ParseArguments());
    EXPECT_EQ(status.IsComplete(), !c.monitors) << c.tokens.back();
  }
}

TEST_F(TielineStatus, WithTheMonitorOptionEachChangeOfABatchIsNumberedAndPrinted) {
  TokenList tokens{"lxroute", "STATUSTL", "--M"};
  ParseMessages messages;
  // Built directly instead of through Run(), because the command object has to stay alive while
  // the pushed changes arrive.
  CLxTielineStatusCmdProcessor status(tokens, 1, *commandLine, messages);
  ASSERT_TRUE(status.ParseArguments());
  ASSERT_TRUE(status.Execute());
  EXPECT_FALSE(status.IsComplete());
  EXPECT_EQ(server.Received(kTielineRegister).size(), 1u);
  // Drops the initial list that Execute() printed, leaving only the output of the changes to
  // compare.
  out.str("");

  TielineStatusChangeMessage changes;
  for (const auto& [kind, tieline] : {std::pair<Word32, Word32>{1, 7}, {2, 8}, {5, 9}}) {
    const TielineState r = Reservation(tieline);
    changes.items.push_back({kind, r.name, r.words});
  }
  // All three changes travel in one message, so numbering has to advance per item, not per
  // message.
  server.Push(changes);
  const std::string expected = "Destination Added: change #1\n" + Printed(7) + "Destination Removed: change #2\n" +
                               Printed(8) + Printed(9);  // an unknown kind: no heading
  // The push arrives asynchronously, so the loop serves the command line in 20 ms slices until
  // enough text is there or 5 seconds have passed. A timeout is not reported by itself; the
  // comparison after the loop then fails and shows what did arrive.
  const auto end = CommandTimers::Clock::now() + 5s;
  while (out.str().size() < expected.size() && CommandTimers::Clock::now() < end)
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 20ms);
  EXPECT_EQ(out.str(), expected);
}

TEST_F(TielineStatus, AnUnreadableListIsAFailure) {
  // Replaces the handlers from SetUp with none, so the request for the list gets no usable reply.
  // The command must then fail with one error and print nothing.
  Serve({});
  const Outcome outcome = Run("STATUSTL");
  EXPECT_EQ(outcome.succeeded, std::vector<bool>{false});
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(outcome.errors[0].rfind("STATUSTL: the tieline reservations could not be read : (", 0), 0u);
  EXPECT_EQ(outcome.output, "");
}

}  // namespace
}  // namespace lx::cli::testing
