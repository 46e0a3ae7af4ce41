#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ServiceWrapper/ServiceWrapper.h"
#include "Platform/Sys/ChildProcess.h"

extern char** environ;

namespace {

using lx::ServiceCommand;

TEST(ServiceCommandLine, FirstArgumentSelectsTheCommand) {
  const struct {
    std::vector<std::string> arguments;
    ServiceCommand expected;
  } cases[] = {
      {{}, ServiceCommand::kRun},
      {{"-Service"}, ServiceCommand::kRegister},
      {{"/service"}, ServiceCommand::kRegister},
      {{"-InstallService"}, ServiceCommand::kInstall},
      {{"/install"}, ServiceCommand::kInstall},
      {{"-UNINSTALL"}, ServiceCommand::kUninstall},
      {{"-UninstallService", "ignored"}, ServiceCommand::kUninstall},
      {{"--help"}, ServiceCommand::kHelp},
      {{"/?"}, ServiceCommand::kHelp},
      {{"-Services"}, ServiceCommand::kUnknownOption},
      {{"--Service"}, ServiceCommand::kUnknownOption},
      {{"-"}, ServiceCommand::kUnknownOption},
      {{"Service"}, ServiceCommand::kBadDelimiter},
      {{""}, ServiceCommand::kBadDelimiter},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lx::ParseServiceCommand(c.arguments), c.expected) << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

// An installer whose answers the test sets, counting its calls.
class ScriptedInstaller final : public lx::IServiceInstaller {
 public:
  ScriptedInstaller(Outcome install, Outcome uninstall, int* installs) : m_install(install), m_uninstall(uninstall), m_installs(installs) {}
  Result Install(const std::string&) override {
    ++*m_installs;
    return {m_install, "denied"};
  }
  Result Uninstall(const std::string&) override { return {m_uninstall, {}}; }

 private:
  Outcome m_install, m_uninstall;
  int* m_installs;
};

TEST(ServiceWrapper, RegisterRemovesAStoppedServiceOrElseInstalls) {
  using Outcome = lx::IServiceInstaller::Outcome;
  const struct {
    Outcome uninstall, install;
    bool result;
    int installs;
    std::string printed;
  } cases[] = {
      {Outcome::kNotInstalled, Outcome::kDone, true, 1, "Svc installed successfully\n"},
      {Outcome::kDone, Outcome::kDone, true, 0, "Svc removed successfully\n"},
      {Outcome::kStillRunning, Outcome::kExists, false, 1, "Svc is still Running\nSvc already exists\n"},
      {Outcome::kNotInstalled, Outcome::kFailed, false, 1, "Svc could not be changed: denied\n"},
  };
  for (const auto& c : cases) {
    int installs = 0;
    lx::ServiceWrapper wrapper("Svc", std::make_unique<ScriptedInstaller>(c.install, c.uninstall, &installs));
    testing::internal::CaptureStdout();
    EXPECT_EQ(wrapper.RegisterService(), c.result);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(installs, c.installs);
  }
}

TEST(ServiceWrapper, RunRefusesWithoutNameOrCallbacks) {
  lx::ServiceWrapper unnamed("");
  EXPECT_FALSE(unnamed.RunService([] {}, [] {}));
  lx::ServiceWrapper named("Svc");
  EXPECT_FALSE(named.RunService(nullptr, [] {}));
  EXPECT_FALSE(named.RunService([] {}, nullptr));
}

// The test service as a child whose standard output the test reads line by line.
class ServiceProcess {
 public:
  explicit ServiceProcess(const std::vector<std::string>& arguments) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<std::string> all{LX_TEST_SERVICE_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&m_pid, LX_TEST_SERVICE_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    m_out = fds[0];
  }
  ~ServiceProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    close(m_out);
  }

  // The next line within 20 s; empty at the end of the output or on time-out.
  std::string NextLine() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      if (const auto end = m_held.find('\n'); end != std::string::npos) {
        std::string line = m_held.substr(0, end);
        m_held.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{m_out, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char buffer[256];
      const ssize_t n = read(m_out, buffer, sizeof buffer);
      if (n <= 0) return {};
      m_held.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void Signal(int signal) { kill(m_pid, signal); }
  int ExitCode() {
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_held;
};

TEST(ServiceWrapperProcess, RunsInTheForegroundUntilTerminated) {
  for (const int signal : {SIGTERM, SIGINT}) {
    ServiceProcess service({});
    EXPECT_EQ(service.NextLine(), "LxWrapperTestService started");
    ASSERT_EQ(service.NextLine(), "body running");
    service.Signal(signal);
    EXPECT_EQ(service.NextLine(), "LxWrapperTestService stopping");
    EXPECT_EQ(service.NextLine(), "body returns");
    EXPECT_EQ(service.ExitCode(), lx::kServiceExitDone);
  }
}

TEST(ServiceWrapperProcess, BadCommandLinesSayWhyAndFail) {
  const auto out = lx::RunProgramForOutput(LX_TEST_SERVICE_PROGRAM, {LX_TEST_SERVICE_PROGRAM, "-Bogus"}, nullptr, true);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->output,
            "LxServiceWrapperTestService: Not a valid option: -Bogus\n"
            "usage: LxWrapperTestService [-Service, -InstallService (-Install), -UninstallService (-Uninstall)]\n");
  EXPECT_EQ(out->exit.code, lx::kServiceExitBadUsage);
  const auto letter = lx::RunProgramForOutput(LX_TEST_SERVICE_PROGRAM, {LX_TEST_SERVICE_PROGRAM, "Install"});
  ASSERT_TRUE(letter);
  EXPECT_EQ(letter->output, "Invalid argument delimiter: Use either '-' or '/'\n");
  EXPECT_EQ(letter->exit.code, lx::kServiceExitBadUsage);
}

}  // namespace
