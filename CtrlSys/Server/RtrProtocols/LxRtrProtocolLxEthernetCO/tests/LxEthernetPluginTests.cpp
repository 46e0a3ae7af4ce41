// The LXEP plug-in created by CLSID from its shared object and driven against the router
// emulator as a real process, over TCP and over UDP (the compact router).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using lx::testing::EmulatorProcess;

// Built on the first call and kept until the process ends, so the TCP and UDP runs share the same
// roots and a test can find its log there.
lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

class LxEthernetPlugin : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() {
    // The last argument 0 keeps a value that is already set in the environment.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    Roots();
    ASSERT_EQ(lx::RegisterPluginLibrary(LX_LXETHERNET_PLUGIN), S_OK);
  }

  // The parameter is true for TCP and false for UDP. Statuses start as sLxUnknownSWError, so a
  // call that leaves its status unwritten cannot pass for a success.
  void SetUp() override {
    const CLSID& clsid = GetParam() ? CLSID_LxRtrProtocolLxEthernetImpl
                                    : CLSID_LxRtrProtocolLxEthernetUDPImpl;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ILxRtrProtocol4Itf::kIid,
                               m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    ASSERT_EQ(m_protocol.As(m_component), S_OK);
    LxStatus status = sLxUnknownSWError;
    const std::string init = "E1,127.0.0.1,HP:" + std::to_string(m_emulator.Port()) + ",2000";
    // The second argument names the log file, CPt_7.log, which a later test reads back.
    ASSERT_EQ(m_protocol->Initialize(init, "CPt_7", llmLxDebug, 7, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }

  void TearDown() override {
    // The pointer is still null when creating the object failed in SetUp().
    if (m_protocol) m_protocol->Shutdown();
  }

  // Each test gets its own emulator process, so takes do not carry over. It is declared before the
  // interface pointers and is therefore destroyed after them.
  EmulatorProcess m_emulator{{"1", "1", "3000", "1", "2500", "0", "2", "65", "128", "1", "32", "1"}};
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  ComPtr<ILxComponent3Itf> m_component;
};

// 2500 outputs are read as 1017 + 1017 + 466, so the last block starts at 1 + 2034 = 2035. Waiting
// for that last line first means the two full blocks have been logged before they are counted.
TEST_P(LxEthernetPlugin, ReadsTwentyFiveHundredOutputsIn1017_1017_466) {
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 1, 2500, &xpts, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  ASSERT_EQ(xpts.size(), 2500u);
  EXPECT_TRUE(std::all_of(xpts.begin(), xpts.end(),
                          [](const LxOutputXPT& x) { return x.lInput == 1 && x.eOutputStatus == sLxSuccess; }));
  ASSERT_TRUE(m_emulator.WaitForLine("output = 2035 number of outputs = 466 LEVEL = 1"));
  EXPECT_EQ(m_emulator.CountLines("number of outputs = 1017 LEVEL = 1", 2u), 2u);
}

// The byte counts confirm the split at 16 bytes a take plus 20: 510 takes give 8180 and 90 give
// 1460. Inputs run downwards as outputs run up, so output 600 must show input 3000 - 599 = 2401.
TEST_P(LxEthernetPlugin, SixHundredTakesGoAs510And90) {
  std::vector<LxShareRtrXPT> takes;
  for (std::uint32_t i = 0; i < 600; ++i) takes.push_back({1, 4, 3000 - i, i + 1});
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(statuses, std::vector<LxStatus>(600, sLxSuccess));
  ASSERT_TRUE(m_emulator.WaitForLine("Recv'd Take (80} command Byte Count = 1460"));
  EXPECT_EQ(m_emulator.CountLines("Recv'd Take (80} command Byte Count = 8180", 1u), 1u);
  std::vector<LxOutputXPT> xpts;
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 600, 1, &xpts, &status), S_OK);
  EXPECT_EQ(xpts.at(0).lInput, 2401);
}

TEST_P(LxEthernetPlugin, TakesThatAllFailAreAFailureNotAPartialSuccess) {
  const std::vector<LxShareRtrXPT> takes{{1, 4, 4000, 1}, {1, 4, 4001, 2}};  // inputs the level does not have
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
  // With no take made, the call returns the takes' own error instead of sLxPartialSuccess.
  EXPECT_EQ(status, sLxInvalidSrc);
  EXPECT_EQ(statuses, std::vector<LxStatus>(2, sLxInvalidSrc));
}

