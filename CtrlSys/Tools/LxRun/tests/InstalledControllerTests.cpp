// The controller as an installed host runs it: `cmake --install` of this build into a temporary
// DESTDIR, and then nothing of the build folder. The registration step of the install tree, run
// twice, registers every program and module of the tree and the second time writes the same
// entries; LxRun of the install tree, with no library path set, comes up on a demo site in a
// network namespace of the test's own (root only), takes and reads back through the client
// protocol's port 9193 as a client program would, maps no file of the build folder into any of
// its processes, and stops cleanly on Ctrl-C; `LxRun --installed` of the bare tree refuses to start
// without the configuration the setup program makes. The systemd units name the programs and the install
// root of the prefix given at install time, whatever the prefix was at configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RunCommandFixture.h"
#include "SystemRegistration.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

namespace fs = std::filesystem;
using lx::run::testing::ReadWholeFile;

constexpr std::uint32_t kLoopback = 0x7F000001u;
// Demo site: sources 1..32, destinations 33..64; video (level 1) on the virtual router.
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kOperator = 2;

// PATH without the entries inside `folder`.
std::string PathWithout(const std::string& folder) {
  const char* path = std::getenv("PATH");
  std::stringstream entries(path != nullptr ? path : "");
  std::string kept;
  for (std::string entry; std::getline(entries, entry, ':');) {
    if (entry.rfind(folder, 0) == 0) continue;
    kept += (kept.empty() ? "" : ":") + entry;
  }
  return kept;
}

// The lines of /proc/<pid>/maps of the processes whose program lies in `binDir` that name a file
// inside `folder`, and the programs of those processes.
void FilesMappedFrom(const std::string& binDir, const std::string& folder, std::vector<std::string>* programs,
                     std::vector<std::string>* mapped) {
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    const std::optional<std::string> path = lx::ProcessProgramPath(pid);
    if (!path || fs::path(*path).parent_path() != fs::path(binDir)) continue;
    programs->push_back(fs::path(*path).filename().string());
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
      if (line.find(folder) != std::string::npos) mapped->push_back(programs->back() + ": " + line);
    }
  }
}

// The lines of `file` that start with `key`, without it.
std::vector<std::string> ValuesOf(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) values.push_back(line.substr(key.size()));
  }
  return values;
}

TEST(InstalledUnits, NameTheProgramsAndTheInstallRootOfThePrefixGivenAtInstall) {
  std::string pattern = (fs::temp_directory_path() / "lxunits.XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string destdir = pattern;
  const std::string prefix = "/srv/lx-other-prefix";
  ::setenv("DESTDIR", destdir.c_str(), 1);
  const std::optional<int> installed =
      lx::RunProgramAndWait(LX_CMAKE_COMMAND, {"--install", LX_BUILD_FOLDER, "--prefix", prefix});
  ::unsetenv("DESTDIR");
  ASSERT_EQ(installed, 0);
  for (const char* unit : {"LxAgent.service", "LxMasterCO.service"}) {
    SCOPED_TRACE(unit);
    const std::string file = destdir + prefix + "/" + LX_INSTALL_LIBDIR + "/systemd/system/" + unit;
    const std::vector<std::string> starts = ValuesOf(file, "ExecStart=");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(fs::path(starts[0]).parent_path(), fs::path(prefix) / LX_INSTALL_BINDIR);
    EXPECT_TRUE(fs::is_regular_file(destdir + starts[0])) << starts[0] << " is not installed";
    const std::vector<std::string> environment = ValuesOf(file, "Environment=");
    EXPECT_NE(std::find(environment.begin(), environment.end(), "LX_INSTALL_ROOT=" + prefix), environment.end());
  }
  fs::remove_all(destdir);
}

class InstalledController : public lx::run::testing::RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(lx::run::testing::EnterTestNamespaceAndFolder("lxinstall", &m_dir));
    if (IsSkipped()) return;
    ::setenv("DESTDIR", (m_dir + "/root").c_str(), 1);
    const std::optional<int> installed = lx::RunProgramAndWait(LX_CMAKE_COMMAND, {"--install", LX_BUILD_FOLDER});
    ::unsetenv("DESTDIR");
    ASSERT_EQ(installed, 0) << "cmake --install " << LX_BUILD_FOLDER << " failed";
    m_prefix = m_dir + "/root" + LX_INSTALL_PREFIX;
    m_binDir = m_prefix + "/" + LX_INSTALL_BINDIR;
    // Nothing the programs are started with leads to the build folder.
    for (const char* variable : {"LD_LIBRARY_PATH", "LX_BUILD_BIN", "LX_INSTALL_ROOT", "LX_USERLOCAL_ROOT",
                                 "LX_REGISTRY_DIR", "LX_BUS_SERVICE_DIR", "LX_BUS_ADDRESS"}) {
      ::unsetenv(variable);
    }
    ::setenv("PATH", PathWithout(LX_BUILD_FOLDER).c_str(), 1);
    m_site = lx::run::ControllerSite::At(m_dir + "/site", m_binDir);
  }

  std::string m_prefix;
  std::string m_binDir;
};

