// The suffix and the user buttons panels beside the routing pages: set up by a host in any order,
// clicked as an operator would, against the control model on the demo site.
#include <gtest/gtest.h>

#include <QTest>

#include "SuffixButtonPanel.h"
#include "UserButtonsPanel.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

// Hands over the model, the database and the configuration, the reverse of the order in
// ControlFixture, and expects the panel to be created only by the last. The calls recorded during
// set-up are kept, so a test can compare them or must clear them first.
struct SuffixFixture : ModelFixture {
  CSuffixButtonPanel control;
  explicit SuffixFixture(const std::string& config) : ModelFixture(2) {
    control.resize(120, 200);
    control.show();
    EXPECT_EQ(control.SetControlModel(model.Get()), S_OK);
    EXPECT_EQ(control.SetLocalDB(db.Get()), S_OK);
    EXPECT_FALSE(control.IsCreated()) << "created before its configuration came";
    EXPECT_EQ(control.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
  }
  std::vector<bool> Toggles() const {
    return {control.ChopButton()->isChecked(), control.SrcIsMasterButton()->isChecked(),
            control.BroadcastButton()->isChecked()};
  }
  std::vector<bool> Flags() const { return {control.Chop(), control.SrcIsMaster(), control.Broadcast()}; }
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

const std::string kAllSuffixButtons =
    "BUTTON_ACCESS_ENTRY CHOP\nBUTTON_ACCESS_ENTRY REVERSE\nBUTTON_ACCESS_ENTRY BROADCAST\n"
    "MC_SRC_IS_MASTER_DEFAULT TRUE\n";

TEST(SuffixButtonPanel, LaysItselfOutWhenTheLastCollaboratorComes) {
  SuffixFixture f("BUTTON_ACCESS_ENTRY REVERSE\nBUTTON_ACCESS_ENTRY BROADCAST\nMC_SRC_IS_MASTER_DEFAULT TRUE\n");
  ASSERT_TRUE(f.control.IsCreated());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, true, false}));
  // Source is master alone goes to the model as 0. The whole set-up must send it exactly once, not
  // once for each collaborator.
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetTakeFlags 0"});
  EXPECT_FALSE(f.control.ChopButton()->isVisible()) << "the workstation has no chop button";
  EXPECT_FALSE(f.control.ChopButton()->isEnabled());
  // In a panel 200 high the lowest row runs from 160 to 196; the next one starts 40 higher, at
  // 120.
  EXPECT_EQ(f.control.SrcIsMasterButton()->geometry(), QRect(0, 160, 120, 36));
  EXPECT_EQ(f.control.BroadcastButton()->geometry(), QRect(0, 120, 120, 36));
  SaveScreenshot(f.control, "suffix-panel");
}

TEST(SuffixButtonPanel, SourceIsMasterAndBroadcastAreNeverBothOn) {
  SuffixFixture f(kAllSuffixButtons);
  f.model->calls.clear();
  f.Click(f.control.BroadcastButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(f.Flags(), f.Toggles());
  // One click sends two values and their order counts: the model must be left with 1, the value
  // for broadcast, not with 0.
  EXPECT_EQ(f.model->calls, (std::vector<std::string>{"SetTakeFlags 0", "SetTakeFlags 1"}));
  f.Click(f.control.SrcIsMasterButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, true, false}));
  f.Click(f.control.ChopButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(f.model->calls.back(), "SetTakeFlags 2");
}

