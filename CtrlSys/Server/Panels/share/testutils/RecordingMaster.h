// A master panel for the model tests: a 38-button model that takes expansion panels, whose take
// and source buttons record the index pressed, counting its default states; and the start
// parameters a model test gives its panels.
#pragma once

#include <string>
#include <vector>

#include "PanelModelFrame.h"

namespace lx::panel::testing {

inline constexpr PanelModelTraits kRecordingMasterTraits{"4702", "LX4702", "local.702", "Lx4702", 38, 4, -1, true};

class RecordingMaster final : public CLxPanelModel {
 public:
  RecordingMaster() : CLxPanelModel(kRecordingMasterTraits) {
    for (std::int32_t tag : {ConfigTag("BTKE"), ConfigTag("BSRC")}) {
      StateTable().Bind(0, tag, [this](LxPanelButton* button) {
        presses.push_back(button->index);
        return kHandled;
      });
    }
  }
  ~RecordingMaster() override { FinalDestruct(); }
  std::vector<std::int32_t> presses;
  int defaultStates = 0;

 protected:
  void ResetToDefaultState() override { ++defaultStates; }
};

// A panel of user 2 logging errors only, with every tally line accepted.
inline LxPanelStartParams ModelStartParams(std::int32_t panelId, const std::string& configPath,
                                           const std::string& panelsFolder, IPanelHost* host, ILxSession* session,
                                           ILxLocalDB6Itf* localDb, CRouteBuilder::DistributorFactory distributor) {
  LxPanelStartParams params;
  params.panelId = panelId;
  params.userId = 2;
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
