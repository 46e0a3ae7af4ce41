// The audio adjustment and machine-control port setup views driven through their widgets
// against the emulator program, with screenshots.
#include <gtest/gtest.h>

#include <QMdiSubWindow>
#include <QTest>

#include <filesystem>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace table_views_tests {
namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

QString Cell(QTableWidget& list, int row, int column) {
  const QTableWidgetItem* item = list.item(row, column);
  return item ? item->text() : QString("<none>");
}

// As the window is built from the sink, m_sink must stay declared before m_window; the emulator
// outlives both.
class TableViews : public ::testing::Test {
 protected:
  void Start(const std::string& product) {
    m_emulator = std::make_unique<EmulatorProcess>(
        std::vector<std::string>{"--product", product, "1", "1", "64", "1", "64", "0"});
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(m_emulator->Port());
    QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
    // Messages from the configuration read would otherwise spoil the message counts in the tests.
    m_sink.messages.clear();
  }
  // The fixed size keeps the screenshots comparable from run to run. The frame is not made the
  // active one, as the tests here start each read and write themselves.
  QMdiSubWindow* Show(QWidget* view) {
    QMdiSubWindow* frame = m_window.FrameOf(view);
    frame->showNormal();
    frame->resize(700, 420);
    return frame;
  }
  // Can be called with no message recorded, which makes it usable in failure texts.
  std::string LastMessage() const {
    return m_sink.messages.empty() ? std::string("<none>") : m_sink.messages.back().text;
  }

  std::unique_ptr<EmulatorProcess> m_emulator;
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false};
};

// One run through both tabs: write a range of inputs, show it as physical inputs, read a single
// input, then do the same kind of write on the outputs and come back.
TEST_F(TableViews, AudioGainsWrittenToARangeAndReadBack) {
  Start("100");
  AudioAdjustmentView& view = m_window.Audio();
  QMdiSubWindow* frame = Show(&view);
  ASSERT_TRUE(frame->isVisible());
  EXPECT_EQ(view.EndEdit().text(), "1024");
  view.RangeButton().setChecked(true);
  view.StartEdit().setText("1");
  view.EndEdit().setText("3");
  // Typed key by key, so that the handlers for the operator's own editing run.
  QTest::keyClicks(&view.GainEdit(), "1");  // "0.01": 880
  view.GainEdit().clear();
  QTest::keyClicks(&view.GainEdit(), "12.1");
  EXPECT_EQ(view.GainEdit().text(), "12.0");  // clamped and rewritten
  // The spin box counts tenths from -88.0: 880 stands for 0.0, and 12.0 is 120 steps higher, at
  // 1000. The typed 12.1 would be 1001 and is cut back to that top value.
  EXPECT_EQ(view.GainSpin().value(), 1000);
  // Now the other direction: a new spin value must rewrite the text.
  view.GainSpin().setValue(880);
  EXPECT_EQ(view.GainEdit().text(), "0.0");
  view.SettingBox().setChecked(true);
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  ASSERT_TRUE(m_sink.messages.empty()) << LastMessage();
  // Nobody clicked Read, so these three rows for inputs 1 to 3 show that a write reads its range
  // back.
  ASSERT_EQ(view.List().rowCount(), 3);
  EXPECT_EQ(Cell(view.List(), 2, 0), "   3");
  EXPECT_EQ(Cell(view.List(), 2, 1), "  0.0");
  EXPECT_EQ(Cell(view.List(), 2, 2), "Inverted");

  // Shown as physical inputs, then a single read replaces the table.
  QTest::mouseClick(&view.PhysicalBox(), Qt::LeftButton);
  EXPECT_EQ(view.List().horizontalHeaderItem(0)->text(), "Phys Input");
  // Row 2 was input 3 before and is now physical input 2. The physical display puts one more
  // column in front of the gain, which moves from column 1 to column 2.
  EXPECT_EQ(Cell(view.List(), 2, 0), "   2");
  EXPECT_EQ(Cell(view.List(), 2, 1), "1");
  SaveScreenshot(*frame, "audio-adjustment");
  view.SingleButton().setChecked(true);
  view.SingleEdit().setText("10");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(view.List().rowCount(), 1);
  // The physical display is still on, so the gain is found in column 2.
  EXPECT_EQ(Cell(view.List(), 0, 2), "-88.0");  // never written

  // The outputs tab keeps its own selection; a bad range sends nothing.
  view.Tabs().setCurrentIndex(1);
  // Both tabs share the selection widgets; switching exchanges their contents and hides the gain,
  // which outputs don't have.
  EXPECT_EQ(view.SelectionGroup().title(), "Stereo Selection");
  EXPECT_FALSE(view.GainEdit().isVisibleTo(&view));
  EXPECT_EQ(view.EndEdit().text(), "512");
  view.RangeButton().setChecked(true);
  view.StartEdit().setText("2000");
  view.EndEdit().setText("2049");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  // One message in total, so everything before the refused range passed without any.
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(m_sink.messages[0].caption, "Input Error");
  EXPECT_EQ(m_sink.messages[0].text, "Invalid End Input");
  // 2000 to 2001 is accepted and gives two rows, one for each output.
  view.EndEdit().setText("2001");
  view.SettingBox().setChecked(true);
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  ASSERT_EQ(view.List().rowCount(), 2);
  EXPECT_EQ(Cell(view.List(), 1, 1), "Enabled");
  view.Tabs().setCurrentIndex(0);
  // Coming back restores the selection of this tab and its table without a new read.
  EXPECT_EQ(view.SingleEdit().text(), "10");
  EXPECT_EQ(view.List().rowCount(), 1);  // the inputs' table as last read
  // One write on each tab; the refused range added none.
  EXPECT_EQ(m_emulator->CountLines("Recv'd Parameter Write", 2), 2u);
}

