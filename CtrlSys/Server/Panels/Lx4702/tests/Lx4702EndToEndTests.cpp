// The demo site's 4702 desk as a scripted panel (a python3 process on UDP) sees it through the
// panel server, against the real distributor and router server over a private bus, in a
// network namespace of the test's own (root only): a source press takes to DST01 and lights
// its button, a take by another client shows on the panel, the DEMO salvo runs on its
// confirming second press, and the destination lock lights its lamp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Database/DemoSite.h"
#include "testutils/PanelServerFixture.h"
#include "DistributorTestSupport.h"
#include "PanelModelList.h"
#include "PanelServer.h"
#include "PeerScript.h"
#include "SingleControllerRig.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {
namespace {

using namespace lx::distributor::testing;
using namespace std::chrono_literals;

constexpr std::int32_t kDst01 = 33;
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kAdmin = 1;
constexpr int k4702TypeByte = 6;
constexpr std::size_t kLampOffset = 5 + 4 + 16 + 2;  // header, attributes, text, lamp count
constexpr std::size_t kTextOffset = 5 + 4;
constexpr int kSalvoButton = 11;
constexpr int kDestLockButton = 15;

class ActiveController final : public IControllerState {
 public:
  bool IsActive() override { return true; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

struct DisplayMessage {
  std::string text;
  std::vector<std::uint8_t> lamps;
};

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

class Lx4702EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string why = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    const std::string install = m_rig.Root().string();
    std::string error;
    ASSERT_EQ(lx::demo::WritePanelSiteFiles(install, &error), S_OK) << error;

    RegisterPanelModels(m_models);
    const PanelServerSettings settings = testing::LoopbackPanelServerSettings();
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(settings), sLxSuccess);
    m_commands = (m_rig.Root() / "panel-commands").string();
    m_panel = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_4702, std::vector<std::string>{std::to_string(m_server->Session()->ReceivePort()),
                                                   std::to_string(lx::demo::kDemo4702Panel),
                                                   std::to_string(k4702TypeByte), m_commands});
  }

  void TearDown() override {
    m_panel.reset();
    if (m_server) m_server->Stop();
    m_server.reset();
    m_rig.Stop();
  }

  void Press(int index) {
    m_pressed.push_back("press " + std::to_string(index));
    std::string text;
    for (const std::string& line : m_pressed) text += line + "\n";
    std::ofstream(m_commands + ".new") << text;
    std::filesystem::rename(m_commands + ".new", m_commands);
  }

  std::vector<DisplayMessage> DisplayMessages() const {
    std::vector<DisplayMessage> messages;
    for (const std::string& line : m_panel->Journal()) {
      if (line.rfind("289 ", 0) != 0) continue;
      const std::vector<std::uint8_t> payload = FromHex(line.substr(4));
      if (payload.size() < kLampOffset) continue;
      messages.push_back({std::string(payload.begin() + kTextOffset, payload.begin() + kTextOffset + 16),
                          std::vector<std::uint8_t>(payload.begin() + kLampOffset, payload.end())});
    }
    return messages;
  }

  // Waits (20 s at most) for a display message from `after` on that shows `text` with the lamp
  // of `button` at `lamp`.
  bool WaitForDisplay(const std::string& text, int button, std::uint8_t lamp, std::size_t after = 0) const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::vector<DisplayMessage> messages = DisplayMessages();
      for (std::size_t i = after; i < messages.size(); ++i) {
        const DisplayMessage& m = messages[i];
        if (m.text.find(text) != std::string::npos && m.lamps.size() > static_cast<std::size_t>(button) &&
            m.lamps[button] == lamp)
          return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::int32_t VideoSource() {
    std::vector<LxDevDstXPTInfo> crosspoints;
    LxStatus status = sLxFailed;
    if (m_rig.DevControl()->GetXPTForDsts({{kDst01, kVideo}}, &crosspoints, &status) != S_OK || crosspoints.empty())
      return -1;
    return crosspoints[0].lSrcDevID;
  }

  bool WaitForVideoSource(std::int32_t source) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (VideoSource() != source) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM, LX_CTRLSTATE_SERVICE_PROGRAM,
                             {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  CLogFileManager2 m_log;
  ActiveController m_controller;
  PanelModelRegistry m_models;
  std::unique_ptr<CPanelServer> m_server;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_panel;
  std::string m_commands;
  std::vector<std::string> m_pressed;
};

TEST_F(Lx4702EndToEnd, TakesLampsAnotherClientsTakeTheSalvoAndTheLock) {
  // Source button 1 (SRC02) takes to DST01 at once and is lit as its current source.
  ASSERT_TRUE(WaitForDisplay("", 20, 0x12)) << "the panel never showed its XY page";
  Press(1);
  EXPECT_TRUE(WaitForVideoSource(2));
  EXPECT_TRUE(WaitForDisplay("SRC02", 1, 0x22));

  // Another client's take shows on the panel.
  std::size_t shown = DisplayMessages().size();
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->TakeByMode(kAdmin, kDst01, lxbFalse, {Take(kVideo, 5, kVideo)}, &statuses, &status),
            S_OK);
  EXPECT_TRUE(WaitForDisplay("SRC05", 4, 0x22, shown));

  // The DEMO salvo (SRC01 to DST01) runs on the second press after the debounce time.
  Press(kSalvoButton);
  EXPECT_TRUE(WaitForDisplay("", kSalvoButton, 0x22)) << "the pending salvo is not lit";
  std::this_thread::sleep_for(400ms);  // past the demo's salvo-button debounce of 250 ms
  Press(kSalvoButton);
  EXPECT_TRUE(WaitForVideoSource(1));
  shown = DisplayMessages().size();
  EXPECT_TRUE(WaitForDisplay("SRC01", 0, 0x22, shown));

  // The destination lock lights its lamp.
  Press(kDestLockButton);
  EXPECT_TRUE(WaitForDisplay("", kDestLockButton, 0x21, shown));
}

}  // namespace
}  // namespace lx::panel
