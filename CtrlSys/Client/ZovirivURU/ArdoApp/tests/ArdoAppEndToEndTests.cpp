// The operator client against the run command's controller on the demo site, on Qt's offscreen
// platform: every page, clicked as an operator would; and a controller that stops and starts
// again while the client runs.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ArdoAppFixture.h"
#include "ButtonTextFit.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Registry/RegistryKey.h"
#include "ViewSalvoDlg.h"

namespace {

using ardo::testing::kDst01;
using ardo::testing::kWaitMs;
using ardo::testing::SaveScreenshot;

constexpr std::int32_t kDst02 = 34, kDst03 = 35;
constexpr const char* kLostTitle = "Lost Connection to control system - reconnecting to controller...";

class ArdoAppAgainstTheRunningController : public ardo::testing::ArdoAppFixture {
 protected:
  // The X-Y page's take of the `n`th source of the first source category (from 0) to its
  // destination.
  void TakeOnXY(int n) {
    CXY_Page& xy = *Sheet().XYPage();
    ASSERT_NO_FATAL_FAILURE(Open(&xy));
    ASSERT_NO_FATAL_FAILURE(Click(xy.SourceButton()));
    ASSERT_NO_FATAL_FAILURE(ClickCategory(*xy.CategoryPanel(), "CAM"));
    ASSERT_NO_FATAL_FAILURE(Click(xy.NewDevicePanel()->ButtonPanel().RealButton(n)));
    ASSERT_NO_FATAL_FAILURE(Click(xy.TakeButton()));
  }
  void ClickCategory(CCatPanel& categories, const QString& name) {
    CLxButtonPanel& panel = categories.ButtonPanel();
    for (int i = 0; i < panel.NumberOfRealButtons(); ++i) {
      if (panel.RealButton(i)->GetLabel() == name) return Click(panel.RealButton(i));
    }
    FAIL() << "no category button " << name.toStdString();
  }
  // The processes of the controller that run its program `name`.
  std::vector<pid_t> ProcessIds(const std::string& name) {
    std::vector<pid_t> pids;
    for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
      const std::optional<std::string> path = lx::ProcessProgramPath(pid);
      if (path && std::filesystem::path(*path) == std::filesystem::path(m_site.binDir) / name) pids.push_back(pid);
    }
    return pids;
  }
  QString XYTallySource() { return Sheet().XYPage()->TallyStatus()->StatusPanel().RealButton(0)->GetLabel(); }

  // Runs `look` on the view salvo dialog once it is shown, then closes it.
  void WhenViewSalvoShows(std::function<void(CViewSalvoDlg&)> look) {
    QTimer::singleShot(0, [this, look] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kWaitMs));
      auto* dialog = dynamic_cast<CViewSalvoDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      look(*dialog);
      dialog->accept();
    });
  }
};

