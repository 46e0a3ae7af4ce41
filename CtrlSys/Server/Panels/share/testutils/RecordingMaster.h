// A master panel for the model tests: a 38-button model that takes expansion panels, whose take
// and source buttons record the index pressed, counting its default states.
#pragma once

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

}  // namespace lx::panel::testing
