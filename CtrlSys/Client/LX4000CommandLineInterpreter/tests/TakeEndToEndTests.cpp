// TAKE against the real distributor's client-protocol port on the two-router demo site (root
// only): the controller answers a take once its routers' queues hold it, so TAKE succeeds only
// once the routers' crosspoint changes tell it made on every level, a take the router itself
// refuses (the emulated LXEP router with its outputs locked) fails with the router's reason, and
// a take whose save fails (the virtual router's level that keeps its crosspoints on disk) fails
// as the failed save it is, on that level only.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "DemoControllerTest.h"
#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"
#include "Utilities/Core/SavedStateFolder.h"

namespace lx::cli::testing {
namespace {

class TakeEndToEnd : public DemoControllerTest {
 protected:
  // Runs the commands of `line` (after "lxroute"); whether each ran, and the output and errors.
  struct Ran {
    std::vector<bool> succeeded;
    std::string output;
    std::vector<std::string> errors;
  };
  Ran Run(const TokenList& tokens) {
    std::ostringstream out;
    const std::unique_ptr<CLX4000CommandLine> commandLine = MakeCommandLine(out);
    ParseMessages messages;
    DispatchActions actions{[](const std::string&) { return true; }};
    DispatchResult dispatch = DispatchCommandLine(tokens, *commandLine, messages, actions);
    Ran ran;
    for (const auto& command : dispatch.processors) {
      if (!command->ParseArguments()) return ran;
    }
    for (const auto& command : dispatch.processors) ran.succeeded.push_back(command->Execute());
    ran.output = out.str();
    ran.errors = commandLine->Errors();
    dispatch.processors.clear();
    commandLine->ReleaseConnections();
    return ran;
  }
};

class TakeOnALockedRouter : public TakeEndToEnd {
 protected:
  void SetUp() override {
    m_rig.LockEthernetRouterOutputs();
    TakeEndToEnd::SetUp();
  }
};

TEST_F(TakeEndToEnd, ATakeMadeOnEveryLevelSucceeds) {
  const Ran ran = Run({"lxroute", "TAKE", "SRC05", "DST01", "TAKE", "SRC06", "DST02", "--SL", "AUD1", "--DL", "AUD1"});
  EXPECT_EQ(ran.succeeded, (std::vector<bool>{true, true})) << ::testing::PrintToString(ran.errors);
  EXPECT_EQ(ran.output, "TAKE SUCCEEDED\nTAKE SUCCEEDED\n");
}

// The video level (virtual router) is made; both audio levels are refused by their router.
TEST_F(TakeOnALockedRouter, ATakeTheRouterRefusesFailsWithTheRoutersReasonOnEachLevelItRefused) {
  const Ran ran = Run({"lxroute", "TAKE", "SRC05", "DST01"});
  EXPECT_EQ(ran.succeeded, std::vector<bool>{false});
  EXPECT_EQ(ran.output.find("TAKE SUCCEEDED"), std::string::npos);
  ASSERT_EQ(ran.errors.size(), 2u) << ::testing::PrintToString(ran.errors);
  for (std::size_t i = 0; i < ran.errors.size(); ++i) {
    const std::string level = i == 0 ? "AUD1" : "AUD2";
    EXPECT_EQ(ran.errors[i].rfind("Error executing take : (7} ", 0), 0u) << ran.errors[i];
    EXPECT_NE(ran.errors[i].find(" on level " + level), std::string::npos) << ran.errors[i];
  }
}

// The video level's journal cannot be written (a folder stands where it goes, as a full disk
// refuses every append): the take fails with the failed save on VIDEO, both in the controller's
// answer and in what lxroute says, while the audio levels are made.
TEST_F(TakeEndToEnd, ATakeWhoseSaveFailsAnswersTheFailedSaveOnItsLevelOnly) {
  // The demo site's levels (virtual and physical alike) and devices.
  constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;
  constexpr std::int32_t kSrc06 = 6, kDst01 = 33;
  const std::filesystem::path journal = SavedStatePath("XPT-" + std::to_string(kVideo) + ".jnl");
  ASSERT_FALSE(journal.empty());
  std::filesystem::remove(journal);
  std::filesystem::create_directories(journal / "in-the-way");

  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const std::vector<LxDevTakeData2> takes = {{kVideo, kSrc06, kVideo, tmLxAutomatic, {}},
                                             {kAudio1, kSrc06, kAudio1, tmLxAutomatic, {}}};
  ASSERT_EQ(m_operator->TakeByMode(kOperator, kDst01, lxbTrue, takes, &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxFailedFileIO, sLxSuccess})) << "each take answers its own outcome";

  const Ran ran = Run({"lxroute", "TAKE", "SRC05", "DST01"});
  std::filesystem::remove_all(journal);
  EXPECT_EQ(ran.succeeded, std::vector<bool>{false});
  ASSERT_EQ(ran.errors.size(), 1u) << ::testing::PrintToString(ran.errors);
  EXPECT_EQ(ran.errors[0].rfind("Error executing take : (44} Failed File IO", 0), 0u) << ran.errors[0];
  EXPECT_NE(ran.errors[0].find(" on level VIDEO"), std::string::npos) << ran.errors[0];
  EXPECT_EQ(Read({{kAudio1, 1}, {kAudio2, 1}}), (std::vector<std::int32_t>{5, 5})) << "the audio levels were made";
}

}  // namespace
}  // namespace lx::cli::testing
