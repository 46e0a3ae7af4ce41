// A 4703 on the demo site against a single active controller (root only): the panel server
// with the 4703 model serves a scripted panel, a python3 process speaking the panel protocol on
// UDP. The panel selects a destination and a source, takes, sees a change made by another
// client, locks the destination and runs the demo salvo, and each step shows in its lamps and
// display texts.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "Database/DemoSite.h"
#include "testutils/PanelServerFixture.h"
#include "DistributorTestSupport.h"
#include "Lx4703.h"
#include "PanelServer.h"
#include "SingleControllerRig.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {
namespace {

// Demo panel buttons.
enum : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kSrc3 = 2, kDst1 = 8, kDst2 = 9, kPageUp = 15, kSourceMode = 16, kSalvo = 18, kTake = 19,
  kLock = 23,
};
constexpr std::uint8_t kType4703 = 7;
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kOtherUser = 1;

class ActiveController final : public IControllerState {
 public:
  bool IsActive() override { return true; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

// The python3 panel, one command line in and one answer line out.
class ScriptProcess {
 public:
  explicit ScriptProcess(std::uint16_t serverPort) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string port = std::to_string(serverPort);
      execlp("python3", "python3", LX_SCRIPTED_PANEL, port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_toScript = fdopen(in[1], "w");
    m_fromScript = fdopen(out[0], "r");
  }
  ~ScriptProcess() {
    if (m_toScript) fclose(m_toScript);  // the script ends at the end of its input
    if (m_fromScript) fclose(m_fromScript);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

  std::string Command(const std::string& line) {
    if (!m_toScript || !m_fromScript) return "no script";
    std::fprintf(m_toScript, "%s\n", line.c_str());
    std::fflush(m_toScript);
    char answer[1024] = {};
    if (!std::fgets(answer, sizeof answer, m_fromScript)) return "no answer";
    std::string text(answer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Presses a button and waits for a display whose text holds `text` and whose lamp of
  // `button` is `lamp`; the last display seen when none does.
  std::string PressUntil(std::int32_t press, const std::string& text, std::int32_t button, int lamp) {
    Command("press " + std::to_string(press));
    return WaitFor(text, button, lamp);
  }
  std::string WaitFor(const std::string& text, std::int32_t button, int lamp) {
    std::string seen;
    for (int display = 0; display < 20; ++display) {
      seen = Command("wait " + text);
      if (seen.rfind("ok ", 0) != 0) return seen;
      if (Lamp(seen, button) == lamp) return "ok";
    }
    return seen;
  }

 private:
  static int Lamp(const std::string& answer, std::int32_t button) {
    const std::size_t bar = answer.rfind('|');
    const std::size_t at = bar + 1 + static_cast<std::size_t>(2 * button);
    if (bar == std::string::npos || at + 2 > answer.size()) return -1;
    return std::stoi(answer.substr(at, 2), nullptr, 16);
  }

  pid_t m_pid = -1;
  FILE* m_toScript = nullptr;
  FILE* m_fromScript = nullptr;
};

class Lx4703EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string error = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << error;
    ASSERT_EQ(error, "");
    // The panel's configuration file and the demo salvo's, under the install root.
    const std::string install = m_rig.Root().string();
    std::string written;
    ASSERT_EQ(lx::demo::WritePanelConfigFiles(install, &written), S_OK) << written;
    std::ofstream salvoFile(install + "/usersys/live/DEMO.sal", std::ios::binary);
    for (const std::string& line : lx::demo::DemoSalvoLines()) salvoFile << line;
    salvoFile.close();
    RegisterLx4703(m_models);
    const PanelServerSettings settings = testing::LoopbackPanelServerSettings(true);
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(settings), sLxSuccess);
    m_panel = std::make_unique<ScriptProcess>(m_server->Session()->ReceivePort());
  }
  void TearDown() override {
    m_panel.reset();
    if (m_server) m_server->Stop();
    m_server.reset();
    m_rig.Stop();
  }

  lx::distributor::testing::SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM,
                                                       LX_CTRLSTATE_SERVICE_PROGRAM,
                                                       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  CLogFileManager2 m_log;
  ActiveController m_controller;
  PanelModelRegistry m_models;
  std::unique_ptr<CPanelServer> m_server;
  std::unique_ptr<ScriptProcess> m_panel;
};

TEST_F(Lx4703EndToEnd, RoutesLocksAndRunsASalvoFromThePanel) {
  ScriptProcess& panel = *m_panel;
  ASSERT_EQ(panel.Command("announce " + std::to_string(lx::demo::kDemoPanel4703) + " " + std::to_string(kType4703)),
            "ok");
  // The configured destination DST01 in source mode.
  ASSERT_EQ(panel.WaitFor("", kDst1, 0x21), "ok");
  ASSERT_EQ(panel.PressUntil(kDst2, "", kDst2, 0x21), "ok") << "another destination";
  ASSERT_EQ(panel.PressUntil(kDst1, "", kDst1, 0x21), "ok");

  ASSERT_EQ(panel.PressUntil(kSrc2, "", kTake, 0x11), "ok") << "a preset lights TAKE";
  ASSERT_EQ(panel.PressUntil(kTake, "SRC02", kSrc2, 0x22), "ok") << "the take comes back as the current source";

  // Another client switches DST01's video.
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->TakeByMode(kOtherUser, 33, lxbFalse,
                                           {lx::distributor::testing::Take(kVideo, 3, kVideo)}, &statuses, &status),
            S_OK);
  ASSERT_EQ(panel.WaitFor("SRC03", kSrc3, 0x22), "ok");

  ASSERT_EQ(panel.PressUntil(kLock, "", kLock, 0x21), "ok") << "the lock";

  // The demo salvo: DST01 force-released, SRC01 on all its levels, then its video locked.
  ASSERT_EQ(panel.PressUntil(kSalvo, "SALVO", kPageUp, 0x12), "ok");
  ASSERT_EQ(panel.PressUntil(kPageUp, "DEMO", kTake, 0x11), "ok");
  ASSERT_EQ(panel.PressUntil(kTake, "SALVO", kTake, 0x00), "ok");
  ASSERT_EQ(panel.PressUntil(kSourceMode, "SRC01", kSrc1, 0x22), "ok");
}

}  // namespace
}  // namespace lx::panel
