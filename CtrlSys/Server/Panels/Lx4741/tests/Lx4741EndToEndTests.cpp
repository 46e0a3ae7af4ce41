// The demo's 4741 against a single active controller (root only): the panel server with the
// 4741 model serves a scripted label panel, a python3 process speaking the panel protocol on
// UDP. The panel shows its labels, takes, sees a take made by another client, locks its
// destination, runs the demo salvo, walks into and out of its set-up menu and locks itself, each
// step seen in its lamps and labels.
#include <gtest/gtest.h>

#include "Lx4741.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

class Lx4741EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4741(models); }
};

TEST_F(Lx4741EndToEnd, RoutesLocksRunsASalvoAndWalksTheMenuFromThePanel) {
  WalkTheLabelPanel({lx::demo::kDemoPanel4741, 16, 15, "", "VERSIONS", false});
}

}  // namespace
}  // namespace lx::panel
