// The demo's 4740 against a single active controller (root only): the panel server with the
// 4740 model serves a scripted label panel, a python3 process speaking the panel protocol on
// UDP. The panel shows its labels, takes, sees a take made by another client, locks its
// destination, runs the demo salvo and walks into and out of its set-up menu, each step seen in
// its lamps, labels and display.
#include <gtest/gtest.h>

#include "Lx4740.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

class Lx4740EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4740(models); }
};

TEST_F(Lx4740EndToEnd, RoutesLocksRunsASalvoAndWalksTheMenuFromThePanel) {
  WalkTheLabelPanel({lx::demo::kDemoPanel4740, 15, 9, "DEMO", "Main Menu", true});
}

}  // namespace
}  // namespace lx::panel
