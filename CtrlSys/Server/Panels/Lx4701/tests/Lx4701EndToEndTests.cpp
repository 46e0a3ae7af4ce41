// The demo site's 4701 (panel 4701) as the panel server runs it, against the real distributor
// and router server over a private bus, in a network namespace of the test's own (root only).
// The panel is a python3 process speaking the panel protocol over UDP: it selects DST01 and
// SRC01, takes, sees its screen follow a take of another client, locks and runs the DEMO salvo.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Database/DemoSite.h"
#include "DistributorTestSupport.h"
#include "Lx4701.h"
#include "PanelServer.h"
#include "SingleControllerRig.h"
#include "testutils/DemoPanelFiles.h"
#include "testutils/PanelServerFixture.h"

namespace lx::panel {
namespace {

using namespace lx::distributor::testing;

constexpr std::int32_t kDst01 = 33;
constexpr std::int32_t kDst02 = 34;
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kAdmin = 1;
constexpr std::uint8_t kType4701 = 5;
// The demo file's buttons.
enum : int { kSelection0 = 0, kSrc01 = 8, kDst01Button = 12, kTake = 16, kSalvo = 18, kDestLock = 22 };

std::string Hex(const std::string& text) {
  std::string hex;
  char byte[3];
  for (unsigned char c : text) {
    std::snprintf(byte, sizeof byte, "%02x", c);
    hex += byte;
  }
  return hex;
}

class Lx4701EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    CLx4701::Register(m_models);
    bool skip = false;
    const std::string why = testing::StartWithDemoPanelFiles(m_rig, &skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    const PanelServerSettings settings = testing::LoopbackPanelServerSettings();
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(settings), sLxSuccess);

    m_journal = m_rig.Root() / "panel4701.journal";
    const std::string command = "python3 " LX_SCRIPTED_4701 " " +
                                std::to_string(m_server->Session()->ReceivePort()) + " " +
                                std::to_string(lx::demo::kDemo4701Panel) + " " + std::to_string(kType4701) + " " +
                                m_journal.string();
    m_panel = ::popen(command.c_str(), "w");
    ASSERT_NE(m_panel, nullptr);
  }

  void TearDown() override {
    if (m_panel) ::pclose(m_panel);  // the end of its input ends the panel
    if (m_server) m_server->Stop();
    m_server.reset();
    m_rig.Stop();
  }

  void Press(int button) {
    std::fprintf(m_panel, "press %d\n", button);
    std::fflush(m_panel);
  }

  // The payloads of the 289 messages the panel received, in hex.
  std::vector<std::string> Outputs() {
    std::vector<std::string> outputs;
    std::ifstream journal(m_journal);
    for (std::string line; std::getline(journal, line);) {
      if (line.rfind("289 ", 0) == 0) outputs.push_back(line.substr(4));
    }
    return outputs;
  }
  // True once a screen message (425 bytes) shows `text`.
  bool ScreenShows(const std::string& text) {
    return testing::WaitUntil([&] {
      for (const std::string& payload : Outputs()) {
        if (payload.size() == 850 && payload.find(Hex(text), 2 * 89) != std::string::npos) return true;
      }
      return false;
    }, std::chrono::seconds(20));
  }
  // True once the last lamp message (49 bytes) gives the button the lamp.
  bool LampIs(int button, std::uint8_t lamp) {
    return testing::WaitUntil([&] {
      const std::vector<std::string> outputs = Outputs();
      for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
        if (it->size() == 98) return std::stoi(it->substr(2 * (3 + button), 2), nullptr, 16) == lamp;
      }
      return false;
    }, std::chrono::seconds(20));
  }
  // Another client's take of the source to the destination's video.
  void TakeVideo(std::int32_t destination, std::int32_t source) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_rig.DevControl()->TakeByMode(kAdmin, destination, lxbFalse, {Take(kVideo, source, kVideo)}, &statuses,
                                             &status),
              S_OK);
    ASSERT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  }
  bool VideoSourceIs(std::int32_t destination, std::int32_t source) {
    return testing::WaitUntil([&] {
      std::vector<LxDevDstXPTInfo> infos;
      LxStatus status = sLxFailed;
      return SUCCEEDED(m_rig.DevControl()->GetXPTForDsts({{destination, kVideo}}, &infos, &status)) &&
             infos.size() == 1 && infos[0].lSrcDevID == source;
    }, std::chrono::seconds(20));
  }

  SingleControllerRig m_rig{{LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM, LX_CTRLSTATE_SERVICE_PROGRAM,
                             {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  CLogFileManager2 m_log;
  testing::FakeController m_controller;
  PanelModelRegistry m_models;
  std::unique_ptr<CPanelServer> m_server;
  std::filesystem::path m_journal;
  FILE* m_panel = nullptr;
};

TEST_F(Lx4701EndToEnd, RoutesFollowsAnotherClientLocksAndRunsASalvo) {
  // DST01 and DST02 start from sources that neither the panel's take nor the salvo routes, so
  // that each wait for the router below sees the take made, not the start state (SRC01 and SRC02).
  // A take is answered before the router makes it: the panel's take is made before another
  // client's goes in, else the two could reach the router in either order.
  for (const std::int32_t destination : {kDst01, kDst02}) {
    ASSERT_NO_FATAL_FAILURE(TakeVideo(destination, 9));
    ASSERT_TRUE(VideoSourceIs(destination, 9));
  }
  ASSERT_TRUE(testing::WaitUntil([&] { return !Outputs().empty(); }, std::chrono::seconds(20)))
      << "the panel server never drew the panel";
  Press(kDst01Button);
  ASSERT_TRUE(ScreenShows("DST01"));
  ASSERT_TRUE(LampIs(kDst01Button, 0x21));
  Press(kSrc01);
  ASSERT_TRUE(LampIs(kTake, 0x12));
  Press(kTake);
  ASSERT_TRUE(VideoSourceIs(kDst01, 1));

  // Another client takes SRC03 to DST01's video: the panel shows it.
  ASSERT_NO_FATAL_FAILURE(TakeVideo(kDst01, 3));
  EXPECT_TRUE(ScreenShows("SRC03"));

  Press(kDestLock);
  EXPECT_TRUE(LampIs(kDestLock, 0x21));

  Press(kSalvo);
  ASSERT_TRUE(ScreenShows("DEMO"));
  Press(kSelection0);
  ASSERT_TRUE(LampIs(kTake, 0x12));
  Press(kTake);
  EXPECT_TRUE(VideoSourceIs(kDst02, 2));
}

}  // namespace
}  // namespace lx::panel
