// The keep-alive registration across processes: this test program is the server process, the
// fake agent runs as a local server on a private bus, started by activation.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

#include "BusTestEnvironment.h"
#include "FakeAgent.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Component/LxProcessImpl.h"

namespace {

using lx::testing::FakeAgent;
using lx::testing::FakeAgentCall;

class ProcessAgent : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new lx::bus::testing::BusTestEnvironment;
    s_bus->SetUp();
  }
  static void TearDownTestSuite() {
    s_bus->TearDown();  // the fake agent ends with its bus
    delete s_bus;
  }
  void SetUp() override {
    ASSERT_EQ(FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
    m_start = FakeAgent::Journal().size();
  }

  // The calls of `method` about this process since the test began.
  std::vector<FakeAgentCall> OurCalls(const std::string& method) const {
    std::vector<FakeAgentCall> calls;
    const auto journal = FakeAgent::Journal();
    for (std::size_t i = m_start; i < journal.size(); ++i) {
      if (journal[i].method == method && journal[i].processId == getpid()) calls.push_back(journal[i]);
    }
    return calls;
  }

  template <class F>
  static bool Eventually(F condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
  }

  static ComPtr<ILxAgent2Itf> Agent() {
    ComPtr<ILxAgent2Itf> agent;
    EXPECT_EQ(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, agent.PutVoid()),
              S_OK);
    return agent;
  }

  // Whether the running agent lists this process.
  static bool AgentListsUs() {
    ComPtr<ILxAgent2Itf> agent = Agent();
    std::int32_t count = 0;
    std::vector<LxAgentProcessImageData> processes;
    LxStatus status = sLxRetry;
    if (!agent || FAILED(agent->EnumerateProcesses(&count, &processes, &status))) return false;
    for (const auto& p : processes) {
      if (p.tbsHostName == lx::GetComputerName() && p.lProcessID == getpid()) return true;
    }
    return false;
  }

  static lx::bus::testing::BusTestEnvironment* s_bus;
  std::size_t m_start = 0;
};

lx::bus::testing::BusTestEnvironment* ProcessAgent::s_bus = nullptr;

TEST_F(ProcessAgent, RegistersWithHostNameAndProcessIdAndUnregistersAtTheEnd) {
  auto wrapper = std::make_unique<CLxProcessWrapper>();
  ASSERT_TRUE(Eventually([&] { return !OurCalls("Register").empty(); }));
  EXPECT_EQ(OurCalls("Register").front().hostName, lx::GetComputerName());

  // The agent hands the registered process object out again, and it answers for this process.
  ComPtr<ILxAgent2Itf> agent = Agent();
  ASSERT_TRUE(agent);
  ComPtr<ILxProcessItf> process;
  LxStatus status = sLxRetry;
  ASSERT_EQ(agent->GetProcessItf(lx::GetComputerName(), getpid(), process.Put(), &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_TRUE(process);
  LxProcessData data;
  ASSERT_EQ(process->GetProcessData(&data), S_OK);
  EXPECT_EQ(data, (LxProcessData{lx::GetComputerName(), static_cast<std::int32_t>(getpid()), psLxOk}));
  process = nullptr;
  EXPECT_TRUE(AgentListsUs());

  wrapper.reset();
  EXPECT_EQ(OurCalls("Unregister").size(), 1u);
  EXPECT_FALSE(AgentListsUs());
}

TEST_F(ProcessAgent, KeepAliveRegistersAgainAboutEveryPeriod) {
  CLxProcessWrapper wrapper;
  ASSERT_TRUE(Eventually([&] { return OurCalls("Register").size() >= 3; }));
  const auto calls = OurCalls("Register");
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GE(calls[i].timeMs - calls[i - 1].timeMs, CLxProcessWrapper::kKeepAlivePeriod.count() - 100) << i;
  }
}

TEST_F(ProcessAgent, RegistersAgainAfterTheAgentRestarts) {
  CLxProcessWrapper wrapper;
  ASSERT_TRUE(Eventually([&] { return !OurCalls("Register").empty(); }));
  const std::int32_t first = OurCalls("Register").front().agentPid;
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // The next period's call fails, and the one after creates the agent's object anew, which
  // starts a new agent process.
  ASSERT_TRUE(Eventually([&] { return OurCalls("Register").back().agentPid != first; }));
  EXPECT_TRUE(AgentListsUs());
}

TEST_F(ProcessAgent, AnAgentInstalledLaterIsPickedUp) {
  ASSERT_EQ(FakeAgent::Uninstall(), S_OK);
  CLxProcessWrapper wrapper;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(OurCalls("Register").empty());
  ASSERT_EQ(FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  EXPECT_TRUE(Eventually([&] { return !OurCalls("Register").empty(); }));
}

}  // namespace
