// The agent program on a private bus with real server processes: registration, the change
// notifications a subscriber's sink hears, relaying process objects, and kills.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "BusTestEnvironment.h"
#include "Interfaces/LXAGENTLib.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Com/Activation.h"
#include "Platform/Service/ServiceControl.h"
#include "Platform/Sys/ChildProcess.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The subscriber's side: every change it is told about, in order.
class RecordingSink final : public ComObject<ILxProcessNotifySinkItf> {
 public:
  HRESULT NotifyProcessStateChange(std::int32_t count, const std::vector<LxProcessData>& data) override {
    std::lock_guard guard(m_lock);
    EXPECT_EQ(count, static_cast<std::int32_t>(data.size()));
    for (const LxProcessData& d : data) m_heard.push_back({d, Clock::now()});
    m_signal.notify_all();
    return S_OK;
  }
  // When the state was first heard for the process, if within the limit.
  std::optional<Clock::time_point> WaitFor(std::int32_t pid, LxProcessStatus state, std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    std::optional<Clock::time_point> when;
    m_signal.wait_for(lock, limit, [&] {
      for (const auto& [d, at] : m_heard) {
        if (d.lProcessID == pid && d.eProcessStatus == state) when = at;
      }
      return when.has_value();
    });
    return when;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_signal;
  std::vector<std::pair<LxProcessData, Clock::time_point>> m_heard;
};

pid_t Spawn(const std::string& program, const std::vector<std::string>& args = {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  const pid_t pid = Spawn(program, args);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Alive(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == 0;
}

class AgentProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // The agent binds its fixed ports (6556, 6557, 49999): in a namespace of its own when the
    // test may make one, so that parallel runs do not meet.
    std::string why;
    lx::testing::EnterPrivateNetworkNamespace(why);
    m_bus.SetUp();
    const std::filesystem::path bin = std::filesystem::path(m_bus.Root()) / "bin";
    std::filesystem::create_directories(bin);
    m_testProcess = (bin / "LxRtrAgentTestProcess").string();
    std::filesystem::copy_file(LX_TEST_PROCESS_PROGRAM, m_testProcess);
    // Started as the system's starters start the programs: the agent may read only a process
    // holding no capability it lacks, which root's programs hold only through the launcher.
    m_launcher = (bin / "LxWithCapabilities").string();
    std::filesystem::copy_file(LX_CAPABILITY_LAUNCHER, m_launcher);
    ASSERT_EQ(RunToEnd(LX_AGENT_PROGRAM, {"-RegServer"}), 0);
    ASSERT_EQ(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, m_agent.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ProcessNotifySourceImpl, nullptr, CLSCTX_LOCAL_SERVER,
                               ILxProcessNotifySourceItf::kIid, m_source.PutVoid()),
              S_OK);
    m_sink = MakeComObject<RecordingSink>();
    ASSERT_EQ(m_source->RegisterForAllProcessChanges(m_sink.Get()), S_OK);
  }
  void TearDown() override {
    for (pid_t pid : m_children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    m_source = nullptr;
    m_agent = nullptr;
    m_bus.TearDown();
  }

  pid_t Start(const std::string& program, const std::vector<std::string>& args = {}) {
    m_children.push_back(Spawn(program, args));
    return m_children.back();
  }
  // The system's test program, as the supervisor run by root starts it.
  pid_t StartOurs() { return Start(m_launcher, {std::filesystem::path(m_testProcess).filename().string()}); }

  ComPtr<ILxProcessItf> WaitForProcessObject(pid_t pid) {
    const auto end = Clock::now() + 20s;
    while (Clock::now() < end) {
      ComPtr<ILxProcessItf> object;
      LxStatus status = sLxFailed;
      if (SUCCEEDED(m_agent->GetProcessItf("", pid, object.Put(), &status)) && status == sLxSuccess) return object;
      std::this_thread::sleep_for(50ms);
    }
    return nullptr;
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  std::string m_testProcess;
  std::string m_launcher;
  ComPtr<ILxAgent2Itf> m_agent;
  ComPtr<ILxProcessNotifySourceItf> m_source;
  ComPtr<RecordingSink> m_sink;
  std::vector<pid_t> m_children;
};

TEST_F(AgentProcesses, RegisteredProcessesAreRelayedAndTheirEndIsHeard) {
  const pid_t first = StartOurs();
  const pid_t second = StartOurs();

  // The agent hands one process's object to a third process (this one).
  ComPtr<ILxProcessItf> relayed = WaitForProcessObject(first);
  ASSERT_TRUE(relayed);
  LxProcessData data;
  ASSERT_EQ(relayed->GetProcessData(&data), S_OK);
  EXPECT_EQ(data.lProcessID, first);
  ASSERT_TRUE(WaitForProcessObject(second));
  EXPECT_TRUE(m_sink->WaitFor(second, psLxOk, 5s));

  std::int32_t count = 0;
  std::vector<LxAgentProcessImageData> listed;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_agent->GetProcessesForHost("any host", &count, &listed, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(count, 2);
  for (const LxAgentProcessImageData& p : listed) {
    EXPECT_EQ(p.tbsHostName, "LOCAL");
    EXPECT_EQ(p.tbsImageName, "LxRtrAgentTestProcess");
  }

  // A kill -9 is heard with the next poll (every 250 ms) and the delivery after it; the margin
  // is for a loaded machine and sanitizer builds.
  ::kill(second, SIGKILL);
  const Clock::time_point killed = Clock::now();
  const std::optional<Clock::time_point> heard = m_sink->WaitFor(second, psLxGone, 5s);
  ASSERT_TRUE(heard.has_value());
  EXPECT_LT(*heard - killed, 1500ms);

  // A process that ends in order unregisters: gone, and no longer listed.
  ::kill(first, SIGTERM);
  EXPECT_TRUE(m_sink->WaitFor(first, psLxGone, 10s));
  ::waitpid(first, nullptr, 0);
  ComPtr<ILxProcessItf> none;
  ASSERT_EQ(m_agent->GetProcessItf("", first, none.Put(), &status), S_OK);
  EXPECT_EQ(status, sLxRetry);
  EXPECT_FALSE(none);
}

TEST_F(AgentProcesses, KillsOnlyTheSystemsOwnPrograms) {
  const pid_t ours = StartOurs();
  const pid_t foreign = Start("/bin/sleep", {"30"});
  ASSERT_TRUE(WaitForProcessObject(ours));

  LxStatus status = sLxFailed;
  ASSERT_EQ(m_agent->KillProcess("", foreign, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(m_agent->KillProcess("", ours, &status), S_OK);
  EXPECT_TRUE(m_sink->WaitFor(ours, psLxGone, 5s));
  EXPECT_FALSE(Alive(ours));
  EXPECT_TRUE(Alive(foreign));
}

TEST_F(AgentProcesses, ASecondAgentThatCannotTakeTheBusNameEndsAndSaysSo) {
  const std::string output = m_bus.Root() + "/second-agent.out";
  std::string error;
  const std::unique_ptr<lx::ChildProcess> second = lx::ChildProcess::Start(LX_AGENT_PROGRAM, {}, &error, output);
  ASSERT_TRUE(second) << error;
  const std::optional<int> code = second->WaitFor(30s);
  ASSERT_TRUE(code.has_value()) << "the second agent runs on without its bus name";
  EXPECT_NE(*code, 0);
  std::ifstream file(output);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Could not take the agent's name on the bus"), std::string::npos) << text;
  // The first agent serves on.
  std::int32_t count = 0;
  std::vector<LxAgentProcessImageData> listed;
  LxStatus status = sLxFailed;
  EXPECT_EQ(m_agent->GetProcessesForHost("", &count, &listed, &status), S_OK);
}

TEST_F(AgentProcesses, AnAgentWithABadServiceControlSettingEndsAndSaysSo) {
  const char* const before = std::getenv("LX_SERVICE_CONTROL");
  const std::string kept = before ? before : "";
  ::setenv("LX_SERVICE_CONTROL", "upstart", 1);
  const std::string output = m_bus.Root() + "/bad-setting.out";
  std::string error;
  const std::unique_ptr<lx::ChildProcess> agent = lx::ChildProcess::Start(LX_AGENT_PROGRAM, {}, &error, output);
  before ? ::setenv("LX_SERVICE_CONTROL", kept.c_str(), 1) : ::unsetenv("LX_SERVICE_CONTROL");
  ASSERT_TRUE(agent) << error;
  const std::optional<int> code = agent->WaitFor(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1) << "ended in order, not by a signal";
  std::ifstream file(output);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Cannot choose the service control: LX_SERVICE_CONTROL must be"), std::string::npos) << text;
}

TEST_F(AgentProcesses, AnswersTheHostQueries) {
  LxBoolean healthy = lxbFalse;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_agent->GetHostState("no such host", &healthy, &status), S_OK);
  EXPECT_EQ(healthy, lxbTrue);
  EXPECT_EQ(status, sLxSuccess);
  std::int32_t count = -1;
  std::vector<LxHostData> hosts{{"x", "y"}};
  EXPECT_EQ(m_agent->GetHosts(&count, &hosts, &status), E_NOTIMPL);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(hosts.empty());
  EXPECT_EQ(status, sLxFeatureNotSupported);
  std::vector<LxAgentProcessImageData> listed;
  ASSERT_EQ(m_agent->EnumerateProcesses(&count, &listed, &status), S_OK);
  EXPECT_EQ(status, sLxFailed);
  EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

// The agent registered as a service, its copy and the supervisor's in one bin folder, and the
// supervisor running (with an idle stand-in service, as it needs one): the supervisor runs the
// system's services as the embedded default does.
class AgentUnderTheSupervisor : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    lx::testing::EnterPrivateNetworkNamespace(why);
    // The bus daemon's children inherit both: the back end, and the supervisor's run folder.
    ::setenv("LX_SERVICE_CONTROL", "supervisor", 1);
    std::string userLocal = (std::filesystem::temp_directory_path() / "lxuserlocal.XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(userLocal.data()));
    m_userLocal = userLocal;
    ::setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    const std::filesystem::path bin = std::filesystem::path(m_bus.Root()) / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(LX_AGENT_PROGRAM, bin / "LxAgent");
    std::filesystem::copy_file(LX_SUPERVISOR_PROGRAM, bin / "LxSupervisor");
    std::filesystem::copy_file(LX_CAPABILITY_LAUNCHER, bin / "LxWithCapabilities");
    std::filesystem::copy_file(LX_TEST_PROCESS_PROGRAM, bin / "LxIdle");  // it runs until stopped
    ASSERT_EQ(RunToEnd((bin / "LxAgent").string(), {"-Service"}), 0);
    std::string error;
    m_supervisor = lx::ChildProcess::Start((bin / "LxSupervisor").string(), {"LxIdle"}, &error,
                                           m_bus.Root() + "/supervisor.out");
    ASSERT_TRUE(m_supervisor) << error;
    m_control = lx::MakeServiceControl();
    const auto end = Clock::now() + 20s;
    while (!m_control->IsServiceRunning("LxIdle")) {
      ASSERT_LT(Clock::now(), end) << "the supervisor did not start";
      std::this_thread::sleep_for(50ms);
    }
  }
  void TearDown() override {
    if (m_supervisor) m_supervisor->Stop(SIGTERM);
    std::ifstream output(m_bus.Root() + "/supervisor.out");
    std::cout << output.rdbuf();
    m_bus.TearDown();
    ::unsetenv("LX_SERVICE_CONTROL");
    ::unsetenv("LX_USERLOCAL_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_userLocal, ec);
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  std::string m_userLocal;
  std::unique_ptr<lx::ChildProcess> m_supervisor;
  std::unique_ptr<lx::IServiceControl> m_control;
};

// The processes running this program file.
std::vector<pid_t> ProcessesRunning(const std::filesystem::path& program) {
  std::vector<pid_t> pids;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path() / "exe", linkError) == program) pids.push_back(std::stoi(name));
  }
  return pids;
}

// A client that asks for the agent before the supervisor has started it gets the supervisor's
// agent: the one the bus starts hands the start over and ends, so that no second agent holds the
// bus name while the supervisor's keeps failing to take it.
TEST_F(AgentUnderTheSupervisor, AnAgentTheBusStartsIsTheSupervisorsAgent) {
  ComPtr<ILxAgent2Itf> agent;
  ASSERT_EQ(CoCreateInstance(CLSID_LxAgentImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxAgent2Itf::kIid, agent.PutVoid()),
            S_OK);
  LxBoolean healthy = lxbFalse;
  LxStatus status = sLxFailed;
  EXPECT_EQ(agent->GetHostState("", &healthy, &status), S_OK);
  ASSERT_TRUE(m_control->IsServiceRunning("LxAgent")) << "the bus's agent serves, not the supervisor's";
  const std::filesystem::path program = std::filesystem::path(m_bus.Root()) / "bin" / "LxAgent";
  const auto end = Clock::now() + 30s;
  while (ProcessesRunning(program).size() != 1) {
    ASSERT_LT(Clock::now(), end) << "a second agent runs beside the supervisor's";
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace
