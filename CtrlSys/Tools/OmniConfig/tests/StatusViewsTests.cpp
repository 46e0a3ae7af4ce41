// The system status and monitors views driven through their widgets against the emulator
// program, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/App/RangeDialog.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "OmniConfig/tests/SilentCard.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

namespace status_views_tests {
namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;
using Clock = std::chrono::steady_clock;

// Missing parent folders are made too, and a folder that is already there is no error. A picture
// that can't be saved fails the test, which still runs on to its later checks.
void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

// Takes the texts in row order, so a test compares a whole list with one QStringList and a
// mismatch prints both.
QStringList Items(QListWidget& list) {
  QStringList items;
  for (int i = 0; i < list.count(); ++i) items << list.item(i)->text();
  return items;
}

// The member order matters: m_window is built from m_sink, so the sink has to be declared first.
// Destruction runs the other way round, so the window goes before the sink and the emulator
// process goes last.
class StatusViews : public ::testing::Test {
 protected:
  // Brings a test to the state after a successful configuration read: emulator running, window
  // exposed, address and port typed, READ clicked. A port of 0 stands for the one the emulator
  // listens on.
  void Start(const std::string& product, std::uint16_t port = 0) {
    m_emulator = std::make_unique<EmulatorProcess>(
        std::vector<std::string>{"--product", product, "1", "1", "64", "1", "64", "0"});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(port ? port : m_emulator->Port());
    QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
    // Drops what the configuration read reported, so a test that expects an empty list sees its
    // own messages alone. Recorded questions are kept.
    m_sink.messages.clear();
  }
  // Shows the view's frame as the active one, as the operator would by clicking it.
  QMdiSubWindow* Activate(QWidget* view) {
    QMdiSubWindow* frame = m_window.FrameOf(view);
    frame->showNormal();
    // Automatic reads go on only while the view's frame is the active one, so making the frame
    // visible would not be enough.
    frame->mdiArea()->setActiveSubWindow(frame);
    return frame;
  }
  // Looks the label up at each call, so the polling lambdas below see the text as it is at that
  // moment.
  QString Field(GeneralStatusPanel::Field field) { return m_window.Status().Panel().Label(field).text(); }

  std::unique_ptr<EmulatorProcess> m_emulator;
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false};
};

// The stages build on each other: one read by hand, automatic reads that find a fault, a pause
// while another view is active, then the recovery and the stop.
TEST_F(StatusViews, StatusFollowsAFaultWithinOneReadPeriod) {
  Start("64");
  SystemStatusView& view = m_window.Status();
  ASSERT_TRUE(m_window.FrameOf(&view)->isVisible());
  EXPECT_EQ(Field(GeneralStatusPanel::kFrameId), "Frame ID: 0x01");
  // The frame ID comes with the configuration read in Start, while the status itself still waits
  // for its first read. The prompt has to be gone after that read.
  EXPECT_EQ(Field(GeneralStatusPanel::kMessage), "Press the READ Button to update System Status");
  QMdiSubWindow* frame = Activate(&view);

  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(Field(GeneralStatusPanel::kThisHealth), "Health :  ok");
  EXPECT_EQ(Field(GeneralStatusPanel::kThisState), "State :  Active");
  EXPECT_EQ(Field(GeneralStatusPanel::kOtherState), "State :  Not Active");
  EXPECT_EQ(Field(GeneralStatusPanel::kSerialEE2), "Serial EE 2:  ok");
  EXPECT_EQ(Items(view.Panel().PowerSupplies()),
            (QStringList{"PS1 :  Present, Temp :  ok", "PS2 :  Present, Temp :  ok"}));
  EXPECT_EQ(Items(view.Panel().Alarms()).size(), 7);
  // isVisibleTo asks whether the label would show if the view did, so the result does not depend
  // on the view being on screen.
  EXPECT_FALSE(view.Panel().Label(GeneralStatusPanel::kMessage).isVisibleTo(&view));

  // The same button starts and stops automatic reading. While it runs, the button reads STOP and a
  // read by hand is disabled; the second click further down undoes both.
  QTest::mouseClick(&view.AutoButton(), Qt::LeftButton);
  EXPECT_EQ(view.AutoButton().text(), "STOP");
  EXPECT_FALSE(view.ReadButton().isEnabled());
  ASSERT_TRUE(m_emulator->SetFault(true));
  // Taken after SetFault has returned, so the time the emulator needs to accept the fault is not
  // counted.
  const auto raised = Clock::now();
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return Field(GeneralStatusPanel::kThisHealth); }, QString("Health :  PROBLEM"), 3000));
  // A fault raised just after a read waits nearly a whole 2000 ms period for the next one; 500 ms
  // are allowance. The wait above runs to 3000 ms, so a read that is slightly late fails here, on
  // the measured time.
  EXPECT_LE(Clock::now() - raised, std::chrono::milliseconds(2000 + 500));
  EXPECT_TRUE(Items(view.Panel().PowerSupplies()).contains("PS2 :  MISSING"));
  EXPECT_TRUE(Items(view.Panel().Alarms()).contains("Alarm 3 :  ON - Power Supply"));
  SaveScreenshot(*frame, "system-status-fault");

  // Another view active: the reads pause; back again, they go on.
  m_emulator->SetFault(false);
  m_window.FrameOf(&m_window.Configuration())->mdiArea()->setActiveSubWindow(
      m_window.FrameOf(&m_window.Configuration()));
  // Longer than the 2000 ms period. The fault is already cleared, so a read during this wait would
  // have turned the health to ok; the old PROBLEM text proves that none ran.
  QTest::qWait(2500);
  EXPECT_EQ(Field(GeneralStatusPanel::kThisHealth), "Health :  PROBLEM");
  Activate(&view);
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return Field(GeneralStatusPanel::kThisHealth); }, QString("Health :  ok"), 3000));

  QTest::mouseClick(&view.AutoButton(), Qt::LeftButton);
  EXPECT_EQ(view.AutoButton().text(), "Auto Upload");
  EXPECT_TRUE(view.ReadButton().isEnabled());
  EXPECT_TRUE(m_sink.messages.empty());
}

// A failed read has to stop the repetition, or the operator would get the same message again every
// period.
TEST_F(StatusViews, AFailedAutomaticReadEndsAutomaticReadingWithinTheTimeOut) {
  Start("64");
  SystemStatusView& view = m_window.Status();
  Activate(&view);
  QTest::mouseClick(&view.AutoButton(), Qt::LeftButton);
  // The card goes silent: the next read fails after its time-out, and says so.
  SilentCard silent;
  // Redirects the document while automatic reading is running, so the next read goes to a port
  // that never answers. The address is handed over in network byte order.
  m_window.Document().SetEthernetAddress(htonl(INADDR_LOOPBACK), silent.Port());
  const auto start = Clock::now();
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return view.AutoButton().text(); }, QString("Auto Upload"), 6000));
  // Up to 2000 ms until the next read starts, 2000 ms for its time-out and 500 ms allowance make
  // 4500 ms, well inside the 6000 ms wait.
  EXPECT_LE(Clock::now() - start, std::chrono::milliseconds(2000 + 2000 + 500));
  // Has to end the test when it fails, because back() on an empty list is undefined.
  ASSERT_FALSE(m_sink.messages.empty());
  EXPECT_EQ(m_sink.messages.back().text, "Unable to read router status data.");
  EXPECT_FALSE(view.AutoReading());
}

TEST_F(StatusViews, ControllerStateCommandsGoToTheCard) {
  Start("64");
  QMenu& menu = m_window.Status().Menu();
  // Searches the menu's action objects at any depth by exact text and triggers the first match
  // without opening the menu. False means that no such entry exists.
  const auto run = [&](const QString& text) {
    for (QAction* action : menu.findChildren<QAction*>()) {
      // trigger() returns nothing; the comma makes true the value of the lambda.
      if (action->text() == text) return action->trigger(), true;
    }
    return false;
  };
  ASSERT_TRUE(run("Standby"));
  // The command is carried out in another process, so the test waits for the line the emulator
  // prints.
  EXPECT_TRUE(m_emulator->WaitForLine("Controller state"));
  m_sink.answerYes = false;
  ASSERT_TRUE(run("All Battery-backed RAM"));
  // Exactly one question also shows that neither Start nor the Standby command asked anything.
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].text,
            "This command will erase everything in the battery backed up RAM.\nErasing can take from "
            "30 secs to 5 minutes.\nDo you want to continue?");
  EXPECT_EQ(m_emulator->CountLines("Board command", 0), 0u);  // a no sends nothing
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(StatusViews, MonitorsListedAndOneSetFromItsLine) {
  Start("96");  // four output monitors, no input monitor
  MonitorsView& view = m_window.Monitors();
  QMdiSubWindow* frame = Activate(&view);
  ASSERT_TRUE(frame->isVisible());
  ASSERT_EQ(Items(view.List()), (QStringList{"\tnone\t->\tMonitor 1", "\tnone\t->\tMonitor 2",
                                             "\tnone\t->\tMonitor 3", "\tnone\t->\tMonitor 4"}));
  // Rows count from 0, so row 2 is Monitor 3, and the dialog must open with "3" filled in.
  view.List().setCurrentRow(2);
  // The click on Set stays inside the modal dialog's event loop until the dialog closes. The steps
  // for the dialog are therefore queued before the click and run once that loop is turning.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<RangeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->FirstOutputEdit().text(), "3");
    EXPECT_EQ(dialog->HintText(), "Valid Outputs = 1 - 64, Valid Monitors = 1 - 4");
    dialog->InputEdit().setText("17");
    QTest::mouseClick(&dialog->ExecuteButton(), Qt::LeftButton);
  });
  QTest::mouseClick(&view.SetButton(), Qt::LeftButton);
  EXPECT_TRUE(m_emulator->WaitForLine("Monitor 3 from 17"));
  EXPECT_TRUE(lx::testing::EventuallyEqual([&] { return view.List().item(2)->text(); }, QString("\tOutput 17\t->\tMonitor 3"), 3000));
  // The list is filled again after the command, and the operator's line must stay selected through
  // that.
  EXPECT_EQ(view.List().currentRow(), 2);
  SaveScreenshot(*frame, "monitors");
  EXPECT_TRUE(m_sink.messages.empty());
}

TEST_F(StatusViews, RoutersWithoutMonitorsHideTheMonitorsView) {
  Start("64");
  EXPECT_FALSE(m_window.FrameOf(&m_window.Monitors())->isVisible());
  // The configuration read must send this model nothing that the emulator doesn't know.
  EXPECT_EQ(m_emulator->CountLines("Recv'd Unknown", 0), 0u);
}

}  // namespace
}  // namespace status_views_tests