TEST_F(ArdoAppAgainstTheRunningController, ShowsTheDemoSiteAndTakesOnEveryRoutingPage) {
  EXPECT_EQ(Sheet().windowTitle().toStdString(), app->Title());
  EXPECT_EQ(app->Title(), "KC5300 Control GUI (DCOM) : " + m_site.installRoot + "/usersys/live/DEFAULT.300")
      << "the site's path, not a Windows one";
  const std::vector<std::string> tabs = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < Sheet().Tabs()->count(); ++i) names.push_back(Sheet().Tabs()->tabText(i).toStdString());
    return names;
  }();
  EXPECT_EQ(tabs, (std::vector<std::string>{"X-Y", "Multi-Dest", "Salvos", "User Category", "Help"}));

  // X-Y: the default destination DST01 is on the destination button; SRC05 to it.
  CXY_Page& xy = *Sheet().XYPage();
  EXPECT_EQ(xy.DestinationNameButton()->text().toStdString(), "DST01");
  ASSERT_NO_FATAL_FAILURE(TakeOnXY(4));
  EXPECT_TRUE(WaitForRoutedSource(kDst01, 5));
  EXPECT_TRUE(QTest::qWaitFor([&] { return XYTallySource() == "SRC05"; }, kWaitMs)) << XYTallySource().toStdString();
  SaveScreenshot(Sheet(), "page-xy");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-xy";

  // Multi-Dest: SRC07 to DST02 and DST03 in one take (Hold keeps both destinations chosen).
  CMultiDest_Page& multi = *Sheet().MultiDestPage();
  ASSERT_NO_FATAL_FAILURE(Open(&multi));
  ASSERT_NO_FATAL_FAILURE(Click(multi.MultiDestTally()->CommandButton(CTallyControl::kHold)));
  ASSERT_NO_FATAL_FAILURE(Click(multi.MultiDestTally()->DestinationsPanel().RealButton(1)));
  ASSERT_NO_FATAL_FAILURE(Click(multi.MultiDestTally()->DestinationsPanel().RealButton(2)));
  ASSERT_NO_FATAL_FAILURE(Click(multi.SourceButton()));
  ASSERT_NO_FATAL_FAILURE(ClickCategory(*multi.CategoryPanel(), "CAM"));
  ASSERT_NO_FATAL_FAILURE(Click(multi.NewDevicePanel()->ButtonPanel().RealButton(6)));
  EXPECT_EQ(multi.SourceBox()->title().toStdString(), "Source:SRC07");
  ASSERT_NO_FATAL_FAILURE(Click(multi.TakeButton()));
  EXPECT_TRUE(WaitForRoutedSource(kDst02, 7)) << multi.MoreInfoText();
  EXPECT_TRUE(WaitForRoutedSource(kDst03, 7));
  EXPECT_EQ(RoutedSource(kDst01), 5) << "a destination not chosen is not taken";
  CLxButtonPanel& routed = multi.MultiDestTally()->StatusPanel();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return routed.RealButton(1)->GetLabel() == "SRC07" && routed.RealButton(2)->GetLabel() == "SRC07"; },
      kWaitMs))
      << routed.RealButton(1)->GetLabel().toStdString() << ", " << routed.RealButton(2)->GetLabel().toStdString();
  SaveScreenshot(Sheet(), "page-multi-dest");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-multi-dest";

  // User Category and Help.
  ASSERT_NO_FATAL_FAILURE(Open(Sheet().UserCategoryPage()));
  EXPECT_EQ(Sheet().UserCategoryPage()->CategoriesPanel().RealButton(0)->GetLabel().toStdString(), "CAM");
  SaveScreenshot(Sheet(), "page-user-category");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-user-category";
  ASSERT_NO_FATAL_FAILURE(Open(Sheet().HelpPage()));
  CEnvironment_Page& environment = *Sheet().HelpPage()->HelpSheet()->Environment();
  EXPECT_EQ(environment.Text("System", 0).toStdString(), m_site.installRoot + "/usersys/live/DEFAULT.300")
      << "the file as this host has it";
  EXPECT_TRUE(environment.Text("Local", 0).endsWith("KC5300.cfg")) << environment.Text("Local", 0).toStdString();
  SaveScreenshot(Sheet(), "page-help-environment");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-help-environment";
  Sheet().HelpPage()->HelpSheet()->setCurrentIndex(1);
  SaveScreenshot(Sheet(), "page-help-tech-support");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-help-tech-support";
  EXPECT_EQ(dialogs->boxes, std::vector<std::string>{});
}

