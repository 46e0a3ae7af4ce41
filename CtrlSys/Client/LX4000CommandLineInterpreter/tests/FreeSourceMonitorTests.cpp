// FREESRC and the free-source tieline monitor against the demo site with tielines added and a
// fake controller port that answers the crosspoint reads and takes.
#include <gtest/gtest.h>

#include "CommandFixture.h"
#include "LX4000CommandLineInterpreter/FreeSourceMonitor.h"
#include "LX4000CommandLineInterpreter/TielineCommands.h"

namespace lx::cli::testing {
namespace {

using namespace lx::eecp;

// Besides the demo site's two tielines, on level 3: tieline 3 leaves on output 1 and arrives at
// input 10; tieline 4 leaves on output 2 and arrives at input 20. Input 10 feeding output 2
// chains tieline 3 into tieline 4.
constexpr std::int32_t kLevel = 3;

class FreeSourceMonitor : public CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    auto owner = site->OpenOwner();
    std::string error;
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                  *owner,
                  {{"Tieline2", {{3, "TL3"}, {4, "TL4"}}},
                   {"Tieline2PortBinding",
                    {{5, 3, kLevel, 1, 2}, {6, 3, kLevel, 10, 1}, {7, 4, kLevel, 2, 2}, {8, 4, kLevel, 20, 1}}}},
                  &error),
              S_OK)
        << error;
  }
  // The controller's crosspoints: the outputs each input of kLevel feeds; nothing elsewhere.
  void ServeCrosspoints(std::map<Word32, std::vector<Word32>> fed, Word32 takeStatus = 0) {
    Serve({{kRtrRegisterEx, [](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrRegisterReply reply;
              for (std::size_t i = 0; i < Decode<RtrRegisterExRequest>(req).items.size(); ++i) reply.items.push_back(0);
              s.Reply(req, reply);
            }},
           {kRtrXPTStatus, [fed](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrXPTStatusReply reply;
              for (const IdPair& p : Decode<RtrXPTStatusRequest>(req).items) {
                Word32 input = 99;
                for (const auto& [in, outs] : fed)
                  if (p.id == kLevel && std::find(outs.begin(), outs.end(), p.sub) != outs.end()) input = in;
                reply.items.push_back({p.id, p.sub, input, 0});
              }
              s.Reply(req, reply);
            }},
           {kGetOutputsForInput, [fed](FakeEECPServer& s, const CEECPBuffer& req) {
              const auto ask = Decode<GetOutputsForInputRequest>(req);
              RtrXPTStatusReply reply;
              if (auto f = fed.find(ask.words[1]); ask.words[0] == kLevel && f != fed.end())
                for (Word32 o : f->second) reply.items.push_back({ask.words[0], o, ask.words[1], 0});
              s.Reply(req, reply);
            }},
           {kRtrTake, [takeStatus](FakeEECPServer& s, const CEECPBuffer& req) {
              RtrTakeReply reply;
              reply.items.push_back(takeStatus);
              s.Reply(req, reply);
            }}});
  }
  // Takes sent by the monitor: (source port, destination port) on kLevel.
  std::vector<std::pair<Word32, Word32>> Takes() {
    std::vector<std::pair<Word32, Word32>> takes;
    for (const auto& m : Sent<RtrTakeRequest>())
      for (const RtrTakeItem& t : m.items) takes.emplace_back(t.srcPort, t.dstPort);
    return takes;
  }
};

