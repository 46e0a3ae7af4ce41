// What the panel model tests share: a panel folder of the test's own, a recording session, an
// in-process distributor, a host that records renumberings, and the start parameters of panel
// 12 with a configuration file written from the test's lines.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "FakeDistributor.h"
#include "PanelObject.h"
#include "RouteTestSite.h"
#include "testutils/RecordingSession.h"
#include "testutils/TableTestParams.h"

namespace lx::panel::testing {

class PanelModelTestSite : public RouteTestSite {
 protected:
  static constexpr std::int32_t kPanelId = kTablePanelId;

  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("panel-model-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder / ("panel_id" + std::to_string(kPanelId)));
    m_distributor = MakeComObject<FakeDistributor>();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (m_folder / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Panel 12 of user 2 with the configuration "DEVICE_TYPE <deviceType>" and `config`.
  LxPanelStartParams StartParams(const std::string& config, const std::string& deviceType) {
    return TableTestParams(Write("panel.cfg", "DEVICE_TYPE\t" + deviceType + "\n" + config), m_folder.string(),
                           &m_session, &m_host, s_localDb, m_distributor->Factory());
  }

  std::filesystem::path m_folder;
  RecordingSession m_session;
  ComPtr<FakeDistributor> m_distributor;
  RecordingPanelHost m_host;
};

}  // namespace lx::panel::testing
