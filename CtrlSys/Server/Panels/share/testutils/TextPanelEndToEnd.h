// The end-to-end test of a text-display panel model: a single active controller on the demo
// site (root only: a network namespace of the test's own), the panel server with the model under
// test, and a scripted panel (ScriptedTextPanel) on the server's port.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "Database/DemoSite.h"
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
