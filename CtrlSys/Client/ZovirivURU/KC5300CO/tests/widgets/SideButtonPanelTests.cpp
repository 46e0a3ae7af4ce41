// The suffix and the user buttons panels beside the routing pages: set up by a host in any order,
// clicked as an operator would, against the control model on the demo site.
#include <gtest/gtest.h>

#include <QTest>

#include "SuffixButtonPanel.h"
#include "UserButtonsPanel.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

struct SuffixFixture : ModelFixture {
  CSuffixButtonPanel panel;
  explicit SuffixFixture(const std::string& config) : ModelFixture(2) {
    panel.resize(120, 200);
    panel.show();
    EXPECT_EQ(panel.SetControlModel(model.Get()), S_OK);
    EXPECT_EQ(panel.SetLocalDB(db.Get()), S_OK);
    EXPECT_FALSE(panel.IsCreated()) << "created before its configuration came";
    EXPECT_EQ(panel.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
  }
  std::vector<bool> Toggles() const {
    return {panel.ChopButton()->isChecked(), panel.SrcIsMasterButton()->isChecked(),
            panel.BroadcastButton()->isChecked()};
  }
  std::vector<bool> Flags() const { return {panel.Chop(), panel.SrcIsMaster(), panel.Broadcast()}; }
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

const std::string kAllSuffixButtons =
    "BUTTON_ACCESS_ENTRY CHOP\nBUTTON_ACCESS_ENTRY REVERSE\nBUTTON_ACCESS_ENTRY BROADCAST\n"
    "MC_SRC_IS_MASTER_DEFAULT TRUE\n";

TEST(SuffixButtonPanel, LaysItselfOutWhenTheLastCollaboratorComes) {
  SuffixFixture f("BUTTON_ACCESS_ENTRY REVERSE\nBUTTON_ACCESS_ENTRY BROADCAST\nMC_SRC_IS_MASTER_DEFAULT TRUE\n");
  ASSERT_TRUE(f.panel.IsCreated());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetTakeFlags 0"});
  EXPECT_FALSE(f.panel.ChopButton()->isVisible()) << "the workstation has no chop button";
  EXPECT_FALSE(f.panel.ChopButton()->isEnabled());
  EXPECT_EQ(f.panel.SrcIsMasterButton()->geometry(), QRect(0, 160, 120, 36));
  EXPECT_EQ(f.panel.BroadcastButton()->geometry(), QRect(0, 120, 120, 36));
  SaveScreenshot(f.panel, "suffix-panel");
}

TEST(SuffixButtonPanel, SourceIsMasterAndBroadcastAreNeverBothOn) {
  SuffixFixture f(kAllSuffixButtons);
  f.model->calls.clear();
  f.Click(f.panel.BroadcastButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(f.Flags(), f.Toggles());
  EXPECT_EQ(f.model->calls, (std::vector<std::string>{"SetTakeFlags 0", "SetTakeFlags 1"}));
  f.Click(f.panel.SrcIsMasterButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{false, true, false}));
  f.Click(f.panel.ChopButton());
  EXPECT_EQ(f.Toggles(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(f.model->calls.back(), "SetTakeFlags 2");
}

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
    f.Click(f.panel.ChopButton());
    f.Click(f.panel.BroadcastButton());
    ASSERT_EQ(f.Toggles(), (std::vector<bool>{true, false, true}));
    f.model->SetTakeMode(c.mode);
    f.model->SetSourceDeviceID(5);
    f.model->SetDestinationDeviceID(kDst01);
    f.router->takeAnswers = {c.answer};
    LxStatus status = sLxFailed;
    ASSERT_EQ(f.model->TakeSourceToDestination(&status), S_OK);
    ASSERT_EQ(f.router->takes.size(), 1u);
    EXPECT_EQ(f.Toggles(), c.after);
    EXPECT_EQ(f.Flags(), c.after);
  }
}

struct UserFixture : ModelFixture {
  CUserButtonsPanel panel;
  UserFixture(const std::string& config, int height, std::int32_t modelMode = 2) : ModelFixture(modelMode) {
    panel.resize(120, height);
    panel.show();
    EXPECT_EQ(panel.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
    EXPECT_EQ(panel.SetLocalDB(db.Get()), S_OK);
    EXPECT_EQ(panel.SetControlModel(model.Get()), S_OK);
    EXPECT_TRUE(panel.IsCreated());
    model->calls.clear();
  }
  CLxButtonPanel& Buttons() { return panel.ButtonPanel(); }
  std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (int i = 0; i < Buttons().NumberOfVirtualButtons() && i < Buttons().NumberOfRealButtons(); ++i) {
      const CSBPButton& b = *Buttons().RealButton(i);
      labels.push_back(b.IsInUse() ? b.GetLabel().toStdString() : "-");
    }
    return labels;
  }
  void Press(int real) { QTest::mouseClick(Buttons().RealButton(real), Qt::LeftButton); }
};

TEST(UserButtonsPanel, EachConfiguredButtonDoesItsJob) {
  UserFixture f("DEFAULT_DST 40\nUSER_INDEX_ENTRY 2 QUICK_SRC 20\nUSER_INDEX_ENTRY 5 DEF_STATE 0\n"
                "USER_INDEX_ENTRY 6 FREE_SRC 0\nUSER_INDEX_ENTRY 7 PREV_SRC 0\n",
                36 + 8 * 40);
  std::string quickName;
  ASSERT_EQ(f.db->GetDeviceName(20, &quickName), S_OK);
  EXPECT_EQ(f.Labels(), (std::vector<std::string>{"-", quickName, "-", "-", "Default", "Free Src", "Prev Src"}));
  SaveScreenshot(f.panel, "user-buttons-panel");
  for (int real : {0, 1, 2, 3, 4, 5, 6}) f.Press(real);
  EXPECT_EQ(f.model->calls,
            (std::vector<std::string>{"SetSourceDeviceID 20", "ClearAllTakes", "ClearLevelMap",
                                      "SetDestinationDeviceID 40", "LoadFreeSources", "LoadPreviousSources"}));
  EXPECT_FALSE(f.panel.PageDownButton()->isVisible()) << "everything fits";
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
  EXPECT_FALSE(f.panel.PageUpButton()->isVisible());
  ASSERT_TRUE(f.panel.PageDownButton()->isVisible());
  SaveScreenshot(f.panel, "user-buttons-first-page");
  QTest::mouseClick(f.panel.PageDownButton(), Qt::LeftButton);
  QTest::mouseClick(f.panel.PageDownButton(), Qt::LeftButton);
  EXPECT_EQ(f.Buttons().FirstShown(), 6);
  EXPECT_TRUE(f.panel.PageUpButton()->isVisible());
  EXPECT_FALSE(f.panel.PageDownButton()->isVisible());
  f.Press(0);
  f.Press(1);  // beyond the last button
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"LoadFreeSources"});
  QTest::mouseClick(f.panel.PageUpButton(), Qt::LeftButton);
  EXPECT_EQ(f.Buttons().FirstShown(), 3);
}

}  // namespace