TEST_F(InstalledController, TheRegistrationStepRegistersEveryProgramAndModuleAndAgainTheSame) {
  const std::string root = m_dir + "/registered";
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  ::setenv("LX_BUS_ADDRESS", ("unix:path=" + root + "/bus").c_str(), 1);
  ASSERT_EQ(lx::RunProgramAndWait(m_binDir + "/LxRegister", {}), 0);
  const std::string first = ReadWholeFile(root + "/etc/HKLM.reg");
  for (const std::string& module : lx::run::SystemModules()) {
    EXPECT_NE(first.find("\"" + lx::run::ModuleFolderOf(m_binDir) + "/" + module + "\""), std::string::npos)
        << module << " is not registered from the install tree";
  }
  for (const lx::run::SystemProgram& program : lx::run::SystemPrograms()) {
    if (!lx::run::HasRegistration(program)) continue;
    EXPECT_NE(first.find(m_binDir + "/" + program.program), std::string::npos)
        << program.program << " is not registered from the install tree";
  }
  EXPECT_EQ(first.find(LX_BUILD_FOLDER), std::string::npos) << "the registry names the build folder:\n" << first;

  ASSERT_EQ(lx::RunProgramAndWait(m_binDir + "/LxRegister", {}), 0);
  EXPECT_EQ(ReadWholeFile(root + "/etc/HKLM.reg"), first);
}

// The install tree alone, before the setup program made a configuration: the installed mode builds
// nothing there and says what is missing.
TEST_F(InstalledController, TheInstalledModeRefusesATreeWithoutItsConfiguration) {
  const std::string output = m_dir + "/installed.out";
  std::string error;
  auto run = lx::ChildProcess::Start(m_binDir + "/LxRun", {"--installed"}, &error, output);
  ASSERT_TRUE(run) << error;
  EXPECT_EQ(run->WaitFor(std::chrono::seconds(30)), 1);
  const std::string text = ReadWholeFile(output);
  EXPECT_NE(text.find(m_prefix + "/etc/HKLM.reg is missing"), std::string::npos) << text;
  EXPECT_NE(text.find("LX4000Se"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(m_prefix + "/etc/HKLM.reg"));
  EXPECT_FALSE(fs::exists(m_prefix + "/db")) << "a catalog was built in the install tree";
}

TEST_F(InstalledController, RunsFromTheInstallTreeAloneTakesThroughTheClientPortAndStopsCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(1));

  std::vector<std::string> programs, mapped;
  FilesMappedFrom(m_binDir, LX_BUILD_FOLDER, &programs, &mapped);
  for (const char* program : {"LxSupervisor", "LxAgent", "LxMasterCO", "LXDB", "LxRtrServerCO", "LxDistributorCO"}) {
    EXPECT_NE(std::find(programs.begin(), programs.end(), program), programs.end())
        << program << " does not run from " << m_binDir;
  }
  EXPECT_EQ(mapped, std::vector<std::string>{});

  {
    CEECPProtocolClient client(kLoopback, lx::run::kClientProtocolPort);
    LxDevTakeData2 take{};
    take.lDstVLID = kVideo;
    take.lSrcDevID = 5;
    take.lSrcVLID = kVideo;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(client.TakeByMode(kOperator, 42, lxbFalse, {take}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

    std::vector<LxDevDstXPTInfo> xpt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      ASSERT_EQ(client.GetXPTForDsts({{42, kVideo}}, &xpt, &status), S_OK);
      ASSERT_EQ(xpt.size(), 1u);
    } while (xpt[0].lSrcDevID != 5 && std::chrono::steady_clock::now() < deadline &&
             (std::this_thread::sleep_for(std::chrono::milliseconds(50)), true));
    EXPECT_EQ(xpt[0].lSrcDevID, 5);
  }

  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
