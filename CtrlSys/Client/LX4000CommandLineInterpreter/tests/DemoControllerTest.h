// The fixture of the commands' end-to-end tests against the real distributor's client-protocol
// port: a single active controller on the two-router demo site (the single-controller rig, root
// only; video on the virtual router, the audio levels on the LXEP router emulator) and an
// operator's client of its own, whose takes the commands under test answer. A test starts once
// the router server has read every output of the site from its router.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/PostRouteCommandProcessor.h"
#include "SingleControllerRig.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace lx::cli::testing {

class DemoControllerTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kLoopback = 0x7F000001;
  static constexpr std::int32_t kOperator = 2;

  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    ASSERT_TRUE(m_rig.WaitUntilClientProtocolServes()) << "the client-protocol port never answered";
    m_operator = std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort);
    ASSERT_TRUE(m_operator->IsConnected());
    ASSERT_TRUE(WaitUntilEveryOutputIsKnown()) << "some outputs were never read from their router";
  }

  // A command line whose client talks to the rig's client-protocol port.
  static std::unique_ptr<CLX4000CommandLine> MakeCommandLine(std::ostream& out) {
    return std::make_unique<CLX4000CommandLine>(
        out, [] { return std::make_unique<CEECPProtocolClient>(kLoopback, CEECPProtocolClient::kDefaultPort); });
  }

  // The operator's take of `input` to `output` on `level`. Its effect is read back rather than
  // its answer trusted: under load the controller's answer to a take may come after the client
  // stopped waiting for it.
  void OperatorTake(std::int32_t level, std::int32_t input, std::int32_t output) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    m_operator->TakeByMode(kOperator, {LxRtrTakeData2{level, input, output, tmLxAutomatic, {}}}, &statuses, &status);
  }

  // The inputs the outputs carry now, as the operator reads them.
  std::vector<std::int32_t> Read(const std::vector<LxRtrPort2>& outputs) {
    std::vector<LxOutputXPT> xpts;
    LxStatus status = sLxFailed;
    m_operator->GetXPTForOutputs(outputs, &xpts, &status);
    std::vector<std::int32_t> inputs;
    for (const LxOutputXPT& x : xpts) inputs.push_back(x.lInput);
    return inputs;
  }

  // Waits until every output of every level reads with a known input. A router that the server
  // lists active is still being read a block of outputs per poll; what that first read finds is
  // told to the subscribers as news, and a command registered before it would answer it (a
  // reverse route would take the output's start input back to the output).
  bool WaitUntilEveryOutputIsKnown() {
    std::vector<EECPPhysLevelDims> dims;
    if (m_operator->GetPhysLevelDims(dims) != sLxSuccess || dims.empty()) return false;
    std::vector<LxRtrPort2> outputs;
    for (const EECPPhysLevelDims& level : dims)
      for (std::int32_t port = level.lFirstOutput; port <= level.lLastOutput; ++port) outputs.push_back({level.lLevelID, port});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!AllKnown(outputs)) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }

  bool AllKnown(const std::vector<LxRtrPort2>& outputs) {
    std::vector<LxOutputXPT> xpts;
    LxStatus status = sLxFailed;
    m_operator->GetXPTForOutputs(outputs, &xpts, &status);
    if (xpts.size() != outputs.size()) return false;
    return std::all_of(xpts.begin(), xpts.end(), [](const LxOutputXPT& x) { return IsKnownInput(x.eOutputStatus); });
  }

  // Serves the command line's timers, as the driver does, until the outputs carry `inputs`, or
  // a time limit passes.
  bool ServeUntil(CLX4000CommandLine& commandLine, const std::vector<LxRtrPort2>& outputs,
                  const std::vector<std::int32_t>& inputs) {
    const auto deadline = CommandTimers::Clock::now() + std::chrono::seconds(15);
    while (Read(outputs) != inputs) {
      if (CommandTimers::Clock::now() >= deadline) return false;
      commandLine.WaitServingTimers(CommandTimers::Clock::now() + std::chrono::milliseconds(50));
    }
    return true;
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  std::unique_ptr<CEECPProtocolClient> m_operator;
};

}  // namespace lx::cli::testing
