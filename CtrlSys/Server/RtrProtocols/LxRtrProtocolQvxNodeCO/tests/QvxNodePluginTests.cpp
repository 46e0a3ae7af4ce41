// The node-router plug-in created by CLSID and driven against the router emulator: the take
// delay, the reporting of invalid sources, the coherent option, and its registration beside
// the LXEP plug-in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using lx::testing::EmulatorProcess;
using Clock = std::chrono::steady_clock;

// Built on first use and kept until the process ends. SetUpTestSuite calls it before registering,
// so that the registrations find the roots in place.
lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

// ASSERT needs a function returning void; a failure leaves this function but not its caller.
void Register(const char* module) { ASSERT_EQ(lx::RegisterPluginLibrary(module), S_OK) << module; }

class QvxNodePlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument, 0, keeps a value that the environment already has.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    Roots();
    Register(LX_LXETHERNET_PLUGIN);
    Register(LX_QVXNODE_PLUGIN);
  }

  void Create(const std::string& options, std::int32_t controlPoint) {
    m_controlPoint = controlPoint;
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrProtocolQvxNodeImpl, nullptr, CLSCTX_INPROC_SERVER,
                               ILxRtrProtocol4Itf::kIid, m_protocol.PutVoid()),
              S_OK);
    ASSERT_EQ(m_protocol.As(m_ex), S_OK);
    LxStatus status = sLxUnknownSWError;
    const std::string init = "E1,127.0.0.1" + options + ",HP:" + std::to_string(m_emulator.Port());
    ASSERT_EQ(m_protocol->Initialize(init, "CPt_" + std::to_string(controlPoint), llmLxDebug,
                                     controlPoint, &status),
              S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ASSERT_EQ(m_protocol->OpenCommChannel(lxbTrue, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }

  // Shuts the protocol down before reading its log, so a test calls this once, after its last take
  // or read.
  std::string Log() {
    m_protocol->Shutdown();
    return lx::testing::TempInstallRoots::ReadFile(
        Roots().UserLocalRoot() / "logs" / "Routers" / ("CPt_" + std::to_string(m_controlPoint) + ".log"));
  }

  // Returns the status of the whole batch; the status of each take goes into `statuses`, in the
  // order of the takes.
  LxStatus Take(std::vector<LxShareRtrXPT> takes, std::vector<LxStatus>& statuses) {
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_ex->SetOutputXPTs(takes, &statuses, &status), S_OK);
    return status;
  }

  // Declared before the interface pointers, so it is destroyed after them and the router is still
  // there while the protocol is released.
  EmulatorProcess m_emulator{{"1", "1", "16", "1", "16", "0"}};
  ComPtr<ILxRtrProtocol4Itf> m_protocol;
  ComPtr<ILxRtrProtocolEx3Itf> m_ex;
  std::int32_t m_controlPoint = 0;
};

TEST_F(QvxNodePlugin, TakesWaitTheDelayAndReadsDoNot) {
  Create("!DELAY=250", 31);
  std::vector<LxStatus> statuses;
  auto start = Clock::now();
  // Puts input 2 on output 3, the crosspoint read back below.
  EXPECT_EQ(Take({{1, 4, 2, 3}}, statuses), sLxSuccess);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxUnknownSWError;
  start = Clock::now();
  ASSERT_EQ(m_protocol->GetOutputXPTs(1, 3, 1, &xpts, &status), S_OK);
  // The emulator is local, so a read that took 250 ms or more would mean that the delay applies to
  // reads too.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(xpts.at(0).lInput, 2);
  EXPECT_NE(Log().find("A delay of  [250] has been requested between takes."), std::string::npos);
}

TEST_F(QvxNodePlugin, AnInvalidSourceIsAFailedTake) {
  Create("", 32);
  std::vector<LxStatus> statuses;
  // Only the middle take, with input 99, is refused. The takes around it must still succeed, which
  // makes the batch a partial success.
  EXPECT_EQ(Take({{1, 4, 2, 1}, {1, 4, 99, 2}, {1, 4, 3, 3}}, statuses), sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxFailed, sLxSuccess}));
  const std::string log = Log();
  EXPECT_NE(log.find("SetOutputXPTs partial success: 2 succeeded.1 failed."), std::string::npos);
  // The refusal must not be logged as an invalid source either.
  EXPECT_EQ(log.find("invalid src"), std::string::npos);
}

TEST_F(QvxNodePlugin, CoherentTakesUseTheirOwnCodeWithoutALogLine) {
  Create("!COHERENT", 33);
  std::vector<LxStatus> statuses;
  Take({{1, 4, 2, 1}}, statuses);  // the emulator does not serve coherent takes
  // The emulator's own output shows that the take went out under the coherent code, whatever the
  // take returned.
  EXPECT_TRUE(m_emulator.WaitForLine("Recv'd Unknown (85}"));
  EXPECT_EQ(Log().find("Coherent Takes Enabled"), std::string::npos);
}

// Both plug-ins were registered for the suite, the node one last. Creating an LXEP class now shows
// that the second registration did not displace the first.
TEST_F(QvxNodePlugin, TheLxepClassesStayRegisteredBesideIt) {
  ComPtr<ILxRtrProtocol4Itf> lxep;
  EXPECT_EQ(CoCreateInstance(CLSID_LxRtrProtocolLxEthernetImpl, nullptr, CLSCTX_INPROC_SERVER,
                             ILxRtrProtocol4Itf::kIid, lxep.PutVoid()),
            S_OK);
  ComPtr<ILxRtrProtocolGetChangesItf> changes;
  Create("", 34);
  EXPECT_EQ(m_protocol.As(changes), S_OK);
}

}  // namespace
