// What a panel model's table test starts it with: a host that records the renumberings asked of
// it and answers expansion panels' configuration files, and the start parameters of panel 12 of
// user 2 named "STUDIO", logging errors only, with the test's session, host, local database and
// distributor, and a tally reader that finds no tallies.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PanelObject.h"

namespace lx::panel::testing {

class RecordingPanelHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t panelId) override {
    ++configLookups[panelId];
    return configs[panelId];
  }
  void ChangePanelID(std::int32_t oldId, std::int32_t newId) override { changes.emplace_back(oldId, newId); }
  CPanelStack& Stack() override { return stack; }
  std::shared_ptr<CLx470xPanel> GetPanelById(std::int32_t panelId) override {
    const auto found = running.find(panelId);
    return found == running.end() ? nullptr : found->second;
  }
  std::map<std::int32_t, std::string> configs;
  std::map<std::int32_t, int> configLookups;  // how often each panel's file was asked for
  std::map<std::int32_t, std::shared_ptr<CLx470xPanel>> running;  // the panels a test puts in
  std::vector<std::pair<std::int32_t, std::int32_t>> changes;
  CPanelStack stack;
};

inline constexpr std::int32_t kTablePanelId = 12;

inline LxPanelStartParams TableTestParams(const std::string& configPath, const std::string& panelsFolder,
                                          ILxSession* session, IPanelHost* host, ILxLocalDB6Itf* localDb,
                                          CRouteBuilder::DistributorFactory distributorFactory) {
  LxPanelStartParams params;
  params.panelId = kTablePanelId;
  params.userId = 2;
  params.panelName = "STUDIO";
  params.configPath = configPath;
  params.host = host;
  params.logFolder = panelsFolder;
  params.session = session;
  params.localDb = localDb;
  params.logMode = llmLxErrors;
  params.distributorFactory = std::move(distributorFactory);
  params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig* tallies) {
    tallies->clear();
    return true;
  };
  return params;
}

}  // namespace lx::panel::testing
