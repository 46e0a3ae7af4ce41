// SPIT and LX4KVTLXPTCMP against a fake controller port, their timers run by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/LoadCommands.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;
using LoadCommands = CommandFixture;

// Level 4 with inputs 1-8 and outputs 1-4; level 6 has no outputs and is never switched.
Handlers TakingLevels() {
  // Plays a controller whose replies let the random-take command find its range: it asks for the
  // physical level dimensions, then sends takes inside what it was told.
  return {{kGetPhysLevelDims,
           [](FakeEECPServer& s, const CEECPBuffer& req) {
             // The second level runs from output 5 to output 4, an empty range, so a random choice
             // made there would have nothing to pick.
             s.Reply(req, GetPhysLevelDimsReply{{}, {{4, 0, 1, 8, 1, 4}, {6, 0, 1, 8, 5, 4}}});
           }},
          {kRtrTake, [](FakeEECPServer& s, const CEECPBuffer& req) {
             RtrTakeReply reply;
             // The reply carries one zero status per take in the request; TakeCount reaching five
             // per message below shows that each zero is counted as a take made.
             for (std::size_t i = 0; i < Decode<RtrTakeRequest>(req).items.size(); ++i) reply.items.push_back(0);
             s.Reply(req, reply);
           }}};
}

TEST_F(LoadCommands, RandomTakesForTheirDurationThenComplete) {
  Serve(TakingLevels());
  // The arguments are a duration of 1 second and 5 takes per message; the processor starts at
  // token 1 because token 0 is the program's name.
  TokenList tokens{"lxroute", "SPIT", "1", "5"};
  ParseMessages messages;
  CSpitCommandProcessor spit(tokens, 1, *commandLine, messages);
  ASSERT_TRUE(spit.ParseArguments());
  ASSERT_TRUE(spit.Execute());
  // Execute only starts the work. The takes go out from timers, and these run while the test
  // thread is inside WaitServingTimers.
  EXPECT_FALSE(spit.IsComplete());
  const auto start = CommandTimers::Clock::now();
  // The ten-second limit turns a command that never completes into a failed expectation instead of
  // a hang.
  while (!spit.IsComplete() && CommandTimers::Clock::now() - start < 10s) {
    commandLine->WaitServingTimers(CommandTimers::Clock::now() + 50ms);
  }
  EXPECT_TRUE(spit.IsComplete());
  // The bound is a little under the full second because the clock is read after Execute, when the
  // command's own time is already running.
  EXPECT_GE(CommandTimers::Clock::now() - start, 900ms);
  const auto sent = Sent<RtrTakeRequest>();
  ASSERT_GE(sent.size(), 5u);
  for (const auto& message : sent) {
    ASSERT_EQ(message.items.size(), 5u);
    for (const RtrTakeItem& take : message.items) {
      EXPECT_EQ(take.physLevel, 4u);
      EXPECT_TRUE(take.srcPort >= 1 && take.srcPort <= 8) << take.srcPort;
      EXPECT_TRUE(take.dstPort >= 1 && take.dstPort <= 4) << take.dstPort;
    }
  }
  // The counter counts takes, not messages: six messages of five takes make 30.
  EXPECT_EQ(commandLine->TakeCount(), 5 * sent.size());
  EXPECT_NE(out.str().find("Executed take : SRC("), std::string::npos);
}

TEST_F(LoadCommands, RandomTakesWithANegativeSizeSendNothingAndStillComplete) {
  Serve(TakingLevels());
  TokenList tokens{"lxroute", "SPIT", "1", "-3"};
  ParseMessages messages;
  CSpitCommandProcessor spit(tokens, 1, *commandLine, messages);
  ASSERT_TRUE(spit.ParseArguments());
  ASSERT_TRUE(spit.Execute());
  // One wait of slightly more than the one-second duration is enough, since the timers run inside
  // it.
  commandLine->WaitServingTimers(CommandTimers::Clock::now() + 1200ms);
  EXPECT_TRUE(spit.IsComplete());
  EXPECT_TRUE(server.Received(kRtrTake).empty());
}

class SourceNameSync : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    std::filesystem::create_directories(work);
    // The command is given no path for its list of devices, so the process moves into a directory
    // of the test's own, where the list is written.
    std::filesystem::current_path(work);
    Serve({{kDeviceSimpleStatus, [this](FakeEECPServer& s, const CEECPBuffer& req) {
             const Word32 dev = Decode<DeviceSimpleStatusRequest>(req).items.at(0).device;
             if (dev == 99) return s.ErrorReply(req, kRefusedStatus);
             if (dev == 98) return s.Reply(req, DevXPTStatusReply{});  // a destination it does not know
             // Destinations 33 to 35 have a route in the map; at() would throw for a number that
             // is neither there nor answered above.
             s.Reply(req, DevXPTStatusReply{{}, {{dev, 1, routed.at(dev), 1, 0}}});
           }},
           {kPutMnemonicsEx, [](FakeEECPServer& s, const CEECPBuffer& req) { s.Reply(req, PutMnemonicsExReply{{0}, {0}}); }},
           {kNotifyMnemonicChange, [](FakeEECPServer& s, const CEECPBuffer& req) {
              s.Reply(req, AckReply{});
            }}});
  }
  void TearDown() override {
    // The current directory belongs to the whole process, so it is left before it is removed; a
    // later test would otherwise start in a directory that is gone.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(work);
  }
  std::vector<PutMnemonicsExRequest> Posted() { return Sent<PutMnemonicsExRequest>(); }

  // The process number keeps test programs that run at the same time out of each other's
  // directory.
  std::filesystem::path work = std::filesystem::temp_directory_path() / ("lxroute-sync-" + std::to_string(::getpid()));
  std::map<Word32, Word32> routed{{33, 2}, {34, 3}, {35, 4}};  // destination -> source
};

TEST_F(SourceNameSync, TheRoutedSourcesNamesArePostedAndOnlyChangesAfterwards) {
  // Destination 33 names key 600, 34 key 601 (the last of three numbers), a line starting with a
  // tab is skipped, a failed status or an unknown destination passes over its line, the empty
  // line ends the list.
  std::ofstream(work / "dev_id_compare.txt") << "33\t600\n34\t7\t601\n\t35\t602\n99\t603\n98\t605\n\n35\t604\n";
  TokenList tokens{"lxroute", "LX4KVTLXPTCMP", "600", "0"};
  ParseMessages messages;
  CLX4000VirtualXPTsCompare sync(tokens, 1, *commandLine, messages);
  ASSERT_TRUE(sync.ParseArguments());

  // The comparison is called directly, so the three rounds follow each other without waiting for a
  // timer.
  sync.CompareAndPost();
  auto posted = Posted();
  ASSERT_EQ(posted.size(), 1u) << out.str();
  EXPECT_EQ(posted[0].head[0], 600u);
  ASSERT_EQ(posted[0].items.size(), 2u);
  EXPECT_EQ(posted[0].items[0].id, 600u);
  EXPECT_EQ(posted[0].items[0].name, "SRC02");
  EXPECT_EQ(posted[0].items[1].id, 601u);
  EXPECT_EQ(posted[0].items[1].name, "SRC03");
  EXPECT_EQ(server.Received(kNotifyMnemonicChange).size(), 1u);
  EXPECT_NE(out.str().find("Could not find mnemonics for nameset.\n"), std::string::npos);
  // Both the refused status and the empty one are recorded as errors, hence two entries, and
  // neither stops the lines after it.
  EXPECT_EQ(commandLine->Errors(), std::vector<std::string>(2, "Error getting XPT status from within LX4000VirtualXPTsCompare()."));

  out.str("");
  sync.CompareAndPost();
  EXPECT_EQ(out.str(), "Could not find mnemonics for nameset.\nCould not find mnemonics for nameset.\nNo changes necessary\n\n");

  // Only destination 34 changes, from source 3 to 5, so the third round must post key 601 alone
  // and leave 600 out.
  routed[34] = 5;
  sync.CompareAndPost();
  posted = Posted();
  // Posted returns each message since the start, so a count of 2 also proves that the second round
  // sent none.
  ASSERT_EQ(posted.size(), 2u);
  ASSERT_EQ(posted[1].items.size(), 1u);
  EXPECT_EQ(posted[1].items[0].id, 601u);
  EXPECT_EQ(posted[1].items[0].name, "SRC05");
}

}  // namespace
}  // namespace lx::cli::testing