TEST_F(ArdoAppAgainstTheRunningController, RecordsSavesViewsAndRunsASalvo) {
  CSalvoPage& salvos = *Sheet().SalvoPage();
  ASSERT_NO_FATAL_FAILURE(Open(&salvos));
  ASSERT_EQ(salvos.Buttons().size(), 2u);
  const std::string studio = *salvos.LocalFileOf(salvos.Buttons().at(1));
  std::filesystem::remove(studio);

  // Recording: the take SRC06 to DST01 on the X-Y page goes into the recording.
  ASSERT_NO_FATAL_FAILURE(Click(salvos.RecordButton()));
  EXPECT_EQ(salvos.RecordingLine()->text().toStdString(), "Recording Salvo");
  ASSERT_NO_FATAL_FAILURE(TakeOnXY(5));
  ASSERT_TRUE(WaitForRoutedSource(kDst01, 6));
  ASSERT_NO_FATAL_FAILURE(Open(&salvos));
  ASSERT_NO_FATAL_FAILURE(Click(salvos.RecordButton()));
  EXPECT_EQ(salvos.RecordingLine()->text().toStdString(), "Salvo Recorded");

  // Saved into the local salvo STUDIO, the second button.
  ASSERT_NO_FATAL_FAILURE(Click(salvos.SaveButton()));
  EXPECT_EQ(salvos.State(), CSalvoPage::spsSaving);
  EXPECT_FALSE(salvos.Panel().RealButton(0)->IsEnabled()) << "only local salvos take a recording";
  ASSERT_NO_FATAL_FAILURE(Click(salvos.Panel().RealButton(1)));
  ASSERT_TRUE(std::filesystem::exists(studio));
  EXPECT_EQ(salvos.State(), CSalvoPage::spsSelected);
  EXPECT_EQ(salvos.StatusLine()->text().toStdString(), "");
  SaveScreenshot(Sheet(), "page-salvos");
  EXPECT_EQ(kc5300::testing::CutButtonTexts(Sheet()), std::vector<std::string>{}) << "page-salvos";

  // Viewed: one line per recorded take, none of them in error.
  std::vector<std::string> viewed;
  WhenViewSalvoShows([&](CViewSalvoDlg& dialog) {
    for (int i = 0; i < dialog.List()->count(); ++i) viewed.push_back(dialog.List()->item(i)->text().toStdString());
    EXPECT_EQ(dialog.windowTitle().toStdString(), "STUDIO");
    SaveScreenshot(dialog, "view-salvo");
  });
  ASSERT_NO_FATAL_FAILURE(Click(salvos.ViewButton()));
  ASSERT_FALSE(viewed.empty());
  EXPECT_NE(viewed[0].find("SRC06"), std::string::npos) << viewed[0];

  // Run: another source on DST01 first, then the salvo brings SRC06 back.
  ASSERT_EQ(observer->DeviceSimpleTake(1, tmLxAutomatic, {}, kDst01, 7), sLxSuccess);
  ASSERT_TRUE(WaitForRoutedSource(kDst01, 7));
  ASSERT_NO_FATAL_FAILURE(Click(salvos.TakeButton()));
  EXPECT_EQ(salvos.StatusLine()->text().toStdString(), "The salvo completed");
  EXPECT_TRUE(WaitForRoutedSource(kDst01, 6));

  // The controller's own salvo, DEMO, from the salvo folder of this controller.
  ASSERT_NO_FATAL_FAILURE(Click(salvos.Panel().RealButton(0)));
  int demoLines = 0;
  WhenViewSalvoShows([&](CViewSalvoDlg& dialog) {
    demoLines = dialog.List()->count();
    EXPECT_EQ(dialog.windowTitle().toStdString(), "DEMO");
    SaveScreenshot(dialog, "view-system-salvo");
  });
  ASSERT_NO_FATAL_FAILURE(Click(salvos.ViewButton()));
  EXPECT_GT(demoLines, 0);
  ASSERT_NO_FATAL_FAILURE(Click(salvos.TakeButton()));
  EXPECT_EQ(salvos.StatusLine()->text().toStdString(), "The salvo completed");
  EXPECT_EQ(dialogs->boxes, std::vector<std::string>{});
}

// Processes stopped (SIGSTOP) until released, at the latest when the object goes.
class HeldProcesses {
 public:
  ~HeldProcesses() { Release(); }
  void Hold(std::vector<pid_t> pids) {
    m_pids = std::move(pids);
    for (const pid_t pid : m_pids) ::kill(pid, SIGSTOP);
  }
  void Release() {
    for (const pid_t pid : std::exchange(m_pids, {})) ::kill(pid, SIGCONT);
  }

 private:
  std::vector<pid_t> m_pids;
};

// The longest time the user-interface thread's event loop went without running its timer, from
// when it was started until it is read.
class EventLoopGaps {
 public:
  EventLoopGaps() {
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Tick(); });
    m_tick.start(20);
  }
  std::chrono::milliseconds Longest() {
    Tick();
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest);
  }

 private:
  void Tick() {
    const auto now = std::chrono::steady_clock::now();
    m_longest = std::max(m_longest, now - m_last);
    m_last = now;
  }
  QTimer m_tick;
  std::chrono::steady_clock::time_point m_last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration m_longest{};
};

