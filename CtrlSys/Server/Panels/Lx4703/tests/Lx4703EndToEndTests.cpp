// A 4703 on the demo site against a single active controller (root only): the panel server
// with the 4703 model serves a scripted panel, a python3 process speaking the panel protocol on
// UDP. The panel selects a destination and a source, takes, sees a change made by another
// client, locks the destination and runs the demo salvo, and each step shows in its lamps and
// display texts.
#include <gtest/gtest.h>

#include <string>

#include "DistributorTestSupport.h"
#include "Lx4703.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

// Demo panel buttons.
enum : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kSrc3 = 2, kDst1 = 8, kDst2 = 9, kPageUp = 15, kSourceMode = 16, kSalvo = 18, kTake = 19,
  kLock = 23,
};
constexpr std::uint8_t kType4703 = 7;
constexpr std::int32_t kVideo = 1;
constexpr std::int32_t kOtherUser = 1;

class Lx4703EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4703(models); }
};

TEST_F(Lx4703EndToEnd, RoutesLocksAndRunsASalvoFromThePanel) {
  testing::ScriptedTextPanel& panel = *m_panel;
  ASSERT_EQ(panel.Command("announce " + std::to_string(lx::demo::kDemoPanel4703) + " " + std::to_string(kType4703)),
            "ok");
  // The configured destination DST01 in source mode.
  ASSERT_EQ(panel.WaitFor("", kDst1, 0x21), "ok");
  ASSERT_EQ(panel.PressUntil(kDst2, "", kDst2, 0x21), "ok") << "another destination";
  ASSERT_EQ(panel.PressUntil(kDst1, "", kDst1, 0x21), "ok");

  ASSERT_EQ(panel.PressUntil(kSrc2, "", kTake, 0x11), "ok") << "a preset lights TAKE";
  ASSERT_EQ(panel.PressUntil(kTake, "SRC02", kSrc2, 0x22), "ok") << "the take comes back as the current source";

  // Another client switches DST01's video.
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->TakeByMode(kOtherUser, 33, lxbFalse,
                                           {lx::distributor::testing::Take(kVideo, 3, kVideo)}, &statuses, &status),
            S_OK);
  ASSERT_EQ(panel.WaitFor("SRC03", kSrc3, 0x22), "ok");

  ASSERT_EQ(panel.PressUntil(kLock, "", kLock, 0x21), "ok") << "the lock";

  // The demo salvo: DST01 force-released, SRC01 on all its levels, then its video locked.
  ASSERT_EQ(panel.PressUntil(kSalvo, "SALVO", kPageUp, 0x12), "ok");
  ASSERT_EQ(panel.PressUntil(kPageUp, "DEMO", kTake, 0x11), "ok");
  ASSERT_EQ(panel.PressUntil(kTake, "SALVO", kTake, 0x00), "ok");
  ASSERT_EQ(panel.PressUntil(kSourceMode, "SRC01", kSrc1, 0x22), "ok");
}

}  // namespace
}  // namespace lx::panel
