// A panel server for tests on the demo site (SQLite) with three panel records, a model that
// records what reaches its objects, a controller whose role the test sets, and the session on
// free loopback ports.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "PanelServer.h"
#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel::testing {

// Panel 7 and 9 have configuration files; panel 8's file is missing. Panel 9's path is stored
// without its leading backslash.
inline constexpr std::int32_t kStudioPanel = 7;
inline constexpr std::int32_t kMissingFilePanel = 8;
inline constexpr std::int32_t kNewsPanel = 9;
inline constexpr std::uint8_t kType4702 = 6;
inline constexpr std::uint8_t kType4746 = 27;

// A panel server for a test: its panel port a free loopback port, answers to the port each panel
// sends from, its worker every 50 ms; its first poll an hour away unless the test's panels
// answer polls.
inline PanelServerSettings LoopbackPanelServerSettings(bool panelsAnswerPolls = false) {
  PanelServerSettings settings;
  settings.session.receivePort = 0;
  settings.session.sendPort = 0;
  settings.session.bindAddress = "127.0.0.1";
  if (!panelsAnswerPolls) settings.firstPollDelayMs = 3'600'000;
  settings.workerPeriodMs = 50;
  return settings;
}

class FakeController final : public IControllerState {
 public:
  bool IsActive() override { return active.load(); }
  void PostDroppedPanel(std::int32_t id) override {
    std::lock_guard guard(lock);
    posted.push_back(id);
  }
  void ClearDroppedPanel(std::int32_t id) override {
    std::lock_guard guard(lock);
    cleared.push_back(id);
  }
  std::vector<std::int32_t> Posted() {
    std::lock_guard guard(lock);
    return posted;
  }

  std::atomic<bool> active{true};
  std::mutex lock;
  std::vector<std::int32_t> posted;
  std::vector<std::int32_t> cleared;
};

// What the recording model's objects saw, across all of them.
struct Recorder {
  std::mutex lock;
  std::vector<std::pair<std::int32_t, std::uint8_t>> presses;  // panel, button
  std::vector<std::int32_t> initialised;                       // panel IDs, in order
  std::map<std::int32_t, std::int32_t> dependents;             // panel -> dependent configuration

  std::vector<std::pair<std::int32_t, std::uint8_t>> Presses() {
    std::lock_guard guard(lock);
    return presses;
  }
  std::vector<std::int32_t> Initialised() {
    std::lock_guard guard(lock);
    return initialised;
  }
};

class RecordingPanel final : public CLx470xPanel {
 public:
  explicit RecordingPanel(Recorder& recorder, std::int32_t behaviourModel = 0) : m_recorder(recorder) {
    m_behaviourModel = behaviourModel;
  }
  bool Initialize(const LxPanelStartParams& params) override {
    CLx470xPanel::Initialize(params);
    std::lock_guard guard(m_recorder.lock);
    m_recorder.initialised.push_back(params.panelId);
    return true;
  }
  std::int32_t DependentConfiguration() const override {
    std::lock_guard guard(m_recorder.lock);
    auto found = m_recorder.dependents.find(Params().panelId);
    return found == m_recorder.dependents.end() ? 0 : found->second;
  }

 protected:
  void PassBtnPress(std::uint8_t button) override {
    std::lock_guard guard(m_recorder.lock);
    m_recorder.presses.emplace_back(Params().panelId, button);
  }

 private:
  Recorder& m_recorder;
};

// Waits up to `timeout` for `condition`, checking every 10 ms.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PanelServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    const lx::demo::testing::TableRows rows = {
        {"Path",
         {{20, "\\quorvex\\ardo\\usersys\\live\\panels\\p7.cfg", 1},
          {21, "\\quorvex\\ardo\\usersys\\live\\panels\\p8.cfg", 1},
          {22, "quorvex\\ardo\\usersys\\live\\panels\\p9.cfg", 1}}},
        {"Panel",
         {{kStudioPanel, "STUDIO A", 1, 0, 20, "desk"},
          {kMissingFilePanel, "", 1, 0, 21, ""},
          {kNewsPanel, "NEWS", 2, 0, 22, ""}}}};
    std::string error;
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), rows, &error), S_OK) << error;
    m_configFolder = lx::InstallRoot() + "/usersys/live/panels/";
    std::filesystem::create_directories(m_configFolder);
    WriteConfig("p7.cfg", "BUTTONS 38\n");
    WriteConfig("p9.cfg", "BUTTONS 38\n");
    m_models.Register("4702", [this] { return std::make_unique<RecordingPanel>(m_recorder); });
    m_models.Register("4746", [this] { return std::make_unique<RecordingPanel>(m_recorder, kBehaviour4746Client); });
    m_settings = LoopbackPanelServerSettings();
  }

  void TearDown() override {
    if (m_server) m_server->Stop();
    m_server.reset();
  }

  void StartServer() {
    m_server = std::make_unique<CPanelServer>(m_log, m_controller, m_models);
    ASSERT_EQ(m_server->Start(m_settings), sLxSuccess);
  }

  std::uint16_t ServerPort() const { return m_server->Session()->ReceivePort(); }

  void WriteConfig(const std::string& name, const std::string& content) {
    std::ofstream(m_configFolder + name, std::ios::trunc) << content;
  }

  bool Running(std::vector<std::int32_t> ids) {
    return WaitUntil([&] { return m_server->RunningPanelIds() == ids; });
  }

  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  std::string m_configFolder;
  CLogFileManager2 m_log;
  FakeController m_controller;
  Recorder m_recorder;
  PanelModelRegistry m_models;
  PanelServerSettings m_settings;
  std::unique_ptr<CPanelServer> m_server;
};

}  // namespace lx::panel::testing
