// LxRun as a user's run command runs it, on a site folder of the test's own and in a network
// namespace of its own (root only), so that the agent's and the controller-state service's ports
// are its alone: up to "Ready.", the first take through the distributor accepted at once, Ctrl-C
// (SIGINT), nothing left behind; and a second run on the same folder that finds the crosspoint of
// the first and, as soon as it serves clients, takes through the client-protocol port as a client
// program would.
#include <gtest/gtest.h>

#include "DistributorTakes.h"
#include "RunCommandFixture.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

class RunCommand : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }
};

TEST_F(RunCommand, ATakeSwitchesCtrlCLeavesNothingAndTheNextRunFindsTheCrosspointAndServesClients) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string upToReady = lx::run::testing::ReadWholeFile(Output(1));
  for (const char* router : {"router VIRTUAL (ID 1) is active", "router LXEP (ID 2) is active"})
    EXPECT_LT(upToReady.find(router), upToReady.find("] Ready.")) << upToReady;
  ASSERT_NO_FATAL_FAILURE(lx::run::testing::FirstTakeAndReadBack(40, 9));
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));

  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  EXPECT_NE(lx::run::testing::ReadWholeFile(Output(2)).find("Using the demo site in " + m_site.siteDir), std::string::npos);
  lx::run::testing::ExpectVideoSource(40, 9);

  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  {
    CEECPProtocolClient client(0x7F000001u, lx::run::kClientProtocolPort);
    LxDevTakeData2 take{};
    take.lDstVLID = lx::run::testing::kVideo;
    take.lSrcDevID = 7;
    take.lSrcVLID = lx::run::testing::kVideo;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(client.TakeByMode(lx::run::testing::kOperator, 41, lxbFalse, {take}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  }
  lx::run::testing::ExpectVideoSource(41, 7);
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(2));
}

}  // namespace
