// The panel server program on a private bus, started on demand and initialised by this test as
// the system master would (the database server's object, the demo site), with its panel ports
// and LXEP port moved to free ones: how it ends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxCPServer.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "testutils/FreePort.h"

namespace {

using lx::panel::testing::FreePort;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kExitLine = "Panel Server process exiting.";

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

class PanelServerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    m_userLocal = fs::temp_directory_path() / ("lxpanelsrv.userlocal." + std::to_string(getpid()));
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, m_bus.Root());
    if (!m_site) GTEST_SKIP() << skip;
    const auto key = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    key.WriteDword("PanelReceivePort", FreePort(SOCK_DGRAM));
    key.WriteDword("PanelSendPort", FreePort(SOCK_DGRAM));
    key.WriteDword("PanelServerPort", FreePort(SOCK_STREAM));
    for (const char* program : {LX_LXDB_PROGRAM, LX_PANEL_SERVER_PROGRAM}) {
      ASSERT_EQ(std::system(("'" + std::string(program) + "' /RegServer").c_str()), 0) << program;
    }
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxPanelServer, nullptr, CLSCTX_LOCAL_SERVER, ILxMajorComponentItf::kIid,
                               m_major.PutVoid()),
              S_OK);
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_major->Initialize(m_data.Get(), 0, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
    ComPtr<ILxComponent3Itf> component;
    ASSERT_EQ(m_major->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
    LxComponentData data{};
    ASSERT_EQ(component->GetComponentData(&data, &status), S_OK);
    ASSERT_EQ(data.eHealthState, chsLxOK) << "the panel server runs its port and its panel session";
    m_pid = data.lProcessID;
  }

  void TearDown() override {
    m_major = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    fs::remove_all(m_userLocal);
  }

  bool ProgramEnded() {
    const fs::path proc = "/proc/" + std::to_string(m_pid);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return !fs::exists(proc);
  }

  std::string Log() {
    std::ifstream in(m_userLocal / "logs" / "PanelServer.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  fs::path m_userLocal;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxMajorComponentItf> m_major;
  std::int32_t m_pid = 0;
};

// A signal (the bus going ends it the same way) makes it quit without a shut-down: it still stops
// its port and its panel server, and logs its end, before main returns.
TEST_F(PanelServerProgram, ToldToQuitWithoutAShutDownStopsBeforeItEnds) {
  ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
  ASSERT_TRUE(ProgramEnded());
  EXPECT_EQ(Occurrences(Log(), kExitLine), 1u) << Log();
}

// Shut down twice at once: one stop, and the process ends.
TEST_F(PanelServerProgram, ShutDownTwiceStopsOnce) {
  ASSERT_EQ(m_major->Shutdown(), S_OK);
  m_major->Shutdown();  // answered, or not once the process has ended: either way nothing more stops
  ASSERT_TRUE(ProgramEnded());
  EXPECT_EQ(Occurrences(Log(), kExitLine), 1u) << Log();
}

}  // namespace
