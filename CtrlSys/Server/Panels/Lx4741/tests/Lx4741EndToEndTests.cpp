// The demo's 4741 against a single active controller (root only): the panel server with the
// 4741 model serves a scripted label panel, a python3 process speaking the panel protocol on
// UDP. The panel shows its labels, takes, sees a take made by another client, locks its
// destination, runs the demo salvo, walks into and out of its set-up menu and locks itself, each
// step seen in its lamps and labels.
#include <gtest/gtest.h>

#include <string>

#include "Lx4741.h"
#include "testutils/TextPanelEndToEnd.h"

namespace lx::panel {
namespace {

constexpr std::uint8_t kType4741 = 16;

// The demo panel's buttons (page 1).
enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kSrc3 = 2, kSrc8 = 7, kDst1 = 8, kDst2 = 9, kTake = 10, kLock = 11, kSalvo = 12,
  kMenu = 13, kPanelLock = 14, kMenuExit = 15,
};

class Lx4741EndToEnd : public testing::TextPanelEndToEnd {
 protected:
  void RegisterModel(PanelModelRegistry& models) override { RegisterLx4741(models); }
};

TEST_F(Lx4741EndToEnd, RoutesLocksRunsASalvoAndWalksTheMenuFromThePanel) {
  constexpr std::int32_t kVideo = 1;
  constexpr std::int32_t kOtherUser = 1;
  testing::ScriptedTextPanel& panel = *m_panel;
  ASSERT_EQ(panel.Command("announce " + std::to_string(lx::demo::kDemoPanel4741) + " " + std::to_string(kType4741)),
            "ok");
  ASSERT_EQ(panel.WaitFor("DST01", kDst1, 0x21), "ok") << "the configured destination, active in amber";
  ASSERT_EQ(panel.WaitFor("SRC08", kSrc8, 0x12), "ok") << "the sources' names on their labels";

  ASSERT_EQ(panel.PressUntil(kDst2, "", kDst2, 0x21), "ok") << "another destination";
  ASSERT_EQ(panel.PressUntil(kDst1, "", kDst1, 0x21), "ok");
  ASSERT_EQ(panel.PressUntil(kSrc2, "", kTake, 0x15), "ok") << "a preset lights TAKE";
  ASSERT_EQ(panel.PressUntil(kTake, "SRC02", kSrc2, 0x22), "ok") << "the take shows as the current source";

  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_rig.DevControl()->TakeByMode(kOtherUser, 33, lxbFalse,
                                           {lx::distributor::testing::Take(kVideo, 3, kVideo)}, &statuses, &status),
            S_OK);
  ASSERT_EQ(panel.WaitFor("SRC03", kSrc3, 0x22), "ok") << "another client's take";

  ASSERT_EQ(panel.PressUntil(kLock, "Un-", kLock, 0x20), "ok") << "the lock";

  ASSERT_EQ(panel.PressUntil(kSalvo, "", kSalvo, 0x20), "ok") << "the salvo armed";
  ASSERT_EQ(panel.PressUntil(kTake, "SRC01", kSrc1, 0x22), "ok") << "the demo salvo ran";

  ASSERT_EQ(panel.PressUntil(kMenu, "VERSIONS", kMenuExit, 0x12), "ok");
  ASSERT_EQ(panel.PressUntil(kMenuExit, "DST01", kMenu, 0x10), "ok") << "back from the menu";
  ASSERT_EQ(panel.PressUntil(kPanelLock, "UNLOCK", kSrc1, 0x00), "ok") << "locked: the sources are dark";
  ASSERT_EQ(panel.PressUntil(kPanelLock, "SRC01", kSrc1, 0x22), "ok") << "unlocked with the same button";
}

}  // namespace
}  // namespace lx::panel
