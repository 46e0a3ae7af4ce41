// Ctrl-C 0.1, 0.2 and 0.4 s after a component of the controller was killed, for each component
// the bus starts on demand, while it is being started again: by a client's next call through the
// bus (the distributor calls the router server, the panel server and the interfaces call the
// distributor, the router server and the distributor the database server), which the test makes
// as such a client would, or by the master's own rounds. The stop asks every component to shut
// down, a copy just started for a client among them, and kills none: the run says "Stopped." and
// ends with 0. One site per component, started once for each delay.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ControllerProcesses.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "RunCommandFixture.h"

namespace {

using namespace std::chrono_literals;
using lx::run::testing::ReadWholeFile;

// When a client of the dead component calls it again, having the bus start it: never (only the
// master starts it), at once (its next call), or as the master's stop begins (the call whose
// start is still under way when the stop holds the bus's activation).
enum class ClientCall { kNone, kAfterTheDeath, kAsTheStopBegins };

struct DeadComponent {
  const char* program;
  // The class its clients create again; GUID_NULL with ClientCall::kNone.
  CLSID clsid;
  ClientCall call;
};

std::string NameOf(const DeadComponent& component) {
  switch (component.call) {
    case ClientCall::kNone: return component.program;
    case ClientCall::kAfterTheDeath: return std::string(component.program) + "_CalledAgainAtOnce";
    case ClientCall::kAsTheStopBegins: return std::string(component.program) + "_CalledAgainAsTheStopBegins";
  }
  return component.program;
}

void PrintTo(const DeadComponent& component, std::ostream* out) { *out << NameOf(component); }

constexpr std::chrono::milliseconds kStopDelays[] = {100ms, 200ms, 400ms};
// The kill once the controller has settled into its rounds.
constexpr auto kKillAfterReady = 1s;

class StopAfterDeath : public lx::run::testing::RunCommandFixture, public ::testing::WithParamInterface<DeadComponent> {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"})); }

  // The process ID of the site's one process of the program; 0 when there is not exactly one.
  std::int32_t ProcessOf(const std::string& program) const {
    const std::vector<std::string> running =
        lx::run::testing::ProcessesRunningFrom(m_site.binDir, [&](const std::string& name) { return name == program; });
    if (running.size() != 1) return 0;
    return std::stoi(running[0].substr(running[0].find("(pid ") + 5));
  }

  // A client's call after the component's death: creates its class again, at once (until that
  // succeeds, the bus starting it, or the stop has ended) or once, as the run begins to stop the
  // master. Whether it made a call.
  bool CallAgainAsAClientWould(const DeadComponent& dead, int run, const std::atomic<bool>& stopDone) const {
    if (dead.call == ClientCall::kAsTheStopBegins) {
      while (ReadWholeFile(Output(run)).find("Stopping LxMasterCO") == std::string::npos) {
        if (stopDone) return false;
        std::this_thread::sleep_for(1ms);
      }
    }
    while (!stopDone) {
      ComPtr<IUnknown> component;
      const HRESULT hr = CoCreateInstance(dead.clsid, nullptr, CLSCTX_LOCAL_SERVER, IUnknown::kIid, component.PutVoid());
      if (SUCCEEDED(hr) || dead.call == ClientCall::kAsTheStopBegins) return true;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
};

TEST_P(StopAfterDeath, TheStopAsksTheCopyStartedAgainToShutDownAndKillsNothing) {
  const DeadComponent& dead = GetParam();
  int run = 0;
  for (const std::chrono::milliseconds delay : kStopDelays) {
    ++run;
    SCOPED_TRACE(std::string(dead.program) + " killed, the stop " + std::to_string(delay.count()) + " ms later");
    const std::size_t masterFrom = MasterLog().size();
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(run));
    std::this_thread::sleep_for(kKillAfterReady);
    const std::int32_t pid = ProcessOf(dead.program);
    ASSERT_NE(pid, 0) << dead.program << " does not run once";
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    const auto killed = std::chrono::steady_clock::now();
    std::atomic<bool> stopDone{false};
    std::atomic<bool> called{false};
    std::thread client;
    if (dead.call != ClientCall::kNone) client = std::thread([&] { called = CallAgainAsAClientWould(dead, run, stopDone); });
    std::this_thread::sleep_until(killed + delay);
    InterruptAndExpectNothingLeft(run);
    stopDone = true;
    if (client.joinable()) client.join();
    if (HasFatalFailure()) return;
    EXPECT_EQ(called.load(), dead.call != ClientCall::kNone) << "the client's call was never made";
    ExpectACleanStop(run, masterFrom);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryComponentTheBusStarts, StopAfterDeath,
    ::testing::Values(DeadComponent{"LxRtrServerCO", CLSID_LxRtrServerImpl, ClientCall::kAfterTheDeath},
                      DeadComponent{"LxRtrServerCO", CLSID_LxRtrServerImpl, ClientCall::kAsTheStopBegins},
                      DeadComponent{"LXDB", CLSID_LxData, ClientCall::kAfterTheDeath},
                      DeadComponent{"LXDB", CLSID_LxData, ClientCall::kAsTheStopBegins},
                      DeadComponent{"LxDistributorCO", CLSID_LxDistributorItf, ClientCall::kAfterTheDeath},
                      DeadComponent{"LxDistributorCO", CLSID_LxDistributorItf, ClientCall::kAsTheStopBegins},
                      DeadComponent{"LxCPServer", GUID_NULL, ClientCall::kNone},
                      DeadComponent{"LxExItf", GUID_NULL, ClientCall::kNone},
                      DeadComponent{"LxExternalProbelCO", GUID_NULL, ClientCall::kNone}),
    [](const ::testing::TestParamInfo<DeadComponent>& info) { return NameOf(info.param); });

}  // namespace
