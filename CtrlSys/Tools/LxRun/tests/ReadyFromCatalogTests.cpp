// "Ready." as the catalog has it: on a site whose catalog gives this host several Probel
// applications of both protocols over TCP, several ES-Bus lines (each a socat pseudo-terminal
// pair), the S-Bus interface's R80, the native-protocol interface and the panel server, every
// application of this host's App rows is asked the moment the run says "Ready.", each as its kind
// of peer asks it, and answers; over a few starts (root only: a network namespace of the test's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ControllerSite.h"
#include "Database/DemoSite.h"
#include "PeersAtReady.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Serial/SerialPort.h"
#include "Platform/Sys/ChildProcess.h"
#include "RunCommandFixture.h"
#include "Server/Panels/PnlSrvr/testutils/ScriptedPanel.h"
#include "SiteCatalog.h"
#include "Utilities/Core/testutils/WaitUntil.h"

namespace lx::run::testing {
namespace {

using namespace std::chrono_literals;

constexpr int kStarts = 3;
// How "Ready." names an application whose interface has not tried its peer yet: the S-Bus
// interface's first connection waits for its controller side to open, which takes longer than
// the rest of the start.
constexpr const char* kUntried = "has not tried to reach its peer yet";
constexpr int kExtraProbel = 4;  // besides the demo's SW-P-08 application, half of them SW-P-02
constexpr int kExtraEsBus = 2;   // besides the demo's line
constexpr int kFirstExtraId = 100;
constexpr std::uint16_t kR80Port = 8004;
constexpr std::uint16_t kPanelAcknowledge = 260;

class ReadyFromCatalog : public RunCommandFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SetUpSite({"LxRun"}));
    if (IsSkipped()) return;
    std::string error;
    int id = kFirstExtraId;
    for (int n = 1; n <= kExtraProbel; ++n, ++id) {
      const bool swp08 = n % 2 == 0;
      const std::string setup = "E,127.0.0.1:" + std::to_string(lx::demo::kDemoProbelPort + n) + (swp08 ? " !P8" : "");
      ASSERT_NO_FATAL_FAILURE(AddApplication(id, "PROBEL" + std::to_string(n), 1, setup,
                                             swp08 ? "OFFSET=1 LS={1,2,3}" : "OFFSET=1 LS={1}"));
    }
    for (int n = 1; n <= kExtraEsBus; ++n, ++id) {
      ASSERT_NO_FATAL_FAILURE(AddApplication(id, "ESBUS" + std::to_string(n), 0,
                                             "S," + std::to_string(lx::demo::kDemoEsBusComPort + n) + ",38400,N81",
                                             "UID=2,SL=1"));
    }
    // Each ES-Bus line of the catalog, wherever its application is, is a pseudo-terminal pair.
    for (const int com : CatalogComPorts()) ASSERT_NO_FATAL_FAILURE(AddLine(com));
  }
  void TearDown() override {
    RunCommandFixture::TearDown();
    for (auto& [com, line] : m_lines) line->Stop(SIGTERM);
  }

  void AddApplication(int id, const std::string& name, int type, const std::string& setup, const std::string& params) {
    std::string error;
    const std::string row = std::to_string(id);
    ASSERT_EQ(ChangeSiteCatalog("INSERT INTO ControlPoint (ControlPoint_ID, ControlPoint_Host, ControlPoint_SetupParams, "
                                "ControlPoint_Description) VALUES (" + row + ", 1, '" + setup + "', '" + name + "')",
                                &error),
              S_OK)
        << error;
    ASSERT_EQ(ChangeSiteCatalog("INSERT INTO App (App_ID, App_Name, App_ControlPoint, App_Type, App_Params, "
                                "App_RunCondition, App_RunPriority, App_LocalLogMode) VALUES (" + row + ", '" + name +
                                "', " + row + ", " + std::to_string(type) + ", '" + params + "', 1, 0, 3)",
                                &error),
              S_OK)
        << error;
  }

  // The COM ports of the catalog's serial control points ("S,<port>,...").
  std::vector<int> CatalogComPorts() const {
    std::vector<int> ports;
    for (const std::string& setup : CatalogTexts("SELECT ControlPoint_SetupParams FROM ControlPoint")) {
      if (setup.rfind("S,", 0) == 0) ports.push_back(std::stoi(setup.substr(2)));
    }
    return ports;
  }
  std::string SetupOf(const ConfiguredApp& app) const {
    const std::vector<std::string> texts = CatalogTexts(
        "SELECT ControlPoint_SetupParams FROM App INNER JOIN ControlPoint ON App_ControlPoint = ControlPoint_ID "
        "WHERE App_ID = " + std::to_string(app.id));
    return texts.empty() ? "" : texts.front();
  }

  // COM<port> of the site's registry: the interface's end of a new pseudo-terminal pair.
  void AddLine(int com) {
    const std::string interface = m_dir + "/com" + std::to_string(com);
    std::string error;
    auto line = ChildProcess::Start(
        "/usr/bin/socat", {"pty,raw,echo=0,link=" + interface, "pty,raw,echo=0,link=" + interface + ".master"}, &error);
    ASSERT_TRUE(line) << error;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(interface + ".master") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(std::filesystem::exists(interface + ".master"));
    ASSERT_EQ(RegistryKey::Create(HKEY_LOCAL_MACHINE, kSerialPortsKey).WriteString("COM" + std::to_string(com), interface),
              ERROR_SUCCESS);
    m_lines.emplace(com, std::move(line));
  }

  // Asks the application as its peer would; true when it answers. `r80` is the R80;
  // `atReady`, the console up to "Ready.".
  bool Ask(const SystemProgram& program, const ConfiguredApp& app, const AnsweringR80& r80, const std::string& atReady,
           std::string* how) {
    const std::string setup = SetupOf(app);
    const std::string name = program.program;
    if (name == "LxExternalProbelCO") {
      const std::size_t colon = setup.find(':');
      const bool swp08 = setup.find("!P8") != std::string::npos;
      *how = std::string(swp08 ? "a SW-P-08" : "a SW-P-02") + " interrogate on " + setup;
      return colon != std::string::npos &&
             ProbelInterrogateAnswered(static_cast<std::uint16_t>(std::stoi(setup.substr(colon + 1))), swp08);
    }
    if (name == "LxExItf") {
      *how = "an ES-Bus frame on " + setup;
      return EsBusFrameAcknowledged(m_dir + "/com" + std::to_string(std::stoi(setup.substr(2))) + ".master");
    }
    if (name == "LxSonyROT16SBus") {
      *how = "the R80's connection from the interface";
      if (r80.Connections() > 0) return true;
      // Named at "Ready." as not tried yet, it connects once it tries.
      const std::string named = "application " + std::to_string(app.id) + " (" + app.name + ") yet: its interface ";
      if (atReady.find(named + kUntried) == std::string::npos) return false;
      *how += ", named at \"Ready.\" as not tried yet";
      return lx::testing::WaitUntil([&r80] { return r80.Connections() > 0; }, 60s);
    }
    if (name == "LxNPExternal") {
      *how = "the native-protocol example";
      const std::string answers = m_dir + "/nc" + std::to_string(app.id) + ".out";
      std::filesystem::remove(answers);  // the output of an earlier start's
      std::string error;
      auto nc = ChildProcess::Start("/bin/bash", {"-c", kNativeExample}, &error, answers);
      if (!nc) return false;
      if (!nc->WaitFor(20s)) nc->Stop(SIGKILL);
      *how += " (answered \"" + ReadWholeFile(answers) + "\")";
      return ReadWholeFile(answers) == kNativeExampleAnswers;
    }
    *how = "no peer this test knows";
    return false;
  }

  std::map<int, std::unique_ptr<ChildProcess>> m_lines;  // by COM port
};

