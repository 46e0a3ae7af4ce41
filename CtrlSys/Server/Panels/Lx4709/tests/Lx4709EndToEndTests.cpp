// The demo's 4709 against a single active controller (root only): the panel server with the
// 4709 model serves a scripted panel, a python3 process speaking the panel protocol on UDP. The
// panel selects a destination and a source, takes, sees a change made by another client, locks
// the destination and runs the demo salvo, each step seen in its lamps and display texts.
#include <gtest/gtest.h>

#include <string>

#include "Lx4709.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4709 = 22;

class Lx4709EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4709(models); }
};

TEST_F(Lx4709EndToEnd, RoutesLocksAndRunsASalvoFromThePanel) {
  // SRC01-SRC03 at 0-2, DST01/DST02 at 8 and 9, page up, source mode, salvo, take, lock.
  WalkRoutesLockAndSalvo(lx::demo::kDemoPanel4709, kType4709, {0, 1, 2, 8, 9, 16, 17, 18, 19, 24});
}

}  // namespace
}  // namespace lx::panel