// Each case starts with chop and broadcast on and makes one take with a scripted answer for each
// level. A full success leaves both on. One refused level in automatic mode brings back the
// configured start, source is master alone. A destination in use in semiautomatic mode takes off
// chop and keeps broadcast.
TEST(SuffixButtonPanel, ATakeTurnsTheFlagsBack) {
  struct Case {
    const char* name;
    LxTakeMode mode;
    std::vector<LxStatus> answer;
    std::vector<bool> after;  // chop, source is master, broadcast
  };
  const Case cases[] = {
      {"switched", tmLxAutomatic, {sLxSuccess, sLxSuccess, sLxSuccess}, {true, false, true}},
      {"partly", tmLxAutomatic, {sLxSuccess, sLxSourceInUse, sLxSuccess}, {false, true, false}},
      {"in-use", tmLxSemiautomatic, {sLxDestinationInUse, sLxSuccess, sLxSuccess}, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuffixFixture f(kAllSuffixButtons);
    f.Click(f.control.ChopButton());
    f.Click(f.control.BroadcastButton());
    ASSERT_EQ(f.Toggles(), (std::vector<bool>{true, false, true}));
    f.model->SetTakeMode(c.mode);
    f.model->SetSourceDeviceID(5);
    f.model->SetDestinationDeviceID(kDst01);
    f.router->takeAnswers = {c.answer};
    LxStatus status = sLxFailed;
    ASSERT_EQ(f.model->TakeSourceToDestination(&status), S_OK);
    // The take must have reached the router, or the unchanged toggles of the first case would
    // prove nothing.
    ASSERT_EQ(f.router->takes.size(), 1u);
    EXPECT_EQ(f.Toggles(), c.after);
    EXPECT_EQ(f.Flags(), c.after);
  }
}

// The height decides how many buttons fit: 36 plus 40 for each, so 156 gives three.
struct UserFixture : ControlFixture<CUserButtonsPanel> {
  UserFixture(const std::string& config, int height, std::int32_t modelMode = 2)
      : ControlFixture(config, modelMode, {120, height}) {}
  // Takes the smaller count: seven configured buttons in eight places give seven labels, and when
  // more are configured than fit, the reading stays within the places that exist.
  std::vector<std::string> Labels() {
    return Shown(Buttons(), std::min(Buttons().NumberOfVirtualButtons(), Buttons().NumberOfRealButtons()));
  }
};

TEST(UserButtonsPanel, EachConfiguredButtonDoesItsJob) {
  UserFixture f("DEFAULT_DST 40\nUSER_INDEX_ENTRY 2 QUICK_SRC 20\nUSER_INDEX_ENTRY 5 DEF_STATE 0\n"
                "USER_INDEX_ENTRY 6 FREE_SRC 0\nUSER_INDEX_ENTRY 7 PREV_SRC 0\n",
                36 + 8 * 40);
  std::string quickName;
  ASSERT_EQ(f.db->GetDeviceName(20, &quickName), S_OK);
  // The configuration counts from 1 and the places from 0, so entry 2 is at place 1. Indexes
  // without an entry, here 1, 3 and 4, keep their place as unused buttons.
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"-", quickName, "-", "-", "Default", "Free Src", "Prev Src"}));
  SaveScreenshot(f.control, "user-buttons-panel");
  // Presses the unused places too, which must add no call. The Default button alone accounts for
  // three: ClearAllTakes, ClearLevelMap and SetDestinationDeviceID with the 40 of DEFAULT_DST.
  for (int real : {0, 1, 2, 3, 4, 5, 6}) f.Press(real);
  EXPECT_EQ(f.model->calls,
            (std::vector<std::string>{"SetSourceDeviceID 20", "ClearAllTakes", "ClearLevelMap",
                                      "SetDestinationDeviceID 40", "LoadFreeSources", "LoadPreviousSources"}));
  EXPECT_FALSE(f.control.PageDownButton()->isVisible()) << "everything fits";
}

TEST(UserButtonsPanel, ClearMultiDestinationOnlyOnTheMultiDestinationPageInDestinationSelection) {
  struct Case {
    std::int32_t modelMode, selectionMode;
    bool clears;
  };
  for (const Case& c : {Case{1, 2, false}, Case{2, 1, false}, Case{2, 2, true}}) {
    SCOPED_TRACE(c.modelMode * 10 + c.selectionMode);
    UserFixture f("USER_INDEX_ENTRY 1 CLEAR 0\n", 36 + 40, c.modelMode);
    f.model->SetDeviceSelectionMode(c.selectionMode);
    f.Press(0);
    EXPECT_EQ(f.model->calls, c.clears ? std::vector<std::string>{"SetDestinationDeviceID -1"}
                                       : std::vector<std::string>{});
  }
}

TEST(UserButtonsPanel, TheArrowsPageThroughTheButtons) {
  std::string config;
  for (int i = 1; i <= 7; ++i) config += "USER_INDEX_ENTRY " + std::to_string(i) + " FREE_SRC 0\n";
  UserFixture f(config, 36 + 3 * 40);  // three buttons a page
  ASSERT_EQ(f.Buttons().NumberOfRealButtons(), 3);
  EXPECT_FALSE(f.control.PageUpButton()->isVisible());
  ASSERT_TRUE(f.control.PageDownButton()->isVisible());
  SaveScreenshot(f.control, "user-buttons-first-page");
  QTest::mouseClick(f.control.PageDownButton(), Qt::LeftButton);
  QTest::mouseClick(f.control.PageDownButton(), Qt::LeftButton);
  // Paging goes by whole pages, from 0 to 3 to 6, and does not stop at 4 to keep the last page
  // full, so the seventh button stands alone in place 0.
  EXPECT_EQ(f.Buttons().FirstShown(), 6);
  EXPECT_TRUE(f.control.PageUpButton()->isVisible());
  EXPECT_FALSE(f.control.PageDownButton()->isVisible());
  f.Press(0);
  f.Press(1);  // beyond the last button
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"LoadFreeSources"});
  QTest::mouseClick(f.control.PageUpButton(), Qt::LeftButton);
  EXPECT_EQ(f.Buttons().FirstShown(), 3);
}

}  // namespace
