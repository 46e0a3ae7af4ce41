// The demo site's 4707 desk panel as a scripted panel (a python3 process speaking the panel
// protocol over UDP) against the panel server and the real distributor and router server, in a
// network namespace of the test's own (root only): a source press takes to DST01 and lights its
// button, another client's take moves the lamp and the screen, the panel lock darkens every
// other key, and the salvo button runs the DEMO salvo on its confirming second press.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "Database/DemoSite.h"
#include "DistributorTestSupport.h"
#include "PanelModelList.h"
#include "PanelServer.h"
#include "PeerScript.h"
#include "SingleControllerRig.h"
#include "testutils/PanelServerFixture.h"

namespace lx::panel {
namespace {

using namespace lx::distributor::testing;
using Payload = std::vector<std::uint8_t>;

constexpr std::int32_t kDst01 = 33;
enum : std::int32_t { kVideo = 1, kAudio1 = 2, kAudio2 = 3 };
constexpr std::int32_t kAdmin = 1;
constexpr std::uint8_t kType4707 = 19;
constexpr std::size_t kLampMessageSize = 119;
constexpr std::size_t kScreenMessageSize = 427;

Payload FromHex(const std::string& hex) {
  Payload bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

class Lx4707EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bool skip = false;
    const std::string why = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    std::string error;
    ASSERT_EQ(lx::demo::WriteDemoSiteFiles(m_rig.Root().string(), &error), S_OK) << error;

    const PanelServerSettings settings = testing::LoopbackPanelServerSettings();
    RegisterPanelModels(m_models);
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(settings), sLxSuccess);
    m_commands = (m_rig.Root() / "panel-commands").string();
    std::ofstream(m_commands).flush();
    m_panel = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_4707, std::vector<std::string>{std::to_string(m_server->Session()->ReceivePort()),
                                                   std::to_string(lx::demo::kDemo4707Panel),
                                                   std::to_string(kType4707), m_commands});
  }

  void TearDown() override {
    m_panel.reset();
    if (m_server) m_server->Stop();
    m_server.reset();
    m_rig.Stop();
  }

  void Press(int button) { std::ofstream(m_commands, std::ios::app) << "press " << button << "\n"; }

  // The messages of code 289 received so far, of one size.
  std::vector<Payload> Received(std::size_t size) const {
    std::vector<Payload> messages;
    for (const std::string& line : m_panel->Journal()) {
      if (line.rfind("289 ", 0) != 0) continue;
      Payload payload = FromHex(line.substr(4));
      if (payload.size() == size) messages.push_back(std::move(payload));
    }
    return messages;
  }

  // Waits (20 s at most) until the last lamp message sent satisfies `done`.
  bool WaitForLamps(const std::function<bool(const Payload&)>& done) const {
    return testing::WaitUntil(
        [&] {
          const std::vector<Payload> lamps = Received(kLampMessageSize);
          return !lamps.empty() && done(lamps.back());
        },
        std::chrono::seconds(20));
  }
  static std::uint8_t Lamp(const Payload& lamps, int button) { return lamps[3 + static_cast<std::size_t>(button)]; }

  // The characters of the last screen message, line by line.
  std::string LastScreen() const {
    const std::vector<Payload> screens = Received(kScreenMessageSize);
    if (screens.empty()) return "(no screen)";
    std::string text;
    for (int line = 0; line < 8; ++line) {
      text += "\n" + std::string(screens.back().begin() + 90 + line * 42, screens.back().begin() + 90 + (line + 1) * 42);
    }
    return text;
  }

  bool WaitForScreenText(const std::string& text) const {
    return testing::WaitUntil(
        [&] {
          const std::vector<Payload> screens = Received(kScreenMessageSize);
          return !screens.empty() && std::string(screens.back().begin() + 90, screens.back().begin() + 426).find(text) !=
                                         std::string::npos;
        },
        std::chrono::seconds(20));
  }

  std::int32_t VideoSourceOfDst01() {
    std::vector<LxDevDstXPTInfo> crosspoints;
    LxStatus status = sLxFailed;
    if (m_rig.DevControl()->GetXPTForDsts({{kDst01, kVideo}}, &crosspoints, &status) != S_OK || crosspoints.empty()) {
      return -1;
    }
    return crosspoints[0].lSrcDevID;
  }

  SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM, LX_CTRLSTATE_SERVICE_PROGRAM,
                             {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  CLogFileManager2 m_log;
  testing::FakeController m_controller;
  PanelModelRegistry m_models;
  std::unique_ptr<CPanelServer> m_server;
  std::string m_commands;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_panel;
};

TEST_F(Lx4707EndToEnd, SelectsTakesFollowsOtherClientsLocksAndRunsASalvo) {
  // Buttons 0-9 are SRC01-SRC10 to DST01; the panel starts on DST01's XY page.
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 4) == 0x12 && Lamp(lamps, 23) == 0x15; }))
      << "no lamps from the panel server";
  ASSERT_TRUE(WaitForScreenText("DST01")) << LastScreen();

  Press(4);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOfDst01() == 5; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 4) == 0x22; }));
  EXPECT_TRUE(WaitForScreenText("SRC05")) << LastScreen();

  // Another client routes SRC07: the panel's lamp and screen follow.
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->TakeByMode(kAdmin, kDst01, lxbFalse,
                                           {Take(kVideo, 7, kVideo), Take(kAudio1, 7, kAudio1), Take(kAudio2, 7, kAudio2)},
                                           &statuses, &status),
            S_OK);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 6) == 0x22 && Lamp(lamps, 4) == 0x12; }));
  EXPECT_TRUE(WaitForScreenText("SRC07")) << LastScreen();

  // Locked, only the lock key is lit and a source press takes nothing.
  Press(23);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) {
    int lit = 0;
    for (std::size_t i = 3; i < lamps.size(); ++i) lit += lamps[i] != 0;
    return Lamp(lamps, 23) == 0x25 && lit == 1;
  }));
  Press(2);
  Press(23);
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 23) == 0x15; }));
  EXPECT_EQ(VideoSourceOfDst01(), 7);

  // The DEMO salvo (SRC01 to DST01) runs on the second press after the site's debounce time.
  Press(19);
  ASSERT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 19) == 0x22; })) << "the salvo was not armed";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past SALVO_BTN_DEBOUNCE (250 ms)
  EXPECT_EQ(VideoSourceOfDst01(), 7);
  Press(19);
  EXPECT_TRUE(testing::WaitUntil([&] { return VideoSourceOfDst01() == 1; }, std::chrono::seconds(20)));
  EXPECT_TRUE(WaitForLamps([](const Payload& lamps) { return Lamp(lamps, 0) == 0x22 && Lamp(lamps, 19) == 0x12; }));
}

}  // namespace
}  // namespace lx::panel
