// A 4703 on the demo site against a single active controller (root only): the panel server
// with the 4703 model serves a scripted panel, a python3 process speaking the panel protocol on
// UDP. The panel selects a destination and a source, takes, sees a change made by another
// client, locks the destination and runs the demo salvo, and each step shows in its lamps and
// display texts.
#include <gtest/gtest.h>

#include <string>

#include "Lx4703.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4703 = 7;

class Lx4703EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4703(models); }
};

TEST_F(Lx4703EndToEnd, RoutesLocksAndRunsASalvoFromThePanel) {
  // SRC01-SRC03 at 0-2, DST01/DST02 at 8 and 9, page up, source mode, salvo, take, lock.
  WalkRoutesLockAndSalvo(lx::demo::kDemoPanel4703, kType4703, {0, 1, 2, 8, 9, 15, 16, 18, 19, 23});
}

}  // namespace
}  // namespace lx::panel
