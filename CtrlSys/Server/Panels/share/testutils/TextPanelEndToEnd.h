// The end-to-end test of a text-display panel model: a single active controller on the demo
// site (root only: a network namespace of the test's own), the panel server with the model under
// test, and a scripted panel (ScriptedTextPanel) on the server's port.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Database/DemoSite.h"
#include "DistributorTestSupport.h"
#include "PanelServer.h"
#include "SingleControllerRig.h"
#include "Utilities/Log/LogFileManager2.h"
#include "testutils/PanelServerFixture.h"
#include "testutils/ScriptedTextPanel.h"

namespace lx::panel::testing {

class ActiveController final : public IControllerState {
 public:
  bool IsActive() override { return true; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

class TextPanelEndToEnd : public ::testing::Test {
 protected:
  // The model under test, registered with the panel server.
  virtual void RegisterModel(PanelModelRegistry& models) = 0;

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
    RegisterModel(m_models);
    const PanelServerSettings settings = LoopbackPanelServerSettings(true);
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(settings), sLxSuccess);
    m_panel = std::make_unique<ScriptedTextPanel>(m_server->Session()->ReceivePort());
  }
  // The demo panel's buttons that the walk below presses.
  struct DemoKeys {
    std::int32_t src1, src2, src3, dst1, dst2, pageUp, sourceMode, salvo, take, lock;
  };

  // A label panel's demo buttons (page 1) and the texts its set-up menu and salvo show.
  struct LabelPanelWalk {
    std::int32_t panelId;
    std::uint8_t typeByte;
    std::int32_t menuExit;      // the menu's exit key
    const char* salvoText;      // what the armed salvo shows ("" for nothing in particular)
    const char* menuText;       // what the menu's first page shows
    bool pressesAMissingButton;  // a press of a button the panel has not does nothing
  };
  static constexpr std::int32_t kLabelSrc1 = 0, kLabelSrc2 = 1, kLabelSrc3 = 2, kLabelSrc8 = 7, kLabelDst1 = 8,
                                kLabelDst2 = 9, kLabelTake = 10, kLabelLock = 11, kLabelSalvo = 12, kLabelMenu = 13,
                                kLabelPanelLock = 14;

  // The label panel (4740, 4741) announces itself and, each step seen in its lamps and labels:
  // the configured destination in amber and the sources' names; another destination and DST01
  // again; a preset lights TAKE and the take shows as the current source; another client's take;
  // the lock; the demo salvo armed and run; the set-up menu and back; the panel lock, its sources
  // dark, and unlocked with the same button.
  void WalkTheLabelPanel(const LabelPanelWalk& walk) {
    constexpr std::int32_t kVideo = 1;
    constexpr std::int32_t kOtherUser = 1;
    ScriptedTextPanel& panel = *m_panel;
    ASSERT_EQ(panel.Command("announce " + std::to_string(walk.panelId) + " " + std::to_string(walk.typeByte)), "ok");
    ASSERT_EQ(panel.WaitFor("DST01", kLabelDst1, 0x21), "ok") << "the configured destination, active in amber";
    ASSERT_EQ(panel.WaitFor("SRC08", kLabelSrc8, 0x12), "ok") << "the sources' names on their labels";

    ASSERT_EQ(panel.PressUntil(kLabelDst2, "", kLabelDst2, 0x21), "ok") << "another destination";
    ASSERT_EQ(panel.PressUntil(kLabelDst1, "", kLabelDst1, 0x21), "ok");
    ASSERT_EQ(panel.PressUntil(kLabelSrc2, "", kLabelTake, 0x15), "ok") << "a preset lights TAKE";
    ASSERT_EQ(panel.PressUntil(kLabelTake, "SRC02", kLabelSrc2, 0x22), "ok") << "the take shows as the current source";

    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_rig.DevControl()->TakeByMode(kOtherUser, 33, lxbFalse,
                                             {lx::distributor::testing::Take(kVideo, 3, kVideo)}, &statuses, &status),
              S_OK);
    ASSERT_EQ(panel.WaitFor("SRC03", kLabelSrc3, 0x22), "ok") << "another client's take";

