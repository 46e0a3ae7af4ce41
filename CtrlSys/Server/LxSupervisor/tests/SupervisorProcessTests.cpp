// The supervisor as a real process: its services are copies of a stand-in service in a program
// folder of the test's own, beside a copy of the supervisor.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <linux/capability.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Service/SupervisorProtocol.h"
#include "Platform/Service/SupervisorServiceControl.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/testutils/ProcessCapabilities.h"

extern char** environ;

namespace lx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Longer than the supervisor needs to stop everything with its default grace period.
constexpr auto kEndLimit = 60s;

// A supervisor process with its standard output read line by line. Its services write into the
// same pipe: one left running by a supervisor that was killed holds it open, so the reading ends
// when the supervisor has ended, not when the pipe is closed by every writer.
class SupervisorProcess {
 public:
  SupervisorProcess(const fs::path& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(m_stopReading, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers;
    for (std::string& a : argv) argvPointers.push_back(a.data());
    argvPointers.push_back(nullptr);
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envPointers;
    for (std::string& e : env) envPointers.push_back(e.data());
    envPointers.push_back(nullptr);
    const int result =
        ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (result != 0) throw std::runtime_error("cannot start the supervisor");
    m_reader = std::thread([this, fd = output[0]] { ReadLines(fd); });
  }
  ~SupervisorProcess() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      Wait();
    }
    ::close(m_stopReading[1]);  // what the supervisor wrote is in the pipe by now
    if (m_reader.joinable()) m_reader.join();
    ::close(m_stopReading[0]);
  }

  // The first line from `from` on that matches; its index, or -1 after the time-out.
  int AwaitLine(const std::string& pattern, std::chrono::milliseconds timeout = 10s, int from = 0) {
    const std::regex expression(pattern);
    std::unique_lock lock(m_lock);
    int found = -1;
    m_changed.wait_for(lock, timeout, [&] {
      for (int i = from; i < static_cast<int>(m_lines.size()); ++i) {
        if (std::regex_match(m_lines[i], expression)) return (found = i) >= 0;
      }
      return m_ended;
    });
    return found;
  }
  // Whether `done` holds within the time-out; looked at again with every line that comes.
  bool Await(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, timeout, [&] { return m_ended || done(); });
    return done();
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_lock);
    return m_lines;
  }
  void Signal(int signal) { ::kill(m_pid, signal); }
  // The exit status, or -1 when it died of a signal (killed, failing the test, when it has not
  // ended within kEndLimit).
  int Wait() {
    if (!AwaitProcessEnd(m_pid, static_cast<std::uint32_t>(std::chrono::milliseconds(kEndLimit).count()))) {
      ADD_FAILURE() << "the supervisor did not end; killing it";
      ::kill(m_pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Until the pipe's end, or until told to stop and the pipe holds nothing more.
  void ReadLines(int fd) {
    std::string pending;
    for (;;) {
      pollfd ready[2] = {{fd, POLLIN, 0}, {m_stopReading[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) continue;  // interrupted
      if (ready[0].revents == 0) break;        // told to stop
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::lock_guard lock(m_lock);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        m_lines.push_back(pending.substr(0, end));
      }
      m_changed.notify_all();
    }
    ::close(fd);
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_changed.notify_all();
  }

  pid_t m_pid = 0;
  int m_stopReading[2] = {-1, -1};  // closed by the destructor
  std::thread m_reader;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_ended = false;
};

// A stand-in named after a program that declares capabilities: CAP_NET_BIND_SERVICE.
constexpr const char* kDeclaringService = "LxSNMPMasterAgent";

class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxsupervisor.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    for (const char* folder : {"bin", "userlocal", "state"}) fs::create_directories(m_root / folder);
    fs::copy_file(LX_SUPERVISOR_PROGRAM, Bin() / "LxSupervisor");
    fs::copy_file(LX_CAPABILITY_LAUNCHER, Bin() / "LxWithCapabilities");
    for (const char* name : {"LxTestA", "LxTestB", "LxTestC"}) fs::copy_file(LX_TEST_SERVICE_PROGRAM, Bin() / name);
  }
  void TearDown() override {
    m_supervisor.reset();
    EndLeftServices();
    fs::remove_all(m_root);
  }

  // A service that outlived its supervisor (a test that failed half-way) is not left running.
  void EndLeftServices() {
    for (const char* name : {"LxTestA", "LxTestB", "LxTestC", kDeclaringService}) {
      for (const pid_t pid : Starts(name)) {
        if (ProcessProgramPath(pid) == (Bin() / name).string()) KillProcessById(pid);
      }
    }
  }

  fs::path Bin() const { return m_root / "bin"; }
  fs::path RunFolder() const { return m_root / "userlocal" / "run"; }
  fs::path State() const { return m_root / "state"; }

  SupervisorProcess& StartSupervisor(const std::vector<std::string>& arguments) {
    m_supervisor = std::make_unique<SupervisorProcess>(
        Bin() / "LxSupervisor", arguments,
        std::vector<std::string>{"LX_USERLOCAL_ROOT=" + (m_root / "userlocal").string(),
                                 "LX_TEST_SERVICE_STATE=" + State().string()});
    return *m_supervisor;
  }
  // The pids of the service's processes so far, from its own log.
  std::vector<pid_t> Starts(const std::string& service) {
    std::ifstream log(State() / (service + ".log"));
    std::vector<pid_t> pids;
    std::string word;
    pid_t pid = 0;
    while (log >> word >> pid) {
      if (word == "started") pids.push_back(pid);
    }
    return pids;
  }
  // The pids once the service's log names `count` starts (it writes the log once it runs, then
  // tells its start on the supervisor's output).
  std::vector<pid_t> AwaitStarts(const std::string& service, std::size_t count) {
    m_supervisor->Await([&] { return Starts(service).size() >= count; }, 5s);
    return Starts(service);
  }
  std::string ServiceLog(const std::string& service) {
    std::ifstream log(State() / (service + ".log"));
    return std::string(std::istreambuf_iterator<char>(log), {});
  }
  std::string PidFileText(const std::string& service) {
    std::ifstream file(RunFolder() / (service + ".pid"));
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  bool Running(const std::string& service) {
    return SupervisorServiceStateQuery(RunFolder().string()).IsServiceRunning(service);
  }
  // One request line over the socket and its reply line, as any client would send it.
  std::string Ask(const std::string& line) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const timeval replyLimit{static_cast<time_t>(kEndLimit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &replyLimit, sizeof replyLimit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = SupervisorSocketPath(RunFolder().string());
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
      char buffer[1024];
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return reply;
  }
  static bool Alive(pid_t pid) { return ::kill(pid, 0) == 0; }

  fs::path m_root;
  std::unique_ptr<SupervisorProcess> m_supervisor;
};

TEST_F(SupervisorTest, StartsInOrderKeepsPidFilesAndRestartsAServiceThatEnded) {
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA", "LxTestB"});
  const int a = supervisor.AwaitLine(R"(Started LxTestA \(pid \d+\)\.)");
  const int b = supervisor.AwaitLine(R"(Started LxTestB \(pid \d+\)\.)");
  ASSERT_GE(a, 0);
  ASSERT_GT(b, a);
  ASSERT_EQ(AwaitStarts("LxTestA", 1).size(), 1U);
  const pid_t first = Starts("LxTestA")[0];
  EXPECT_EQ(PidFileText("LxTestA"), std::to_string(first) + "\n");
  EXPECT_TRUE(Running("LxTestA"));
  EXPECT_TRUE(Running("LxTestB"));

  ::kill(first, SIGKILL);
  EXPECT_GE(supervisor.AwaitLine("LxTestA ended with signal 9; restarting in 1 s\\."), 0);
  ASSERT_GE(supervisor.AwaitLine(R"(Started LxTestA \(pid \d+\)\.)", 10s, a + 1), 0);
  ASSERT_EQ(AwaitStarts("LxTestA", 2).size(), 2U);
  EXPECT_EQ(PidFileText("LxTestA"), std::to_string(Starts("LxTestA")[1]) + "\n");
  EXPECT_TRUE(Running("LxTestA"));
}

// A service that crashed is restarted as any failure is, but not forgotten: once stopped, the
// supervisor says so and ends with 1. Killed or asked to end, it is no crash.
TEST_F(SupervisorTest, AServiceThatCrashedIsRestartedAndTheSupervisorThenEndsWithAnError) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit noCore = saved;
  noCore.rlim_cur = 0;  // the services inherit it: the abort leaves no core file
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  const struct {
    int signal;
    int supervisorExit;
  } cases[] = {{SIGABRT, 1}, {SIGKILL, 0}, {SIGHUP, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    fs::remove(State() / "LxTestA.log");
    SupervisorProcess& supervisor = StartSupervisor({"LxTestA"});
    ASSERT_EQ(AwaitStarts("LxTestA", 1).size(), 1U);
    ::kill(Starts("LxTestA")[0], c.signal);
    ASSERT_GE(supervisor.AwaitLine("LxTestA ended with signal " + std::to_string(c.signal) + "; restarting in 1 s\\."), 0);
    ASSERT_EQ(AwaitStarts("LxTestA", 2).size(), 2U);
    supervisor.Signal(SIGINT);
    EXPECT_EQ(supervisor.Wait(), c.supervisorExit);
    EXPECT_EQ(supervisor.AwaitLine("A service crashed while supervised \\(see above\\)\\.", 100ms) >= 0, c.supervisorExit == 1);
    m_supervisor.reset();
  }
  ::setrlimit(RLIMIT_CORE, &saved);
}

TEST_F(SupervisorTest, ServiceThatKeepsFailingIsRestartedLaterEachTime) {
  std::ofstream(State() / "LxTestA.fail");
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA"});
  int line = 0;
  for (const char* delay : {"1", "2", "4"}) {
    line = supervisor.AwaitLine(std::string("LxTestA ended with status 1; restarting in ") + delay + " s\\.", 10s, line);
    ASSERT_GE(line, 0) << delay;
  }
  EXPECT_FALSE(Running("LxTestA"));
  EXPECT_FALSE(fs::exists(RunFolder() / "LxTestA.pid")) << "removed when the program ended";
}

// Only a failure is restarted: a program that ended by itself with status 0 stays stopped, and a
// start asked for runs it again.
TEST_F(SupervisorTest, AServiceThatEndsWithStatusZeroIsNotRestarted) {
  std::ofstream(State() / "LxTestA.done");
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA"});
  ASSERT_GE(supervisor.AwaitLine("LxTestA ended with status 0; not restarted\\."), 0);
  EXPECT_EQ(supervisor.AwaitLine(".*restarting.*", 1500ms), -1);
  EXPECT_EQ(Starts("LxTestA").size(), 1U);
  EXPECT_EQ(Ask("status LxTestA\n"), "OK stopped\n");
  fs::remove(State() / "LxTestA.done");
  EXPECT_EQ(Ask("start LxTestA\n"), "OK\n");
  ASSERT_EQ(AwaitStarts("LxTestA", 2).size(), 2U);
  EXPECT_TRUE(Running("LxTestA"));
}

// Run by root, a service holds exactly the capabilities its program declares (none for the
// others), in its bounding set too, so that nothing it runs can get another.
TEST_F(SupervisorTest, RunByRootEachServiceHoldsExactlyTheCapabilitiesItDeclares) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root's services would get every capability";
  fs::copy_file(LX_TEST_SERVICE_PROGRAM, Bin() / kDeclaringService);
  StartSupervisor({"LxTestA", kDeclaringService});
  const struct {
    const char* service;
    std::uint64_t capabilities;
  } cases[] = {{"LxTestA", 0}, {kDeclaringService, std::uint64_t{1} << CAP_NET_BIND_SERVICE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.service);
    const std::vector<pid_t> starts = AwaitStarts(c.service, 1);
    ASSERT_EQ(starts.size(), 1U);
    const std::optional<testing::ProcessCapabilities> held = testing::CapabilitiesOf(starts[0]);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->effective, c.capabilities);
    EXPECT_EQ(held->permitted, c.capabilities);
    EXPECT_EQ(held->bounding, c.capabilities);
    EXPECT_EQ(held->ambient, c.capabilities);
    EXPECT_TRUE(held->noNewPrivileges);
  }
  // Still its children, which it stops.
  EXPECT_EQ(Ask("stop LxTestA\n"), SupervisorOkLine());
}

TEST_F(SupervisorTest, StopStartAndRestartAnswerOnceDone) {
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA", "LxTestB"});
  ASSERT_GE(supervisor.AwaitLine(R"(Started LxTestB \(pid \d+\)\.)"), 0);
  SupervisorServiceControl control(RunFolder().string());

  const pid_t b = AwaitStarts("LxTestB", 1).at(0);
  const ServiceControlResult stopped = control.StopService("LxTestB");
  EXPECT_TRUE(stopped.ok) << stopped.error;
  EXPECT_FALSE(Alive(b)) << "ended and reaped before the reply";
  EXPECT_FALSE(fs::exists(RunFolder() / "LxTestB.pid"));
  EXPECT_EQ(Ask("status LxTestB\n"), "OK stopped\n");
  EXPECT_TRUE(control.StopService("LxTestB").ok) << "a stopped service stays stopped";

  EXPECT_TRUE(control.StartService("LxTestB").ok);
  ASSERT_EQ(AwaitStarts("LxTestB", 2).size(), 2U);
  EXPECT_TRUE(Running("LxTestB"));
  EXPECT_EQ(Ask("status LxTestB\n"), "OK running " + std::to_string(Starts("LxTestB")[1]) + "\n");
  EXPECT_TRUE(control.StartService("LxTestB").ok) << "already running";
  EXPECT_EQ(Starts("LxTestB").size(), 2U);

  const pid_t a = AwaitStarts("LxTestA", 1).at(0);
  EXPECT_TRUE(control.RestartService("LxTestA").ok);
  EXPECT_FALSE(Alive(a));
  ASSERT_EQ(AwaitStarts("LxTestA", 2).size(), 2U);
  EXPECT_TRUE(Running("LxTestA"));

  // A service of the system that was not named at the start.
  EXPECT_TRUE(control.StartService("LxTestC").ok);
  EXPECT_TRUE(Running("LxTestC"));

  // Nothing the supervisor stopped came back by itself.
  EXPECT_EQ(supervisor.AwaitLine(".*restarting.*", 1500ms), -1);
}

TEST_F(SupervisorTest, RefusesWhatIsNotTheSystemsServiceOrNotARequest) {
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA"});
  ASSERT_GE(supervisor.AwaitLine(R"(Started LxTestA \(pid \d+\)\.)"), 0);
  fs::create_directories(Bin() / "LxFolder");
  std::ofstream(Bin() / "LxNotRunnable") << "text";
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {"start LxNothing\n", "ERROR unknown service LxNothing\n"},
      {"start sh\n", "ERROR unknown service sh\n"},
      {"start LxSupervisor\n", "ERROR unknown service LxSupervisor\n"},
      {"start LxFolder\n", "ERROR unknown service LxFolder\n"},
      {"start LxNotRunnable\n", "ERROR unknown service LxNotRunnable\n"},
      {"status LxNothing\n", "ERROR unknown service LxNothing\n"},
      {"start ../bin/LxTestA\n", "ERROR bad request\n"},
      {"kill LxTestA\n", "ERROR bad request\n"},
      {"start  LxTestA\n", "ERROR bad request\n"},
      {"START LxTestA\n", "ERROR bad request\n"},
      {"\n", "ERROR bad request\n"},
      {std::string(600, 'x'), "ERROR request too long\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ask(c.request), c.reply) << c.request.substr(0, 40);
  EXPECT_EQ(AwaitStarts("LxTestA", 1).size(), 1U);
  EXPECT_FALSE(SupervisorServiceControl(RunFolder().string()).StartService("LxNothing").ok);
}

TEST_F(SupervisorTest, InterruptStopsEverythingInReverseOrderAndCleansUp) {
  SupervisorProcess& supervisor = StartSupervisor({"LxTestA", "LxTestB"});
  ASSERT_GE(supervisor.AwaitLine(R"(Started LxTestB \(pid \d+\)\.)"), 0);
  ASSERT_TRUE(SupervisorServiceControl(RunFolder().string()).StartService("LxTestC").ok);
  const std::vector<pid_t> pids{AwaitStarts("LxTestA", 1).at(0), AwaitStarts("LxTestB", 1).at(0),
                                AwaitStarts("LxTestC", 1).at(0)};

  supervisor.Signal(SIGINT);
  EXPECT_EQ(supervisor.Wait(), 0);
  const int c = supervisor.AwaitLine(R"(Stopping LxTestC \(pid \d+\)\.)", 1s);
  const int b = supervisor.AwaitLine(R"(Stopping LxTestB \(pid \d+\)\.)", 1s);
  const int a = supervisor.AwaitLine(R"(Stopping LxTestA \(pid \d+\)\.)", 1s);
  EXPECT_GE(c, 0);
  EXPECT_GT(b, c);
  EXPECT_GT(a, b);
  EXPECT_GE(supervisor.AwaitLine("All services stopped\\.", 1s), 0);
  for (const pid_t pid : pids) EXPECT_FALSE(Alive(pid)) << pid;
  for (const char* name : {"LxTestA", "LxTestB", "LxTestC"}) {
    std::ifstream log(State() / (std::string(name) + ".log"));
    EXPECT_NE(std::string(std::istreambuf_iterator<char>(log), {}).find("terminated"), std::string::npos)
        << name << " was asked to end, not killed";
  }
  EXPECT_TRUE(fs::is_empty(RunFolder())) << "no pid file and no socket left";
}

TEST_F(SupervisorTest, ServicesEndWithAKilledSupervisorAndOneLeftIsEndedBeforeItStartsAgain) {
  std::ofstream(State() / "LxTestB.stubborn");  // ignores the SIGTERM of its supervisor's end
  pid_t ended = 0;
  pid_t left = 0;
  {
    SupervisorProcess& killed = StartSupervisor({"--grace-seconds=1", "LxTestA", "LxTestB"});
    ASSERT_GE(killed.AwaitLine(R"(Started LxTestB \(pid \d+\)\.)"), 0);
    ASSERT_EQ(AwaitStarts("LxTestA", 1).size(), 1U);
    ASSERT_EQ(AwaitStarts("LxTestB", 1).size(), 1U);
    ended = Starts("LxTestA").at(0);
    left = Starts("LxTestB").at(0);
    killed.Signal(SIGKILL);
    killed.Wait();
  }
  // A service that takes SIGTERM ends with its supervisor, in order.
  const std::string terminated = "terminated " + std::to_string(ended);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ServiceLog("LxTestA").find(terminated) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_NE(ServiceLog("LxTestA").find(terminated), std::string::npos) << "runs on without its supervisor";
  ASSERT_TRUE(Alive(left));

  // The next supervisor ends the one left before it starts it again.
  SupervisorProcess& supervisor = StartSupervisor({"--grace-seconds=1", "LxTestB"});
  const int ending = supervisor.AwaitLine("LxTestB \\(pid " + std::to_string(left) + "\\) of an earlier run still runs; ending it\\.");
  EXPECT_GE(ending, 0);
  EXPECT_GT(supervisor.AwaitLine(R"(Started LxTestB \(pid \d+\)\.)", 10s, std::max(ending, 0)), ending);
  ASSERT_EQ(AwaitStarts("LxTestB", 2).size(), 2U);
  EXPECT_TRUE(Running("LxTestB"));
}

// A stop that did not end cleanly: a service that ignores SIGTERM is killed after the grace
// period, and one that says its stop went wrong (the master, when it had to kill a component)
// ends with a status other than 0. Either way the supervisor says so and ends with 1.
TEST_F(SupervisorTest, AStopThatNeededAKillOrEndedWithAFailureIsToldAndEndsTheSupervisorWith1) {
  const struct {
    const char* marker;
    std::vector<std::string> lines;
  } cases[] = {
      {"LxTestA.stubborn", {"LxTestA did not stop within 1 s; killing it\\.", "LxTestA stopped \\(signal 9\\)\\."}},
      {"LxTestA.stopfails", {"LxTestA stopped \\(status 1\\)\\."}},
  };
  std::size_t run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.marker);
    std::ofstream(State() / c.marker);
    SupervisorProcess& supervisor = StartSupervisor({"--grace-seconds=1", "LxTestA"});
    ASSERT_EQ(AwaitStarts("LxTestA", ++run).size(), run);
    supervisor.Signal(SIGTERM);
    EXPECT_EQ(supervisor.Wait(), 1);
    for (const std::string& line : c.lines) EXPECT_GE(supervisor.AwaitLine(line, 1s), 0) << line;
    EXPECT_GE(supervisor.AwaitLine("A service did not stop cleanly \\(see above\\)\\.", 1s), 0);
    EXPECT_FALSE(Alive(AwaitStarts("LxTestA", run).back()));
    EXPECT_TRUE(fs::is_empty(RunFolder()));
    fs::remove(State() / c.marker);
  }
}