TEST_F(FreeSourceMonitor, TielinesThatFeedNothingGetTheSafeInputOnTheirUpstreamPort) {
  struct Case {
    const char* what;
    std::map<Word32, std::vector<Word32>> fed;  // input -> outputs on level 1
    std::string commands;
    std::vector<std::pair<Word32, Word32>> takes;
  };
  const Case cases[] = {
      {"a chain whose far end feeds nothing is free", {{5, {1}}, {10, {2}}}, "FREESRC 3 7",
       {{7, 1}}},
      {"a chain whose far end feeds a destination is not", {{5, {1}}, {10, {2}}, {20, {30}}}, "FREESRC 3 7", {}},
      {"two tielines feeding each other and nothing else are both free", {{10, {2}}, {20, {1}}}, "FREESRC 3 7",
       {{7, 1}, {7, 2}}},
      {"a level without a safe input gets no take", {{5, {1}}, {10, {2}}}, "FREESRC 2 7", {}},
      {"the first safe input of a level holds", {{5, {1}}, {10, {2}}}, "FREESRC 3 7 FREESRC 3 8", {{7, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ServeCrosspoints(c.fed);
    NewCommandLine();
    const std::size_t earlier = Takes().size();
    const Outcome outcome = Run(c.commands);
    ASSERT_TRUE(outcome.parsed);
    for (bool ok : outcome.succeeded) EXPECT_TRUE(ok);
    commandLine->FreeSourceMonitor().OnTimer();
    const auto takes = Takes();
    EXPECT_EQ(std::vector(takes.begin() + static_cast<std::ptrdiff_t>(earlier), takes.end()), c.takes);
    EXPECT_EQ(out.str().find("Freeing Tieline ID 3 Phys Level ID 3 output port 1 with input 7\n") != std::string::npos,
              !c.takes.empty());
  }
}

// A take the controller refuses frees nothing: it is reported as an error, not as freed.
TEST_F(FreeSourceMonitor, ARefusedTakeIsReportedNotAnnouncedAsFreeing) {
  ServeCrosspoints({{5, {1}}, {10, {2}}}, 12);
  ASSERT_TRUE(Run("FREESRC 3 7").succeeded.at(0));
  commandLine->FreeSourceMonitor().OnTimer();
  EXPECT_EQ(Takes(), (std::vector<std::pair<Word32, Word32>>{{7, 1}}));
  EXPECT_EQ(out.str().find("Freeing Tieline"), std::string::npos) << out.str();
  ASSERT_EQ(commandLine->Errors().size(), 1u);
  EXPECT_EQ(commandLine->Errors()[0].rfind("FREESRC: freeing Tieline ID 3 Phys Level ID 3 output port 1 with input 7 was refused : (" +
                                               std::to_string(sLxDstLocked) + "} ", 0),
            0u)
      << commandLine->Errors()[0];
}

TEST_F(FreeSourceMonitor, ADroppedOutputIsCheckedAtTheNextTickOnly) {
  ServeCrosspoints({{5, {1}}, {10, {30}}});
  ASSERT_TRUE(Run("FREESRC 3 7").succeeded.at(0));
  CFreeSrcTielineMonitor& monitor = commandLine->FreeSourceMonitor();
  monitor.OnTimer();
  EXPECT_TRUE(Takes().empty());  // input 10 feeds destination 30

  LxStatus status = sLxFailed;
  LxRtrNotifyData3 dropped{};
  dropped.lPhysLvlID = kLevel;
  dropped.eCriteria = rncLxInputXPT;
  dropped.lInput = 10;
  dropped.lOutput = 30;
  dropped.eProperty = rnpLxOutputDropped;
  monitor.RtrPortNotifyEvent({dropped}, &status);
  EXPECT_EQ(status, sLxSuccess);
  monitor.OnTimer();
  monitor.OnTimer();  // unchanged since: no second take
  EXPECT_EQ(Takes(), (std::vector<std::pair<Word32, Word32>>{{7, 1}}));
}

TEST_F(FreeSourceMonitor, ParseAndStartFailures) {
  EXPECT_EQ(Run("FREESRC 3").parseMessages, std::vector<std::string>{"Not enough arguments for free source command."});
  // The controller refuses the registration: the monitor does not start and says why.
  const Outcome outcome = Run("FREESRC 3 7");
  ASSERT_EQ(outcome.succeeded, std::vector<bool>{false});
  ASSERT_FALSE(outcome.errors.empty());
  EXPECT_EQ(outcome.errors.back().rfind("FREESRC: the tieline monitor did not start : (", 0), 0u);
}

}  // namespace
}  // namespace lx::cli::testing
