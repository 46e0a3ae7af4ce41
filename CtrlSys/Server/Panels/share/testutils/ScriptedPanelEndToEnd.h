// What the panel models' end-to-end tests share: the demo site's files, the real distributor and
// router server in a network namespace of the test's own (root only), the panel server with every
// model, and one demo panel played by a scripted panel process (LX_SCRIPTED_PANEL, a python3
// panel end of the protocol over UDP) that the test drives with presses and whose received
// datagrams it reads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Database/DemoSite.h"
#include "DistributorTestSupport.h"
#include "PanelModelList.h"
#include "PanelServer.h"
#include "PeerScript.h"
#include "SingleControllerRig.h"
#include "testutils/PanelServerFixture.h"

namespace lx::panel::testing {

class ScriptedPanelEndToEnd : public ::testing::Test {
 protected:
  using Payload = std::vector<std::uint8_t>;
  static constexpr std::int32_t kDst01 = 33;
  enum : std::int32_t { kVideo = 1, kAudio1 = 2, kAudio2 = 3 };
  static constexpr std::int32_t kAdmin = 1;

  ScriptedPanelEndToEnd(std::int32_t panelId, std::uint8_t typeByte) : m_panelId(panelId), m_typeByte(typeByte) {}

  void SetUp() override {
    bool skip = false;
    const std::string why = m_rig.Start(&skip);
    if (skip) GTEST_SKIP() << why;
    ASSERT_EQ(why, "");
    std::string error;
    ASSERT_EQ(lx::demo::WriteDemoSiteFiles(m_rig.Root().string(), &error), S_OK) << error;
    RegisterPanelModels(m_models);
    m_commands = (m_rig.Root() / "panel-commands").string();
    StartPanelServer();
  }

  void TearDown() override {
    StopPanelServer();
    m_rig.Stop();
  }

  // The panel server and the scripted panel, which announces itself to it.
  void StartPanelServer() {
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(m_serverSettings), sLxSuccess);
    std::ofstream(m_commands, std::ios::trunc).flush();
    StartScriptedPanel();
  }

  // The scripted panel process (again, after a test ended it), announcing itself to the server.
  void StartScriptedPanel() {
    m_panel = std::make_unique<lx::rtrprotocol::testing::PeerScript>(
        LX_SCRIPTED_PANEL, std::vector<std::string>{std::to_string(m_server->Session()->ReceivePort()),
                                                    std::to_string(m_panelId), std::to_string(m_typeByte),
                                                    m_commands});
  }

  void StopPanelServer() {
    m_panel.reset();
    if (m_server) m_server->Stop();
    m_server.reset();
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

  // Waits (20 s at most) until the last message of the size satisfies `done`.
  bool WaitForLast(std::size_t size, const std::function<bool(const Payload&)>& done) const {
    return WaitUntil(
        [&] {
          const std::vector<Payload> messages = Received(size);
          return !messages.empty() && done(messages.back());
        },
        std::chrono::seconds(20));
  }

  std::int32_t VideoSourceOf(std::int32_t destination) {
    std::vector<LxDevDstXPTInfo> crosspoints;
    LxStatus status = sLxFailed;
    if (m_rig.DevControl()->GetXPTForDsts({{destination, kVideo}}, &crosspoints, &status) != S_OK ||
        crosspoints.empty()) {
      return -1;
    }
    return crosspoints[0].lSrcDevID;
  }

  // Another client's take of one source on the three levels of a destination.
  void TakeAsAnotherClient(std::int32_t destination, std::int32_t source) {
    using lx::distributor::testing::Take;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    ASSERT_EQ(m_rig.DevControl()->TakeByMode(
                  kAdmin, destination, lxbFalse,
                  {Take(kVideo, source, kVideo), Take(kAudio1, source, kAudio1), Take(kAudio2, source, kAudio2)},
                  &statuses, &status),
              S_OK);
  }

  static Payload FromHex(const std::string& hex) {
    Payload bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
  }

  lx::distributor::testing::SingleControllerRig m_rig{
      {LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM, LX_CTRLSTATE_SERVICE_PROGRAM,
       {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}}};
  // What the panel server starts with; a test whose panels must be polled sets the first poll.
  PanelServerSettings m_serverSettings = LoopbackPanelServerSettings();
  CLogFileManager2 m_log;
  FakeController m_controller;
  PanelModelRegistry m_models;
  std::unique_ptr<CPanelServer> m_server;
  std::string m_commands;
  std::unique_ptr<lx::rtrprotocol::testing::PeerScript> m_panel;

 private:
  std::int32_t m_panelId;
  std::uint8_t m_typeByte;
};

}  // namespace lx::panel::testing
