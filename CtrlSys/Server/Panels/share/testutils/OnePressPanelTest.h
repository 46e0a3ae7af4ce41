// What the tests of the one-press desk panels share: a panels folder of the test's own, the
// demo site's local database, an in-process distributor, a recording session and a fake panel
// server; the lamp datagram such a panel sends; a press as the panel sends it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FakeDistributor.h"
#include "OnePressPanel.h"
#include "RouteTestSite.h"
#include "testutils/RecordingMaster.h"
#include "testutils/RecordingSession.h"
#include "testutils/TableTestParams.h"

namespace lx::panel::testing {

using Datagrams = std::vector<std::vector<std::uint8_t>>;

// The lamp datagram of a panel of `buttons` buttons: the empty two-line text, then the lamps,
// the first ones as given and the others dark.
inline std::vector<std::uint8_t> OnePressLampDatagram(std::uint8_t buttons, std::vector<std::uint8_t> firstLamps) {
  std::vector<std::uint8_t> payload{0x02, 0x01, 0x01, 0x00, 0x10, 0, 0, 0, 0};
  payload.insert(payload.end(), 16, ' ');
  payload.insert(payload.end(), {0x00, buttons});
  firstLamps.resize(buttons, 0);
  payload.insert(payload.end(), firstLamps.begin(), firstLamps.end());
  return payload;
}

inline LxPanelMsg PressMessage(std::uint8_t index) {
  LxPanelMsg msg;
  msg.code = 304;
  msg.payload = {index};
  return msg;
}

class OnePressPanelTest : public RouteTestSite {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("panel-onepress-" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder);
    m_distributor = MakeComObject<FakeDistributor>();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  // Starts `model` as panel `panelId` from a configuration file of `deviceType` with `config`.
  bool Start(CLxPanelModel& model, std::int32_t panelId, const std::string& deviceType, const std::string& config) {
    const std::string path = (m_folder / ("p" + std::to_string(panelId) + ".cfg")).string();
    std::ofstream(path) << "DEVICE_TYPE\t" << deviceType << "\n" << config;
    m_host.configs[panelId] = path;
    LxPanelStartParams params =
        TableTestParams(path, m_folder.string(), &m_session, &m_host, s_localDb, m_distributor->Factory());
    params.panelId = panelId;
    return model.Initialize(params);
  }

  Datagrams Lamps() { return m_session.Payloads(289); }

  std::filesystem::path m_folder;
  RecordingSession m_session;
  ComPtr<FakeDistributor> m_distributor;
  RecordingPanelHost m_host;
};

}  // namespace lx::panel::testing