TEST_F(ReadyFromCatalog, EveryApplicationOfThisHostAnswersAtReady) {
  const std::optional<HostCatalog> catalog = m_site.ReadHostCatalog();
  ASSERT_TRUE(catalog);
  ASSERT_TRUE(catalog->hostFound) << catalog->hostName;
  for (int run = 1; run <= kStarts; ++run) {
    SCOPED_TRACE("start " + std::to_string(run));
    const int listener = ListenAsPeer(kR80Port);
    ASSERT_GE(listener, 0) << "the R80's port";
    const AnsweringR80 r80(listener);
    ASSERT_NO_FATAL_FAILURE(StartUntilReady(run));
    // At once, each as its peer does: the panel, then every application of this host's App rows.
    lx::panel::testing::ScriptedPanel panel(lx::demo::kDemoPanelReceivePort);
    panel.Announce(16, 20);
    int asked = 0;
    const std::string atReady = ReadWholeFile(Output(run));
    for (const ConfiguredApp& app : catalog->apps) {
      for (const SystemProgram& program : SystemPrograms()) {
        if (!program.marksServing || !RunsFor(program, app)) continue;
        std::string how;
        EXPECT_TRUE(Ask(program, app, r80, atReady, &how))
            << program.program << " did not answer application " << app.id << " (" << app.name << ") at \"Ready.\" to "
            << how << ":\n" << ReadWholeFile(Output(run));
        ++asked;
      }
    }
    EXPECT_GE(asked, 1 + kExtraProbel + 1 + kExtraEsBus + 2) << "applications asked";
    EXPECT_TRUE(panel.WaitFor(kPanelAcknowledge, 2s)) << "the panel's announcement was not answered:\n"
                                                      << ReadWholeFile(Output(run));
    const std::string output = ReadWholeFile(Output(run));
    // Nothing else is named: every application served at "Ready." but one not tried yet.
    const auto count = [&atReady](const std::string& part) {
      std::size_t found = 0;
      for (std::size_t at = atReady.find(part); at != std::string::npos; at = atReady.find(part, at + 1)) ++found;
      return found;
    };
    EXPECT_EQ(count("does not serve"), count(kUntried)) << output;
    EXPECT_EQ(count("cannot serve"), 0u) << output;
    ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(run));
  }
}

