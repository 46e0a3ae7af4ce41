// The engine on a serial line in SW-P-02, the other end of a socat pseudo-terminal pair driven
// by a scripted SW-P-02 controller in a process of its own, with a router interface in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FakeRouterInterface.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/ChildProcess.h"
#include "ProbelProtocol.h"

namespace {

using namespace std::chrono_literals;

constexpr int kComPort = 9;

class ProbelSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("probel-serial." + std::to_string(::getpid()));
    std::filesystem::create_directories(m_dir);
    std::string error;
    m_socat = lx::ChildProcess::Start("/usr/bin/socat", {"pty,raw,echo=0,link=" + (m_dir / "interface").string(),
                                                         "pty,raw,echo=0,link=" + (m_dir / "controller").string()},
                                      &error);
    ASSERT_TRUE(m_socat) << error;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(std::filesystem::exists(m_dir / "interface") && std::filesystem::exists(m_dir / "controller")) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(m_dir / "controller"));
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, lx::kSerialPortsKey)
                  .WriteString("COM" + std::to_string(kComPort), (m_dir / "interface").string()),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    if (m_engine) m_engine->Stop();
    m_engine.reset();
    if (m_socat) m_socat->Stop(SIGTERM);
    std::filesystem::remove_all(m_dir);
  }

  // Runs the controller's script; its output lines.
  std::vector<std::string> RunController(const std::string& script) {
    const auto file = m_dir / "script";
    std::ofstream(file) << script;
    const auto output = lx::RunProgramForOutput(
        "/usr/bin/env", {"env", "python3", LX_SWP02_PEER, (m_dir / "controller").string(), file.string()});
    std::vector<std::string> lines;
    if (!output) return lines;
    std::istringstream text(output->output);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }

  lx::testing::TempRegistry m_registry;
  std::filesystem::path m_dir;
  std::unique_ptr<lx::ChildProcess> m_socat;
  FakeRouterInterface m_router;
  std::unique_ptr<CProbelProtocol> m_engine;
};

TEST_F(ProbelSerial, ConnectsBecomeTakesAndInterrogatesAreAnsweredOverTheLine) {
  const std::string setup = "S," + std::to_string(kComPort) + ",38400,N81";
  m_router.levels = {{4, {1, 16, 1, 16}}, {5, {1, 200, 1, 200}}};
  m_router.appParams = "LS={4,5} OFFSET=1";
  m_router.setupText = setup;
  m_engine = std::make_unique<CProbelProtocol>(nullptr, [] { return true; });
  ASSERT_TRUE(m_engine->Initialize(setup));
  m_engine->SetRouterInterface(&m_router);
  ASSERT_TRUE(m_engine->IsStarted());
  // Destination 3 and source 1 on the first level; destination 150 (the second level's port
  // 135) from source 20 (the second level's port 5); a connect with a wrong checksum is ignored;
  // a destination fed by no source is told source 1023.
  const auto lines = RunController("connect 3 1\nquiet 800\ninterrogate 3\nquiet 800\nconnect 150 20\nquiet 800\n"
                                   "badconnect 4 4\nquiet 500\ninterrogate 5\nquiet 800\n");
  EXPECT_EQ(lines, (std::vector<std::string>{"msg ff0400030178", "msg ff0300030179", "msg ff0410161442",
                                             "msg ff0307057f72"}))
      << ::testing::PrintToString(lines);
  ASSERT_EQ(m_router.Takes().size(), 2u);
  EXPECT_EQ(m_router.Takes()[0].lPhysLevelID, 4);
  EXPECT_EQ(m_router.Takes()[0].lDstPort, 4);
  EXPECT_EQ(m_router.Takes()[0].lSrcPort, 2);
  EXPECT_EQ(m_router.Takes()[1].lPhysLevelID, 5);
  EXPECT_EQ(m_router.Takes()[1].lDstPort, 135);
  EXPECT_EQ(m_router.Takes()[1].lSrcPort, 5);
}

}  // namespace
