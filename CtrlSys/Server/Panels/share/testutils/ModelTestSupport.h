// What the panel models' table tests start a model with: a host that records the renumberings
// asked of it and answers expansion panels' configuration files, and the start parameters of
// panel 12 ("STUDIO", user 2) over a test's session, local database and distributor.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PanelObject.h"

namespace lx::panel::testing {

class RecordingHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t panelId) override { return configs[panelId]; }
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override { changes.emplace_back(oldId, newId); }
  CPanelStack& Stack() override { return stack; }

  std::map<std::int32_t, std::string> configs;
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  CPanelStack stack;
};

inline constexpr std::int32_t kTestPanelId = 12;

inline LxPanelStartParams TestStartParams(const std::string& panelsFolder, const std::string& configPath,
                                          ILxSession* session, IPanelHost* host, ILxLocalDB6Itf* localDb,
                                          CRouteBuilder::DistributorFactory distributor) {
  LxPanelStartParams params;
  params.panelId = kTestPanelId;
  params.userId = 2;
  params.panelName = "STUDIO";
  params.configPath = configPath;
  params.host = host;
  params.logFolder = panelsFolder;
  params.session = session;
  params.localDb = localDb;
  params.logMode = llmLxErrors;
  params.distributorFactory = std::move(distributor);
  params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig* tallies) {
    tallies->clear();
    return true;
  };
  return params;
}

}  // namespace lx::panel::testing