TEST_F(ArdoAppAgainstTheRunningController, SaysSoWhenTheControllerGoesAndResynchronisesWhenItIsBack) {
  ASSERT_NO_FATAL_FAILURE(InterruptAndExpectNothingLeft(1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().windowTitle() == kLostTitle; }, kWaitMs))
      << Sheet().windowTitle().toStdString();
  SaveScreenshot(Sheet(), "controller-lost");

  // The question is a real box, answered No once it has been shown, while the controller's
  // client-protocol server (the distributor) is held still for a while, as one still starting
  // is slow to answer: from then until the tallies have asked again the window keeps painting,
  // since the connection's renewal waits elsewhere.
  std::optional<EventLoopGaps> gaps;
  HeldProcesses distributor;
  const lx::ardo::OperatorDialogs recorded = lx::ardo::SetOperatorDialogs({});
  lx::ardo::SetOperatorDialogs(
      {recorded.inform, [&](QWidget* owner, const std::string& caption, const std::string& text) {
         recorded.askYesNo(owner, caption, text);
         QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                         QMessageBox::Yes | QMessageBox::No, owner);
         QTimer::singleShot(0, &box, [&] {
           EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
           SaveScreenshot(box, "controller-back-question");
           const std::vector<pid_t> serving = ProcessIds("LxDistributorCO");
           EXPECT_FALSE(serving.empty());
           distributor.Hold(serving);
           gaps.emplace();
           QTimer::singleShot(1500, [&] { distributor.Release(); });
           box.done(QMessageBox::No);
         });
         return box.exec() == QMessageBox::Yes;
       }});
  ASSERT_NO_FATAL_FAILURE(StartUntilReady(2));
  ASSERT_NO_FATAL_FAILURE(WaitForClientProtocol(2));
  // Another client's take, most likely before this one has registered again: no one tells it of
  // that take, so it shows once the tally has asked again.
  observer = std::make_unique<CEECPProtocolClient>(kLoopback);
  ASSERT_TRUE(observer->IsConnected());
  ASSERT_EQ(observer->DeviceSimpleTake(1, tmLxAutomatic, {}, kDst01, 8), sLxSuccess);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sheet().windowTitle().toStdString() == app->Title(); }, 120000))
      << Sheet().windowTitle().toStdString();
  ASSERT_EQ(dialogs->questions.size(), 1u);
  EXPECT_EQ(dialogs->questions[0].rfind("Control System Connected: Connection to the router control system has been reestablished.", 0), 0u);
  EXPECT_EQ(relaunches, 0) << "answered No: this instance goes on";
  EXPECT_TRUE(QTest::qWaitFor([&] { return XYTallySource() == "SRC08"; }, kWaitMs)) << XYTallySource().toStdString();
  ASSERT_TRUE(gaps.has_value());
  EXPECT_LT(gaps->Longest(), std::chrono::milliseconds(2500)) << "the window was held up";
  lx::ardo::SetOperatorDialogs(recorded);

  // The notifications reach the pages again.
  ASSERT_EQ(observer->DeviceSimpleTake(1, tmLxAutomatic, {}, kDst01, 3), sLxSuccess);
  EXPECT_TRUE(QTest::qWaitFor([&] { return XYTallySource() == "SRC03"; }, kWaitMs)) << XYTallySource().toStdString();
  SaveScreenshot(Sheet(), "controller-back");
}

class SingleInstanceArdoApp : public ArdoAppAgainstTheRunningController {
 protected:
  void BeforeTheClientStarts() override {
    lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("ZovirivURUSingleInstance", 1);
  }
};

TEST_F(SingleInstanceArdoApp, RefusesASecondInstanceButNotTheOneItStartsToResynchronise) {
  {
    CArdoAppApp second;
    EXPECT_FALSE(second.InitInstance());
    EXPECT_EQ(second.ExitInstance(), 0);
  }
  EXPECT_EQ(dialogs->boxes,
            std::vector<std::string>{"ArdoApp: ZovirivURU is already running.\nOnly one instance is allowed.\nExiting..."});
  ASSERT_NE(app->Sheet(), nullptr) << "the first instance is untouched";

  // A database change resynchronises: a new instance is started and this one closes, having given
  // up its claim first.
  dialogs->boxes.clear();
  app->OnDatabaseChanged();
  EXPECT_EQ(relaunches, 1);
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].rfind("Control System Database Changed: ", 0), 0u) << dialogs->boxes[0];
  EXPECT_TRUE(QTest::qWaitFor([&] { return app->Sheet() == nullptr; }, kWaitMs)) << "the main window closes";
  CArdoAppApp next;
  EXPECT_TRUE(next.InitInstance()) << ::testing::PrintToString(dialogs->boxes);
  next.ExitInstance();
}

}  // namespace
