// TAKE against the real distributor's client-protocol port on the two-router demo site (root
// only): the controller answers a take once its routers' queues hold it, so TAKE succeeds only
// once the routers' crosspoint changes tell it made on every level, and a take the router itself
// refuses (the emulated LXEP router with its outputs locked) fails with the router's reason.
#include <gtest/gtest.h>

#include <sstream>

#include "DemoControllerTest.h"
#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"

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

}  // namespace
}  // namespace lx::cli::testing