TEST_F(SupervisorTest, BadCommandLinesAndASecondSupervisorAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{}, 2},
      {{"LxNothing"}, 2},
      {{"LxSupervisor"}, 2},
      {{"LxTestA", "LxTestA"}, 2},
      {{"--grace-seconds=0", "LxTestA"}, 2},
      {{"--grace-seconds=x", "LxTestA"}, 2},
  };
  for (const auto& c : cases) {
    SupervisorProcess& refused = StartSupervisor(c.arguments);
    EXPECT_EQ(refused.Wait(), c.status) << ::testing::PrintToString(c.arguments);
  }
  EXPECT_FALSE(fs::exists(State() / "LxTestA.log")) << "nothing was started";

  SupervisorProcess first({Bin() / "LxSupervisor"}, {"LxTestA"},
                          {"LX_USERLOCAL_ROOT=" + (m_root / "userlocal").string(),
                           "LX_TEST_SERVICE_STATE=" + State().string()});
  ASSERT_GE(first.AwaitLine(R"(Started LxTestA \(pid \d+\)\.)"), 0);
  SupervisorProcess& second = StartSupervisor({"LxTestB"});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_GE(second.AwaitLine("Cannot take requests: another supervisor answers on .*", 1s), 0);
  EXPECT_EQ(Starts("LxTestB").size(), 0U);
  EXPECT_TRUE(SupervisorServiceControl(RunFolder().string()).IsServiceRunning("LxTestA")) << "the first runs on";
}

}  // namespace
}  // namespace lx