TEST_F(TableViews, AudioViewOnlyForItsRouterModelOverEthernet) {
  Start("99");
  EXPECT_FALSE(m_window.FrameOf(&m_window.Audio())->isVisible());
}

// WritePorts is called directly for its result: -1 when nothing was written, 0 after a successful
// write and commit.
TEST_F(TableViews, PortModesChangedForSelectedPortsWrittenAndReadBack) {
  Start("28");  // 128 machine-control ports
  MachineControlPortView& view = m_window.MachineControlPorts();
  QMdiSubWindow* frame = Show(&view);
  ASSERT_TRUE(frame->isVisible());
  // Nothing read yet: a write says so.
  EXPECT_EQ(view.WritePorts(), -1);
  EXPECT_EQ(LastMessage(), "Cannot write, values not initialized.  Select 'Read' to load values from router.");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(view.List().rowCount(), 128);
  EXPECT_EQ(view.TakeDelayEdit().text(), "4");
  EXPECT_EQ(Cell(view.List(), 0, 0), "       1");
  EXPECT_EQ(Cell(view.List(), 0, 1), "207M Dynamic");

  // A type the ports have already is no change.
  view.List().selectRow(0);
  // Type 0 is the "207M Dynamic" that row 0 shows already, so the view must not count this as an
  // edit.
  view.SetSelectedPortsType(0);
  EXPECT_FALSE(view.Modified());
  view.List().clearSelection();
  view.SetSelectedPortsType(1);
  EXPECT_EQ(LastMessage(), "Ports need to be selected before edits can be applied");
  // In this mode a second selectRow adds to the selection instead of replacing it, so rows 1 and 3
  // are both selected.
  view.List().setSelectionMode(QAbstractItemView::MultiSelection);
  view.List().selectRow(1);
  view.List().selectRow(3);
  view.SetSelectedPortsType(2);
  EXPECT_TRUE(view.Modified());
  EXPECT_EQ(Cell(view.List(), 3, 1), "RS232 DCE");
  SaveScreenshot(*frame, "machine-control-ports");

  // A read asks before it loses the edits; no keeps them.
  m_sink.answerYes = false;
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  // The question comes up only now, with unsaved edits; the first read of the test asked nothing.
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(Cell(view.List(), 3, 1), "RS232 DCE");

  // The limit from both sides: 126 is refused before anything is written, and 125 is the largest
  // delay that passes.
  view.TakeDelayEdit().setText("126");
  EXPECT_EQ(view.WritePorts(), -1);
  EXPECT_EQ(m_sink.messages.back().caption, "I/O Error");
  view.TakeDelayEdit().setText("125");
  EXPECT_EQ(view.WritePorts(), 0);  // written and committed
  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update"));
  // The sink still answers no here, so the question about the reset is recorded but declined.
  EXPECT_EQ(m_sink.questions.back().text, ResetQuestionFor(kResetQuestion, "127.0.0.1"));
  m_sink.answerYes = true;
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(view.List().rowCount(), 128);
  EXPECT_EQ(view.TakeDelayEdit().text(), "125");
  EXPECT_EQ(Cell(view.List(), 1, 1), "RS232 DCE");
  // Row 2 lies between the two edited rows and must come back with its old type.
  EXPECT_EQ(Cell(view.List(), 2, 1), "207M Dynamic");
  EXPECT_EQ(Cell(view.List(), 3, 1), "RS232 DCE");
}

TEST_F(TableViews, PortSetupHiddenForRoutersWithoutMachineControlPorts) {
  Start("64");
  EXPECT_FALSE(m_window.FrameOf(&m_window.MachineControlPorts())->isVisible());
}

}  // namespace
}  // namespace table_views_tests