    ASSERT_EQ(panel.PressUntil(kLabelLock, "Un-", kLabelLock, 0x20), "ok") << "the lock";

    ASSERT_EQ(panel.PressUntil(kLabelSalvo, walk.salvoText, kLabelSalvo, 0x20), "ok") << "the salvo armed";
    ASSERT_EQ(panel.PressUntil(kLabelTake, "SRC01", kLabelSrc1, 0x22), "ok") << "the demo salvo ran";

    if (walk.pressesAMissingButton) panel.Command("press 200");  // no such button: nothing happens
    ASSERT_EQ(panel.PressUntil(kLabelMenu, walk.menuText, walk.menuExit, 0x12), "ok");
    ASSERT_EQ(panel.PressUntil(walk.menuExit, "DST01", kLabelMenu, 0x10), "ok") << "back from the menu";
    ASSERT_EQ(panel.PressUntil(kLabelPanelLock, "UNLOCK", kLabelSrc1, 0x00), "ok") << "locked: the sources are dark";
    ASSERT_EQ(panel.PressUntil(kLabelPanelLock, "SRC01", kLabelSrc1, 0x22), "ok") << "unlocked with the same button";
  }

  // The scripted panel announces itself and, each step seen in its lamps and texts: shows the
  // configured destination DST01, another destination and DST01 again; a preset source lights
  // TAKE and the take shows as the current source; a take of another client shows; the lock;
  // the demo salvo (DST01 force-released, SRC01 on all its levels, then its video locked).
  void WalkRoutesLockAndSalvo(std::int32_t panelId, std::uint8_t typeByte, const DemoKeys& keys) {
    constexpr std::int32_t kVideo = 1;
    constexpr std::int32_t kOtherUser = 1;
    ScriptedTextPanel& panel = *m_panel;
    ASSERT_EQ(panel.Command("announce " + std::to_string(panelId) + " " + std::to_string(typeByte)), "ok");
    ASSERT_EQ(panel.WaitFor("", keys.dst1, 0x21), "ok");
    ASSERT_EQ(panel.PressUntil(keys.dst2, "", keys.dst2, 0x21), "ok") << "another destination";
    ASSERT_EQ(panel.PressUntil(keys.dst1, "", keys.dst1, 0x21), "ok");

    ASSERT_EQ(panel.PressUntil(keys.src2, "", keys.take, 0x11), "ok") << "a preset lights TAKE";
    ASSERT_EQ(panel.PressUntil(keys.take, "SRC02", keys.src2, 0x22), "ok") << "the take shows as the current source";

    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_rig.DevControl()->TakeByMode(kOtherUser, 33, lxbFalse,
                                             {lx::distributor::testing::Take(kVideo, 3, kVideo)}, &statuses, &status),
              S_OK);
    ASSERT_EQ(panel.WaitFor("SRC03", keys.src3, 0x22), "ok") << "another client's take";

    ASSERT_EQ(panel.PressUntil(keys.lock, "", keys.lock, 0x21), "ok") << "the lock";

    ASSERT_EQ(panel.PressUntil(keys.salvo, "SALVO", keys.pageUp, 0x12), "ok");
    ASSERT_EQ(panel.PressUntil(keys.pageUp, "DEMO", keys.take, 0x11), "ok");
    ASSERT_EQ(panel.PressUntil(keys.take, "SALVO", keys.take, 0x00), "ok");
    ASSERT_EQ(panel.PressUntil(keys.sourceMode, "SRC01", keys.src1, 0x22), "ok");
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
  std::unique_ptr<ScriptedTextPanel> m_panel;
};

}  // namespace lx::panel::testing