// One refused take in the first chunk of 510 leaves 509 made, and the second chunk of 90 is not
// sent. The log therefore counts 90 + 1 = 91 failures, of which one is an invalid source.
TEST_P(LxEthernetPlugin, TakesAfterAFailedChunkAreNotReportedAsMade) {
  std::vector<LxShareRtrXPT> takes;
  for (std::uint32_t i = 0; i < 600; ++i) takes.push_back({1, 4, 7, i + 1});
  takes[10].ulInput = 4000;  // outside the level's inputs: the router refuses it
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxPartialSuccess);
  ASSERT_EQ(statuses.size(), 600u);
  EXPECT_EQ(statuses[10], sLxInvalidSrc);
  EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + 510, sLxSuccess), 509);
  EXPECT_EQ(std::vector<LxStatus>(statuses.begin() + 510, statuses.end()),
            std::vector<LxStatus>(90, sLxFailed));
  std::vector<LxOutputXPT> xpts;
  // Outputs 510 and 511 lie on either side of the chunk border.
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 510, 2, &xpts, &status), S_OK);
  EXPECT_EQ(xpts.at(0).lInput, 7);
  EXPECT_EQ(xpts.at(1).lInput, 1);  // never sent
  // The log is read only after the shutdown; TearDown() then calls Shutdown() a second time.
  m_protocol->Shutdown();
  const std::string log = lx::testing::TempInstallRoots::ReadFile(
      Roots().UserLocalRoot() / "logs" / "Routers" / "CPt_7.log");
  EXPECT_NE(log.find("SetOutputXPTs partial success: 509 succeeded. 91 failed. 1 invalid src."),
            std::string::npos);
}

TEST_P(LxEthernetPlugin, LevelLayoutInTheControllersNumbering) {
  LxPhysLvlInfoFromRtr info{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->GetPhysLvlInfoFromRtr(2, &info, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(info.lInputStart, 1);  // the emulator's controller numbering starts at 1
  EXPECT_EQ(info.lInputEnd, 64);
  EXPECT_EQ(info.lOutputStart, 1);
  EXPECT_EQ(info.lOutputEnd, 32);
  EXPECT_EQ(info.lSignalType, 1);
  // An unknown level is reported in the status, while the COM call itself still returns S_OK.
  ASSERT_EQ(m_ex->GetPhysLvlInfoFromRtr(9, &info, &status), S_OK);
  EXPECT_EQ(status, sLxInvalidLevel);
}

TEST_P(LxEthernetPlugin, WhatTheEmulatorDoesNotServeIsReportedNotHidden) {
  std::vector<LxOutputXPTAndLPR> entries;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_ex->GetOutputXPTsAndLPRs(1, 1, 4, &entries, &status), S_OK);
  EXPECT_EQ(status, sLxRouterOffline);
  // The compact router's failed block read is tried four times, each by a transport that
  // retries a failed datagram three times; over TCP it is sent once.
  const std::size_t sends = GetParam() ? 1 : 16;
  EXPECT_EQ(m_emulator.CountLines("Recv'd Unknown (82}", sends), sends);
  std::int32_t errors = 0;
  LxComponentHealthState health = chsLxMissing;
  ASSERT_EQ(m_protocol->GetProtocolHealth(&errors, &health, &status), S_OK);
  // A command the router does not know leaves the health at OK.
  EXPECT_EQ(health, chsLxOK);
  // The emulator takes the controller-state command over TCP; the UDP class has none to send.
  ASSERT_EQ(m_component->GoStandby(&status), S_OK);
  EXPECT_EQ(status, GetParam() ? sLxSuccess : sLxFeatureNotSupported);
  LxBoolean chop = lxbTrue;
  ASSERT_EQ(m_ex->SupportsSetOutputChop(&chop), S_OK);
  EXPECT_EQ(chop, GetParam() ? lxbTrue : lxbFalse);
}

TEST_P(LxEthernetPlugin, OnlyTheTcpClassListsChanges) {
  ComPtr<ILxRtrProtocolGetChangesItf> changes;
  if (!GetParam()) {
    // The UDP class must refuse the interface itself, so a client can tell before it makes a call.
    EXPECT_NE(m_protocol.As(changes), S_OK);
    return;
  }
  ASSERT_EQ(m_protocol.As(changes), S_OK);
  // Starts at -1 so that the 0 expected below has to be written by the call.
  std::int32_t count = -1;
  std::vector<std::int32_t> outputs;
  std::vector<LxOutputXPTAndLPR> entries;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(changes->GetXPTAndLPRChanges(1, &count, &outputs, &entries, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 0);  // the emulator records no changes
  EXPECT_TRUE(m_emulator.WaitForLine("Recv'd Get Changes (83}"));
}

// Runs the whole suite once per transport and ends the test names in Tcp or Udp instead of a
// number.
INSTANTIATE_TEST_SUITE_P(TcpAndUdp, LxEthernetPlugin, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

}  // namespace