// An R80 that refuses the interface's connection (nothing listens at its address): named at
// "Ready." as not tried yet, or as not there once the interface has tried, the refusal is told
// on the console when it comes after "Ready."; the last word of it is never "not tried yet".
TEST_F(ReadyFromCatalog, AnR80ThatRefusesIsToldAsNotThere) {
  const std::optional<HostCatalog> catalog = m_site.ReadHostCatalog();
  ASSERT_TRUE(catalog);
  const SystemProgram* sbus = nullptr;
  for (const SystemProgram& program : SystemPrograms()) {
    if (std::string(program.program) == "LxSonyROT16SBus") sbus = &program;
  }
  ASSERT_TRUE(sbus);
  const auto app = std::find_if(catalog->apps.begin(), catalog->apps.end(),
                                [sbus](const ConfiguredApp& each) { return RunsFor(*sbus, each); });
  ASSERT_NE(app, catalog->apps.end()) << "the site has no R80";
  const auto started = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(1));
  const std::string refused = "S-Bus interface LxSonyROT16SBus does not serve application " + std::to_string(app->id) +
                              " (" + app->name + "): what it reaches its peer through is not there";
  ASSERT_NO_FATAL_FAILURE(WaitForLine(1, refused, started));
  const std::string output = ReadWholeFile(Output(1));
  EXPECT_EQ(output.find(kUntried, output.find(refused)), std::string::npos) << output;
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
}

}  // namespace
}  // namespace lx::run::testing
