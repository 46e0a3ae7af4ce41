#include "Platform/Service/SupervisorServiceState.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/Service/SystemdServiceState.h"

extern char** environ;

namespace lx {
namespace {

namespace fs = std::filesystem;

const fs::path kSleep = "/bin/sleep";

// A temporary supervisor run folder, and children started from programs in a bin folder beside
// it; children still there at the end are killed and reaped.
class SupervisorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lxsvc.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(RunFolder());
    fs::create_directories(m_root / "bin");
  }
  void TearDown() override {
    for (const pid_t pid : m_children) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    fs::remove_all(m_root);
  }

  fs::path RunFolder() const { return m_root / "run"; }

  // Starts `program` as "<program> 30" under argv[0] `argv0` (the program's path if empty).
  pid_t Start(const fs::path& program, std::string argv0 = {}) {
    if (argv0.empty()) argv0 = program.string();
    std::string seconds = "30";
    char* argv[] = {argv0.data(), seconds.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      throw std::runtime_error("cannot start " + program.string());
    }
    m_children.push_back(pid);
    // The kernel fills in the new program's name, executable and arguments one after the other
    // while the child execs; the arguments come last.
    for (int i = 0; i < 500 && Argv0(pid) != argv0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid;
  }
  // The sleep program under another file name, as a link or as a copy.
  fs::path LinkedSleep(const std::string& name) {
    fs::create_symlink(kSleep, m_root / "bin" / name);
    return m_root / "bin" / name;
  }
  fs::path CopiedSleep(const std::string& name) {
    fs::copy_file(kSleep, m_root / "bin" / name);
    fs::permissions(m_root / "bin" / name, fs::perms::owner_all);
    return m_root / "bin" / name;
  }
  void WritePidFile(const std::string& service, pid_t pid) {
    std::ofstream(RunFolder() / (service + ".pid")) << pid << '\n';
  }
  // Ends a child; `reap` false leaves it a zombie.
  void Stop(pid_t pid, bool reap) {
    ::kill(pid, SIGKILL);
    if (reap) {
      ::waitpid(pid, nullptr, 0);
      std::erase(m_children, pid);
      return;
    }
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);  // exited, still unreaped
  }
  bool Running(const std::string& service) { return SupervisorServiceStateQuery(RunFolder().string()).IsServiceRunning(service); }

  static std::string Argv0(pid_t pid) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string argv0;
    std::getline(cmdline, argv0, '\0');
    return argv0;
  }

  fs::path m_root;
  std::vector<pid_t> m_children;
};

TEST_F(SupervisorTest, PidFileMustNameALiveProcessOfTheServicesProgram) {
  // Each case starts one program and writes the pid file of one service with its pid.
  const struct {
    const char* what;
    std::string program;  // started as a link to sleep; "copy:" as a copy; "" sleep itself
    std::string argv0;
    std::string service;
    bool running;
  } cases[] = {
      {"the service's program", "LxMasterCO", "", "LxMasterCO", true},
      {"another program", "", "", "LxMasterCO", false},
      {"another program started under the service's name", "", "LxMasterCO", "LxMasterCO", false},
      {"a link of the service's name", "LxMasterCO", "other", "LxMasterCO", true},
      {"a program longer than a command name", "LxControllerStateService", "", "LxControllerStateService", true},
      {"another program sharing its first 15 characters", "LxControllerStateService", "", "LxControllerStateServer",
       false},
      {"an executable of the service's name started as another", "copy:LxControllerStateServer", "other",
       "LxControllerStateServer", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path program = kSleep;
    if (c.program.starts_with("copy:")) {
      program = CopiedSleep(c.program.substr(5));
    } else if (!c.program.empty()) {
      program = m_root / "bin" / c.program;
      if (!fs::exists(fs::symlink_status(program))) LinkedSleep(c.program);
    }
    const pid_t pid = Start(program, c.argv0);
    WritePidFile(c.service, pid);
    EXPECT_EQ(Running(c.service), c.running);
    Stop(pid, true);
  }
}

TEST_F(SupervisorTest, EndedProcessCountsAsNotRunningReapedOrNot) {
  const fs::path program = LinkedSleep("LxMasterCO");
  for (const bool reap : {false, true}) {
    SCOPED_TRACE(reap ? "reaped" : "zombie");
    const pid_t pid = Start(program);
    WritePidFile("LxMasterCO", pid);
    ASSERT_TRUE(Running("LxMasterCO"));
    Stop(pid, reap);
    EXPECT_FALSE(Running("LxMasterCO"));
  }
}

TEST_F(SupervisorTest, MissingOrUnreadablePidFileCountsAsNotRunning) {
  const pid_t pid = Start(LinkedSleep("LxMasterCO"));
  EXPECT_FALSE(Running("LxMasterCO")) << "no pid file";
  // Something other than a regular file in the pid file's place: a fifo would block a plain open.
  ASSERT_EQ(::mkfifo((RunFolder() / "LxMasterCO.pid").c_str(), 0600), 0);
  EXPECT_FALSE(Running("LxMasterCO")) << "fifo";
  fs::remove(RunFolder() / "LxMasterCO.pid");
  fs::create_directory(RunFolder() / "LxMasterCO.pid");
  EXPECT_FALSE(Running("LxMasterCO")) << "folder";
  fs::remove(RunFolder() / "LxMasterCO.pid");
  std::ofstream(RunFolder() / "LxMasterCO.pid") << pid << std::string(100, ' ');
  EXPECT_FALSE(Running("LxMasterCO")) << "oversized";
  EXPECT_FALSE(SupervisorServiceStateQuery((m_root / "missing").string()).IsServiceRunning("LxMasterCO"))
      << "no run folder";
}

TEST_F(SupervisorTest, NameLeadingOutOfTheRunFolderIsNotAsked) {
  // The file exists, names a process of that program and is reachable by the path the name makes.
  const pid_t pid = Start(LinkedSleep("LxMasterCO"));
  std::ofstream(m_root / "LxMasterCO.pid") << pid << '\n';
  ASSERT_TRUE(SupervisorServiceStateQuery(m_root.string()).IsServiceRunning("LxMasterCO"));
  EXPECT_FALSE(Running("../LxMasterCO"));
}

// The factory's choice, seen from what the chosen query does.
TEST_F(SupervisorTest, FactoryAsksTheSupervisorUnderTheUserLocalRootWhenSetTo) {
  ::setenv("LX_USERLOCAL_ROOT", m_root.c_str(), 1);
  ::setenv(kServiceControlVariable, "supervisor", 1);
  const pid_t pid = Start(LinkedSleep("LxMasterCO"));
  WritePidFile("LxMasterCO", pid);
  EXPECT_TRUE(MakeServiceStateQuery()->IsServiceRunning("LxMasterCO"));

  ::setenv(kServiceControlVariable, "systemd", 1);
  const auto systemd = MakeServiceStateQuery();
  EXPECT_NE(dynamic_cast<SystemdServiceStateQuery*>(systemd.get()), nullptr);

  ::setenv(kServiceControlVariable, "upstart", 1);
  EXPECT_THROW(MakeServiceStateQuery(), std::invalid_argument);
  ::unsetenv(kServiceControlVariable);
  ::unsetenv("LX_USERLOCAL_ROOT");
}

}  // namespace
}  // namespace lx
