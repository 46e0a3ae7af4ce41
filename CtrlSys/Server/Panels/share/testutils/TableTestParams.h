// The start parameters of a panel model in a table test: panel 12 of user 2 named "STUDIO",
// logging errors only, with the test's session, host, local database and distributor, and a
// tally reader that finds no tallies.
#pragma once

#include <string>

#include "PanelObject.h"

namespace lx::panel::testing {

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
