// A scratch root for the installation steps: an account database with root alone, an empty
// registry under its install root, and the log of the steps' lines.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <vector>

#include "HostFiles.h"
#include "Platform/Sys/testutils/AsAccount.h"
#include "SetupSteps.h"

namespace lx::setup::test {

// The install log of the scratch root, relative to it.
inline constexpr const char* kInstallLog = "var/opt/quorvex/ardo/userlocal/logs/installation/Lx4000Install.log";

// The environment variable `name` set to `value` (or unset, without one) until the end of the
// scope, then as it was.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_name(name) {
    if (const char* was = ::getenv(name)) m_was = was;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (m_was) {
      ::setenv(m_name, m_was->c_str(), 1);
    } else {
      ::unsetenv(m_name);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* m_name;
  std::optional<std::string> m_was;
};

class ScratchRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lxsetup.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    // The services account reaches its own folders under it, as under a host's "/".
    std::filesystem::permissions(m_root, std::filesystem::perms(0755));
    std::filesystem::create_directories(m_root / "etc");
    Write("etc/passwd", "root:x:0:0:root:/root:/bin/bash\n");
    Write("etc/group", "root:x:0:\n");
    options.root = m_root;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

  void Write(const std::string& relative, const std::string& text) {
    std::filesystem::create_directories((m_root / relative).parent_path());
    std::ofstream(m_root / relative, std::ios::trunc) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ostringstream out;
    out << std::ifstream(m_root / relative).rdbuf();
    return out.str();
  }
  std::filesystem::path Path(const std::string& relative) const { return m_root / relative; }
  // The uid and gid of an account of the scratch root.
  std::pair<uid_t, gid_t> AccountIds(const std::string& name) {
    std::istringstream passwd(Read("etc/passwd"));
    for (std::string line; std::getline(passwd, line);) {
      if (line.rfind(name + ":", 0) != 0) continue;
      std::vector<std::string> f;
      std::istringstream fields(line);
      for (std::string x; std::getline(fields, x, ':');) f.push_back(x);
      return {static_cast<uid_t>(std::stoul(f[2])), static_cast<gid_t>(std::stoul(f[3]))};
    }
    ADD_FAILURE() << "no account " << name;
    return {0, 0};
  }
  // The gid of a group of the scratch root.
  gid_t GroupId(const std::string& name) {
    SetupLog log(InstallLogPath(options));
    const SetupContext c{options, log};
    for (const GroupEntry& g : ReadGroups(c)) {
      if (g.name == name) return g.gid;
    }
    ADD_FAILURE() << "no group " << name;
    return 0;
  }
  // Runs `plant` in a child process of the services account (never as root).
  void AsServicesAccount(const std::function<bool()>& plant) {
    const auto [uid, gid] = AccountIds(LX_SETUP_SERVICE_USER);
    ASSERT_NE(uid, 0u);
    ASSERT_EQ(lx::testing::RunAsAccount(uid, gid, [&] { return plant() ? 0 : 1; }).code, 0)
        << "the services account could not do its part";
  }

  // Runs one step on a context of its own; the failures it logged in *failures. A step that
  // succeeds has logged none.
  bool RunStep(bool (*step)(SetupContext&), int* failures = nullptr) {
    SetupLog log(InstallLogPath(options));
    SetupContext c{options, log};
    const bool ok = step(c);
    if (ok) {
      EXPECT_EQ(log.Failures(), 0);
    }
    if (failures) *failures = log.Failures();
    return ok;
  }

  // Has systemd run the scratch root, as far as the steps ask it: a stand-in for its tool that
  // keeps which units run (`running` at first; stop and start change it), answers is-active
  // from that, and keeps every command it is given (ServiceManagerCalls).
  void FakeServiceManager(const std::vector<std::string>& running) {
    std::string units;
    for (const std::string& u : running) units += u + "\n";
    Write("run/lx-units", units);
    Write("run/lx-calls", "");
    const std::string state = Path("run/lx-units").string();
    Write("usr/bin/systemctl",
          "#!/bin/sh\n"
          "state='" + state + "'\n"
          "echo \"$*\" >> '" + Path("run/lx-calls").string() + "'\n"
          "verb=$1; shift\n"
          "case $verb in\n"
          "is-active) for u; do if grep -qx \"$u\" \"$state\"; then echo active; else echo inactive; fi; done ;;\n"
          "stop) for u; do grep -vx \"$u\" \"$state\" > \"$state.new\"; mv \"$state.new\" \"$state\"; done ;;\n"
          "start) for u; do echo \"$u\" >> \"$state\"; done ;;\n"
          "esac\n"
          "exit 0\n");
    std::filesystem::permissions(Path("usr/bin/systemctl"), std::filesystem::perms(0755));
    options.serviceManager = Path("usr/bin/systemctl").string();
  }
  std::vector<std::string> ServiceManagerCalls() const { return Lines(Read("run/lx-calls")); }
  std::vector<std::string> RunningUnitsOfTheFake() const { return Lines(Read("run/lx-units")); }
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  SetupOptions options;

 private:
  std::filesystem::path m_root;
};

}  // namespace lx::setup::test
