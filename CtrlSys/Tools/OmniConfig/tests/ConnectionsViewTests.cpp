// The connections view driven through its widgets against the emulator program: reads of a
// range into the grid, single, mono and range takes, the range dialog, with screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <tuple>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "OmniConfig/App/ChopDialog.h"
#include "OmniConfig/App/MainWindow.h"
#include "OmniConfig/App/OptionsSheet.h"
#include "OmniConfig/App/PartitionsDialog.h"
#include "OmniConfig/App/RangeDialog.h"
#include "OmniConfig/tests/RecordingSink.h"
#include "Utilities/QtHandOver/testing/EventLoopWait.h"

namespace connections_view_tests {
namespace {

using namespace lx::omniconfig;
using lx::testing::EmulatorProcess;

// The page of the options sheet with the tab text `title`.
template <class Page>
Page& PageNamed(OptionsSheet& sheet, const QString& title) {
  // The search ends at the first tab whose text matches and whose widget really is a Page. A match
  // on the text with a widget of another type leaves the pointer null, and the loop goes on to the
  // next tab.
  Page* page = nullptr;
  for (int i = 0; i < sheet.Pages().count() && !page; ++i) {
    if (sheet.Pages().tabText(i) == title) page = dynamic_cast<Page*>(sheet.Pages().widget(i));
  }
  EXPECT_NE(page, nullptr) << title.toStdString();
  return *page;
}

// The widget is painted into an image by Qt itself, so the picture does not depend on what else
// covers the screen. A file of the same name is replaced, so each caller needs a name of its own.
void SaveScreenshot(QWidget& widget, const std::string& name) {
  std::filesystem::create_directories(LX_SCREENSHOT_DIR);
  EXPECT_TRUE(widget.grab().save(
      QString::fromStdString(std::string(LX_SCREENSHOT_DIR) + "/" + name + ".png")));
}

// QTableWidget gives null for a cell that was never filled. Turning that into a text makes the
// comparison fail with a readable value instead of crashing the test program.
QString Cell(QTableWidget& grid, int row, int column) {
  const QTableWidgetItem* item = grid.item(row, column);
  return item ? item->text() : QString("<none>");
}

using DialogStep = std::function<void(RangeDialog&)>;

// Runs the steps, one on each range dialog that `open` shows modally in turn.
void WithRangeDialogs(const std::vector<DialogStep>& steps, const std::function<void()>& open) {
  // A modal dialog keeps `open` from returning, so the steps have to run from the dialog's own
  // event loop. The zero timer set before `open` fires there, finds the active modal widget and
  // hands it to the step.
  std::size_t seen = 0;
  std::function<void()> next = [&] {
    auto* dialog = dynamic_cast<RangeDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr) << "dialog " << seen;
    const DialogStep& step = steps[seen++];
    // The count has already gone up here, so the last step schedules nothing: with four steps the
    // fourth sees 4 < 4 and stops. One more call would find no dialog, and could run after the
    // locals it refers to are gone.
    if (seen < steps.size()) QTimer::singleShot(0, next);
    step(*dialog);
  };
  QTimer::singleShot(0, next);
  open();
  // Fewer dialogs than steps would otherwise go unnoticed, as the remaining steps would just not
  // run.
  EXPECT_EQ(seen, steps.size());
}

void WithRangeDialog(const DialogStep& fill, const std::function<void()>& open) {
  WithRangeDialogs({fill}, open);
}

// setText replaces the whole text at once and does not emit textEdited, which Qt keeps for the
// user's typing. Fields whose checks work key by key are filled with Retype instead.
void Type(QLineEdit& edit, const QString& text) { edit.setText(text); }

// Holds one window and one emulator process for a test. Start must come first in a test that talks
// to the card, since the emulator does not exist until then; the other helpers work the view's own
// widgets, so the checks behind the buttons are run too.
class ConnectionsAgainstEmulator : public ::testing::Test {
 protected:
  // The arguments are the emulator's command line. After the options come six numbers for each
  // level: its number, first and last input, first and last output, and one more. Reading the
  // configuration here tells the document which router it has, without which the connections view
  // refuses reads and takes.
  void Start(const std::vector<std::string>& args) {
    m_emulator = std::make_unique<EmulatorProcess>(args);
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    m_window.Configuration().AddressEdit().setText("127.0.0.1");
    m_window.Configuration().PortSpin().setValue(m_emulator->Port());
    QTest::mouseClick(&m_window.Configuration().ReadButton(), Qt::LeftButton);
    m_sink.messages.clear();  // what the configuration view could not read is not ours
  }
  ConnectionsView& View() { return m_window.Connections(); }
  // The grid is emptied before the click because a refused read leaves it as it was. Rows present
  // afterwards therefore mean that this read brought them, and the result is false for a refusal.
  bool Read(const QString& start, const QString& end) {
    Type(View().StartEdit(), start);
    Type(View().EndEdit(), end);
    View().Grid().setRowCount(0);
    QTest::mouseClick(&View().ReadButton(), Qt::LeftButton);
    return View().Grid().rowCount() > 0;
  }
  void Take(const QString& input, const QString& output) {
    Type(View().TakeInput(), input);
    Type(View().TakeOutput(), output);
    QTest::mouseClick(&View().TakeButton(), Qt::LeftButton);
  }
  // A file that cannot be opened gives an empty text rather than an error, so the caller's
  // comparison is what fails.
  std::string Slurp(const std::filesystem::path& path) const {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Names a file in the test's folder and writes it only when a text is given. Without one nothing
  // is created or removed, so the same call serves to name a file the view is to write, or one
  // that should not exist. Files from an earlier run stay.
  std::filesystem::path File(const std::string& name, const std::string& text = {}) {
    const auto path = std::filesystem::path(LX_SCREENSHOT_DIR) / "files" / name;
    std::filesystem::create_directories(path.parent_path());
    if (!text.empty()) std::ofstream(path) << text;
    return path;
  }
  QString Path(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
  // The placeholder lets a test print or compare the last message without first checking that
  // there is one.
  std::string LastMessage() const {
    return m_sink.messages.empty() ? std::string("<none>") : m_sink.messages.back().text;
  }

  // Opens "Options...", lets `edit` work on the sheet, then ends it with OK (or Cancel).
  void WithOptions(const std::function<void(OptionsSheet&)>& edit, bool ok = true) {
    // OpenOptions does not return while the sheet is open, so the edit is queued beforehand and
    // runs inside the sheet's event loop. The flag tells a sheet that was edited from one that
    // never opened.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* sheet = dynamic_cast<OptionsSheet*>(QApplication::activeModalWidget());
      ASSERT_NE(sheet, nullptr);
      seen = true;
      edit(*sheet);
      // The sheet must be closed from in here on either path; otherwise OpenOptions would wait on
      // and the test would hang.
      ok ? sheet->accept() : sheet->reject();
    });
    View().OpenOptions();
    EXPECT_TRUE(seen);
  }

  // "Show advanced ethernet settings" in the configuration options, offered, set and taken.
  void ShowAdvancedEthernet(bool on) {
    // The box is clicked, not set, so the call is good only for a real change: it expects the
    // opposite state first. Asking for a state that already holds fails that check.
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* sheet = dynamic_cast<OptionsSheet*>(QApplication::activeModalWidget());
      ASSERT_NE(sheet, nullptr);
      auto* page = dynamic_cast<ConfigPrefPage*>(sheet->Pages().widget(0));
      ASSERT_NE(page, nullptr);
      seen = true;
      EXPECT_TRUE(page->AdvancedEthernetBox().isVisibleTo(page));
      EXPECT_EQ(page->AdvancedEthernetBox().isChecked(), !on);
      if (on) SaveScreenshot(*sheet, "configuration-options-advanced-ethernet");
      page->AdvancedEthernetBox().click();
      sheet->accept();
    });
    m_window.Configuration().OpenOptions();
    EXPECT_TRUE(seen);
  }

  // Members are destroyed in reverse order: the window goes first, while the sink it reports to
  // and the emulator it is connected to still exist. Moving the window above them would break
  // that.
  std::unique_ptr<EmulatorProcess> m_emulator;
  RecordingSink m_sink;
  MainWindow m_window{m_sink, false};
};

// The numbers typed for the take, 1 to 1, are good in themselves, so the refusal comes from the
// missing router alone. Two messages mean one for the read and one for the take.
TEST(ConnectionsView, WithoutAProductIdNothingIsReadOrTaken) {
  RecordingSink sink;
  MainWindow window(sink, false);
  ConnectionsView& view = window.Connections();
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  view.TakeInput().setText("1");
  view.TakeOutput().setText("1");
  QTest::mouseClick(&view.TakeButton(), Qt::LeftButton);
  ASSERT_EQ(sink.messages.size(), 2u);
  for (const auto& m : sink.messages) {
    EXPECT_EQ(m.text, "Invalid router configuration.\nPlease upload the router configuration "
                      "before attempting this operation.");
  }
  EXPECT_EQ(view.Grid().rowCount(), 0);
}

TEST_F(ConnectionsAgainstEmulator, ReadsARangeIntoTheGridAndTakesWithinTheModelsLimits) {
  // A 64 x 64 router whose one level has 32 inputs.
  Start({"--product", "64", "1", "1", "32", "1", "64", "0"});
  ASSERT_EQ(m_window.Configuration().ModelText(), "LX7048");
  EXPECT_EQ(View().EndEdit().text(), "64");  // the frame's outputs
  EXPECT_EQ(View().Tabs().tabText(View().Tabs().currentIndex()), "X-Y/Standard");
  EXPECT_FALSE(View().MonoGroup().isVisibleTo(&View()));

  // Rows count from the start of the range, so output 5 is row 0 and output 7 row 2. The emulator
  // starts with input 1 on the outputs read here.
  ASSERT_TRUE(Read("5", "7"));
  QTableWidget& grid = View().Grid();
  ASSERT_EQ(grid.rowCount(), 3);
  ASSERT_EQ(grid.columnCount(), 4);
  EXPECT_EQ(grid.horizontalHeaderItem(2)->text(), " LPR ");
  EXPECT_EQ(Cell(grid, 0, 0), "   1");
  EXPECT_EQ(Cell(grid, 2, 1), "   7");
  EXPECT_EQ(Cell(grid, 2, 3), " ");
  EXPECT_TRUE(m_sink.messages.empty()) << LastMessage();

  Take("9", "6");
  EXPECT_TRUE(m_sink.messages.empty()) << LastMessage();
  ASSERT_TRUE(Read("5", "7"));
  EXPECT_EQ(Cell(grid, 1, 0), "   9");
  // Item rectangles are in the coordinates of the viewport, not of the table with its headers, so
  // the click has to go to the viewport to land on the cell.
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                    grid.visualItemRect(grid.item(2, 0)).center());
  EXPECT_EQ(View().TakeOutput().text(), "7");  // a row of the grid is the take's output

  // Typed numbers beyond the model go nowhere; the card refuses what its level lacks.
  struct Refusal {
    QString start, end;
    const char* text;
  };
  // The second row is refused for reaching past the frame's 64 outputs, the third for ending
  // before it starts; both are told as the end. Read gives false because the emptied grid stays
  // empty.
  for (const Refusal& r : {Refusal{"0", "5", "Invalid Start Output"},
                           Refusal{"1", "65", "Invalid End Output"},
                           Refusal{"8", "7", "Invalid End Output"}}) {
    EXPECT_FALSE(Read(r.start, r.end));
    EXPECT_EQ(LastMessage(), r.text) << r.start.toStdString() << "-" << r.end.toStdString();
  }
  Take("65", "1");
  EXPECT_EQ(LastMessage(), "Invalid Input");
  Take("1", "65");
  EXPECT_EQ(LastMessage(), "Invalid Output");
  // A text that is no number is told in the same words as a number out of range.
  Take("x", "1");
  EXPECT_EQ(LastMessage(), "Invalid Input");
  // Input 40 is within the frame's 64, so the view lets it through; the level ends at 32, and the
  // refusal with its status text comes back from the card.
  Take("40", "3");
  EXPECT_EQ(LastMessage(), "Error: Unable to execute the take: 40 --> 3( status = Invalid Src)");
  // The count is kept to show that the following read says nothing new. Row 2 of that read is
  // output 3, the target of the refused take from input 40, and it still has input 1.
  const std::size_t shown = m_sink.messages.size();
  ASSERT_TRUE(Read("1", "8"));
  EXPECT_EQ(Cell(grid, 2, 0), "   1");  // none of the refused takes reached the card
  EXPECT_EQ(m_sink.messages.size(), shown);
  m_window.Connections().parentWidget()->showMaximized();
  SaveScreenshot(m_window, "connections-grid");
}

TEST_F(ConnectionsAgainstEmulator, RangeAndDiagonalTakesFromTheRangeDialog) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  EXPECT_FALSE(View().MultipleTakesGroup().isVisibleTo(&View()));  // until the options say
  // The group of range buttons is hidden by default. The choice takes effect once the sheet is
  // accepted, which WithOptions does after this click.
  WithOptions([](OptionsSheet& sheet) {
    PageNamed<ConnOtherPage>(sheet, "Other").TakeButtonsBox().click();
  });
  ASSERT_TRUE(View().MultipleTakesGroup().isVisibleTo(&View()));
  // A plain range puts input 5 on outputs 2, 3 and 4. The last output is offered as the router's
  // 64, so it has to be typed over for a shorter range.
  WithRangeDialog(
      [](RangeDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Execute Range Take");
        EXPECT_EQ(dialog.HintText(), "Valid Inputs = 1 - 64, Valid Outputs = 1 - 64");
        EXPECT_EQ(dialog.LastOutputEdit().text(), "64");
        Type(dialog.InputEdit(), "5");
        Type(dialog.FirstOutputEdit(), "2");
        Type(dialog.LastOutputEdit(), "4");
        QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
      },
      [this] { QTest::mouseClick(&View().RangeButton(), Qt::LeftButton); });
  EXPECT_EQ(LastMessage(), "Range of takes successfully written.");
  EXPECT_EQ(m_sink.messages.back().icon, MessageIcon::kInformation);

  // A diagonal that runs out of inputs is refused in the dialog, which stays open.
  WithRangeDialog(
      [this](RangeDialog& dialog) {
        // Outputs 1 to 10 from input 60 would reach input 69 of 64. After the refusal the same
        // dialog is used again: the first output stays 1, and input 10 with last output 3 gives
        // 10, 11 and 12.
        Type(dialog.InputEdit(), "60");
        Type(dialog.FirstOutputEdit(), "1");
        Type(dialog.LastOutputEdit(), "10");
        QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
        EXPECT_EQ(LastMessage(), "The Output Range exceeds the\r\nmaximum Sources avalible");
        EXPECT_TRUE(dialog.isVisible());
        SaveScreenshot(dialog, "range-dialog");
        Type(dialog.InputEdit(), "10");
        Type(dialog.LastOutputEdit(), "3");
        QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
      },
      [this] { QTest::mouseClick(&View().DiagonalButton(), Qt::LeftButton); });
  EXPECT_EQ(LastMessage(), "Range of takes successfully written.");

  WithRangeDialog(
      [](RangeDialog& dialog) {
        EXPECT_EQ(dialog.InputEdit().text(), "64");  // a reverse diagonal starts at the top
        Type(dialog.InputEdit(), "20");
        Type(dialog.FirstOutputEdit(), "7");
        Type(dialog.LastOutputEdit(), "8");
        QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
      },
      [this] { View().ReverseDiagonalAction().trigger(); });
  EXPECT_EQ(LastMessage(), "Range of takes downloaded correctly.");

  // Cancelling must leave no trace, so the number of messages is compared rather than the last
  // text, which would look the same after a second success.
  const std::size_t shown = m_sink.messages.size();
  WithRangeDialog([](RangeDialog& dialog) { dialog.CancelButton().click(); },
                  [this] { QTest::mouseClick(&View().RangeButton(), Qt::LeftButton); });
  EXPECT_EQ(m_sink.messages.size(), shown);  // cancelled: nothing sent, nothing said

  ASSERT_TRUE(Read("1", "8"));
  QTableWidget& grid = View().Grid();
  // The takes overlap, and the later one wins. The diagonal replaced input 5 on outputs 2 and 3,
  // so it is left on output 4 alone; outputs 5 and 6 were not touched and keep input 1; the
  // reverse diagonal put 20 on output 7 and 19 on output 8.
  const char* inputs[] = {"  10", "  11", "  12", "   5", "   1", "   1", "  20", "  19"};
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(Cell(grid, row, 0).toStdString(), inputs[row]) << "output " << row + 1;
  }
}

TEST_F(ConnectionsAgainstEmulator, MonoModelsCountChannelsOnTheMonoTab) {
  Start({"--product", "99", "1", "1", "64", "1", "64", "0"});
  // This model has an X-Y tab and a mono tab, and the view opens on the mono one, which also sets
  // how the output range is counted.
  ASSERT_EQ(View().Tabs().count(), 2);
  EXPECT_EQ(View().Tabs().currentIndex(), 1);
  EXPECT_TRUE(View().MonoGroup().isVisibleTo(&View()));
  EXPECT_EQ(View().RangeGroup().title(), "Mono Output Range");
  EXPECT_EQ(View().ConnectionsLabel().text(), "Mono and Physical Connections:");
  EXPECT_EQ(View().EndEdit().text(), "512");  // two channels of each of the frame's outputs

  // The end may reach twice the controller's outputs, no further.
  EXPECT_FALSE(Read("1", "2049"));
  EXPECT_EQ(LastMessage(), "Invalid End Output");

  // Input 4 channel 2 to output 10 channel 1 are mono channels 8 and 19; this card switches
  // no mono channels and names the pair it refused.
  Type(View().MonoInput(), "4");
  // The channel box counts from 0, so index 1 is channel 2. The mono number is 2 x (port - 1) +
  // channel: 2 x 3 + 2 = 8 for the input and 2 x 9 + 1 = 19 for the output.
  View().MonoInputChannel().setCurrentIndex(1);
  Type(View().MonoOutput(), "10");
  QTest::mouseClick(&View().MonoTakeButton(), Qt::LeftButton);
  // Just the beginning of the message is compared, up to the status; the text the card's answer
  // adds after it is left open.
  EXPECT_EQ(LastMessage().rfind("Error: Unable to execute the take: 8 --> 19( status = ", 0), 0u)
      << LastMessage();
  Type(View().MonoInput(), "");
  QTest::mouseClick(&View().MonoTakeButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Invalid Input");
  // The mono output field takes a port, with the channel in its own box, so its limit is 1024
  // where the range above, counted in channels, went to 2048.
  Type(View().MonoInput(), "1");
  Type(View().MonoOutput(), "1025");
  QTest::mouseClick(&View().MonoTakeButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Invalid Output");
  m_window.Connections().parentWidget()->showMaximized();
  SaveScreenshot(m_window, "connections-mono");

  // Going to the standard tab switches the range back to physical outputs, and the grid to the
  // four columns of a router without mono channels.
  View().Tabs().setCurrentIndex(0);
  EXPECT_FALSE(View().MonoGroup().isVisibleTo(&View()));
  EXPECT_EQ(View().RangeGroup().title(), "Physical Output Range");
  ASSERT_TRUE(Read("1", "4"));
  EXPECT_EQ(View().Grid().columnCount(), 4);
}

TEST_F(ConnectionsAgainstEmulator, SalvoFromTheDialogAndFromAFileIsCheckedAndExecuted) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  EXPECT_FALSE(View().SalvoGroup().isVisibleTo(&View()));
  View().ShowSalvoAction().trigger();
  ASSERT_TRUE(View().AddTakeAction().isEnabled());
  // The step is built now and run later by a timer, so it keeps its own copies of the two texts;
  // references to the parameters would be dead by then.
  auto add = [](const QString& input, const QString& output) {
    return [input, output](RangeDialog& dialog) {
      EXPECT_EQ(dialog.windowTitle(), "Edit Single Take");
      EXPECT_EQ(dialog.ExecuteButton().text(), "Add");
      Type(dialog.InputEdit(), input);
      Type(dialog.FirstOutputEdit(), output);
      QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
    };
  };
  // One trigger of the action leads through all four steps, since adding goes on until the
  // operator cancels. Input 65 is past the router's 64 and is not added, so the dialog after 6 to
  // 1 is the one that is cancelled.
  WithRangeDialogs({add("3", "2"), add("65", "1"), add("6", "1"),
                    [](RangeDialog& dialog) {
                      EXPECT_EQ(dialog.InputEdit().text(), "6");  // the last take again
                      dialog.CancelButton().click();
                    }},
                   [this] { View().AddTakeAction().trigger(); });
  EXPECT_EQ(View().Salvo(), (std::vector<TakePair>{{3, 2}, {6, 1}}));  // 65 was refused
  ASSERT_EQ(View().SalvoList().rowCount(), 2);
  EXPECT_EQ(View().SalvoList().item(1, 0)->text(), "   6");
  // The takes were entered by hand, so there is no file name yet for a plain save; WriteSalvoFile
  // below is given one.
  EXPECT_FALSE(View().SaveSalvo());
  EXPECT_EQ(LastMessage(), "No filename to save to - please open a file first.");
  // The index counts from 0, so 1 is the second take. Only the input is typed over; the output
  // stays 1, which gives the line "8 1" in the file.
  WithRangeDialog(
      [](RangeDialog& dialog) {
        EXPECT_EQ(dialog.InputEdit().text(), "6");
        Type(dialog.InputEdit(), "8");
        QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
      },
      [this] { View().ModifySingleTake(1); });
  EXPECT_EQ(View().SalvoList().item(1, 0)->text(), "   8");
  EXPECT_TRUE(View().WriteSalvoFile(Path(File("dialog.svo"))));
  EXPECT_EQ(Slurp(File("dialog.svo")), "3 2\n8 1\n");

  // A file's takes replace the salvo; a file that does not parse says where and changes nothing.
  ASSERT_TRUE(View().ReadSalvoFile(Path(File("file.svo", "12 7\n30\t4\n"))));
  EXPECT_EQ(View().SalvoFileLabel().text(), "File: file.svo");
  EXPECT_FALSE(View().ReadSalvoFile(Path(File("bad.svo", "1 2\nx\n"))));
  EXPECT_EQ(LastMessage(), "Invalid salvo file format at or near line: 2");
  EXPECT_FALSE(View().ReadSalvoFile(Path(File("missing.svo"))));
  EXPECT_EQ(LastMessage(), "Could not open file - file does not exist.");
  // Two failed reads came in between, one with a good first line. The salvo and the file name are
  // still those of the last good file, so a later save cannot go to the wrong one.
  EXPECT_EQ(View().Salvo(), (std::vector<TakePair>{{12, 7}, {30, 4}}));
  EXPECT_EQ(View().SalvoFileLabel().text(), "File: file.svo");
  // Two takes have the indexes 0 and 1, so 2 is the first one past the end.
  EXPECT_FALSE(View().ModifySingleTake(2));
  EXPECT_EQ(LastMessage(), "Salvo Data Error!");
  m_window.Connections().parentWidget()->showMaximized();
  SaveScreenshot(m_window, "connections-salvo");

  // Output 4 is row 0 of the following read and output 7 row 3, where inputs 30 and 12 must show
  // up.
  QTest::mouseClick(&View().SalvoExecuteButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Salvo successfully written.");
  ASSERT_TRUE(Read("4", "7"));
  EXPECT_EQ(Cell(View().Grid(), 0, 0), "  30");
  EXPECT_EQ(Cell(View().Grid(), 3, 0), "  12");
  EXPECT_TRUE(View().SaveSalvo());
  EXPECT_EQ(Slurp(File("file.svo")), "12 7\n30 4\n");

  // Numbers beyond the router: nothing of the salvo is sent.
  ASSERT_TRUE(View().ReadSalvoFile(Path(File("beyond.svo", "1 4\n100 5\n"))));
  QTest::mouseClick(&View().SalvoExecuteButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Invalid salvo take: 100 --> 5");
  ASSERT_TRUE(Read("4", "4"));
  EXPECT_EQ(Cell(View().Grid(), 0, 0), "  30");
  // Reads sent to the salvo replace it, once the operator agrees.
  View().SendReadsToSalvoAction().trigger();
  // The read itself goes ahead whatever the answer: the grid gets its rows, and the question is
  // only about the salvo. The sink answers no unless told otherwise, so the first read leaves the
  // salvo alone.
  ASSERT_TRUE(Read("5", "7"));
  ASSERT_EQ(m_sink.questions.size(), 1u);
  EXPECT_EQ(m_sink.questions[0].text, "This will overwrite existing salvo.  Continue?");
  EXPECT_EQ(View().Salvo(), (std::vector<TakePair>{{1, 4}, {100, 5}}));  // the answer was no
  m_sink.answerYes = true;
  ASSERT_TRUE(Read("5", "7"));
  EXPECT_EQ(View().Salvo(), (std::vector<TakePair>{{1, 5}, {1, 6}, {12, 7}}));
  View().ShowSalvoAction().trigger();  // stays shown while reads go to it
  EXPECT_TRUE(View().SalvoGroup().isVisibleTo(&View()));
  // The action is a toggle, so this second trigger stops reads from going to the salvo. An empty
  // salvo is then refused both for the card and for a file, in different words.
  View().SendReadsToSalvoAction().trigger();
  View().ClearSalvoAction().trigger();
  QTest::mouseClick(&View().SalvoExecuteButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Can not write an empty salvo.");
  EXPECT_FALSE(View().SaveSalvo());
  EXPECT_EQ(LastMessage(), "Can not write an empty salvo to file.\nFile not written.");
}

TEST_F(ConnectionsAgainstEmulator, TheReportHoldsWhatTheGridShows) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  const std::string head =
      "Router Connections in Report (.TXT) format\nQuorvex Router: LX7048\n\n\n"
      "Input  Output    LPR         Status\n"
      "-----  -----     ----------  ---------------------\n";
  // With the card known but nothing read, the report is valid and consists of its headings. The
  // text about invalid data is for a report without a router.
  ASSERT_TRUE(View().WriteReport(Path(File("empty.txt"))));
  EXPECT_EQ(Slurp(File("empty.txt")), head);
  Take("9", "6");
  ASSERT_TRUE(Read("5", "6"));
  ASSERT_TRUE(View().WriteReport(Path(File("conn.txt"))));
  const std::string blank(2 + 20, ' ');
  // The third and fourth cells are blank for this card, yet the row is padded over both columns,
  // so the trailing blanks are part of the expected text.
  EXPECT_EQ(Slurp(File("conn.txt")), head + "    1      5               " + blank + "\n" +
                                         "    9      6               " + blank + "\n");
  // A folder cannot be opened for writing, which gives a failure that does not depend on the
  // rights of the user running the test.
  EXPECT_FALSE(View().WriteReport(Path(File("conn.txt").parent_path())));  // a folder
  EXPECT_EQ(LastMessage(), "Could not open file.");

  // Printed: the same rows into a PDF document.
  std::filesystem::remove(File("conn.pdf"));
  // The old document has been removed first, so the beginning found below cannot come from an
  // earlier run. A PDF file starts with these five characters.
  ASSERT_TRUE(View().PrintReport(Path(File("conn.pdf"))));
  EXPECT_EQ(Slurp(File("conn.pdf")).substr(0, 5), "%PDF-");
  // Clearing first makes the count exact: a failed print has to give one message, not one from the
  // printer and another from the view.
  m_sink.messages.clear();
  EXPECT_FALSE(View().PrintReport(Path(File("conn.pdf").parent_path())));
  ASSERT_EQ(m_sink.messages.size(), 1u);
  EXPECT_EQ(LastMessage(), "Could not open file.");
}

QStringList TabTexts(QTabBar& tabs) {
  QStringList texts;
  for (int i = 0; i < tabs.count(); ++i) texts << tabs.tabText(i);
  return texts;
}

TEST_F(ConnectionsAgainstEmulator, MachineControlPortsOfACombinedRouterFollowItsXyPorts) {
  // 128 x 128 with 64 machine-control ports, which the card keeps past output 128.
  Start({"--product", "65", "1", "1", "256", "1", "256", "0"});
  EXPECT_EQ(TabTexts(View().Tabs()).join(",").toStdString(), "X-Y/Standard,X-Y/Mono,Machine Control");
  // The take goes through the document with router numbers, past the view's own conversion. 130 -
  // 128 = 2 and 131 - 128 = 3, so the view has to show it as port 2 on port 3.
  ASSERT_TRUE(m_window.Document().ExecuteTakes(kXyTake, {{130, 131}}, 500));  // port 2 to port 3
  View().Tabs().setCurrentIndex(2);
  ASSERT_TRUE(View().InMachineControlMode());
  // On this tab the limit is the number of machine-control ports, not the outputs of the router,
  // and the end of the range is offered to match.
  EXPECT_EQ(View().OutputLimit(), 64u);
  EXPECT_EQ(View().EndEdit().text(), "64");
  EXPECT_FALSE(View().RangeButton().isEnabled());  // only for the broadcast format
  EXPECT_FALSE(View().ReverseDiagonalAction().isEnabled());
  ASSERT_TRUE(Read("1", "4"));
  ASSERT_EQ(View().Grid().rowCount(), 4);
  EXPECT_EQ(Cell(View().Grid(), 2, 0), "   2");  // router output 131 shows as port 3
  EXPECT_EQ(Cell(View().Grid(), 2, 1), "   3");
  SaveScreenshot(m_window, "connections-machine-control");
  Take("3", "65");  // past the ports: refused unsent
  EXPECT_EQ(LastMessage(), "Invalid Output");
  // The numbers go out as the ports 3 and 7 themselves, not raised by 128. The kind, 5, and the
  // order are those of the reverse format for a single take.
  Take("3", "7");  // Reverse: a machine-control take of (input, output)
  EXPECT_TRUE(m_emulator->WaitForLine("Take kind 5 3 7"));

  // Back on the X-Y tab its own range comes back.
  View().Tabs().setCurrentIndex(0);
  EXPECT_FALSE(View().InMachineControlMode());
  // The two tabs keep their ranges apart. The X-Y end is still the 128 it was offered with, and on
  // return the machine-control tab has the 4 typed for its read.
  EXPECT_EQ(View().EndEdit().text(), "128");
  EXPECT_EQ(View().OutputLimit(), 128u);
  View().Tabs().setCurrentIndex(2);
  EXPECT_EQ(View().EndEdit().text(), "4");
}

TEST_F(ConnectionsAgainstEmulator, OptionsSheetPagesAndWhatTheyChange) {
  Start({"--product", "65", "1", "1", "256", "1", "256", "0"});
  WithOptions([](OptionsSheet& sheet) {
    QStringList pages;
    for (int i = 0; i < sheet.Pages().count(); ++i) pages << sheet.Pages().tabText(i);
    EXPECT_EQ(pages.join(",").toStdString(), "Connection Preferences,Machine Control,Salvo,Other");
    auto& formats = PageNamed<MachineControlPage>(sheet, "Machine Control");
    EXPECT_TRUE(formats.Button(1).isChecked());  // Reverse
    auto& other = PageNamed<ConnOtherPage>(sheet, "Other");
    EXPECT_FALSE(other.FollowBox().isVisibleTo(&sheet));  // no follow level
    auto& prefs = PageNamed<ConnPrefPage>(sheet, "Connection Preferences");
    // The first argument of Box picks the output side when true, the second the decrement when
    // true. Clicking the increment after the decrement clears the latter, so the input side ends
    // with increment alone.
    prefs.Box(false, true).click();  // input decrement
    prefs.Box(false, false).click();  // input increment: one side steps one way only
    EXPECT_FALSE(prefs.Box(false, true).isChecked());
    prefs.Box(true, true).click();  // output decrement
    auto& salvo = PageNamed<SalvoPage>(sheet, "Salvo");
    // Sending reads to the salvo checks the box for showing it as well, and the click after it has
    // no effect as long as that holds.
    salvo.SendAllReadsBox().click();
    EXPECT_TRUE(salvo.ShowWindowBox().isChecked());
    salvo.ShowWindowBox().click();  // cannot hide it while reads go to it
    EXPECT_TRUE(salvo.ShowWindowBox().isChecked());
    formats.Button(2).click();  // Broadcast
    sheet.Pages().setCurrentIndex(0);
    SaveScreenshot(sheet, "connection-options");
  });
  const ConnectionOptions& options = View().Options();
  // The choices reach the view's options and its menu actions together once the sheet is accepted,
  // so the two cannot disagree about the salvo.
  EXPECT_TRUE(options.prefs.inputIncrement && !options.prefs.inputDecrement &&
              options.prefs.outputDecrement);
  EXPECT_TRUE(View().SendReadsToSalvoAction().isChecked() && View().ShowSalvoAction().isChecked());
  EXPECT_TRUE(View().SalvoGroup().isVisibleTo(&View()));
  EXPECT_EQ(options.takeFormat, static_cast<MachineControlTakeFormat>(MachineControlFormat::kBroadcast));

  // Cancel keeps what there was.
  const auto clickAutoRefresh = [](OptionsSheet& sheet) {
    PageNamed<ConnPrefPage>(sheet, "Connection Preferences").AutoRefreshBox().click();
  };
  WithOptions(clickAutoRefresh, false);
  EXPECT_FALSE(View().Options().prefs.autoRefresh);

  // The numbers step after a take, within the limits.
  Take("5", "9");
  EXPECT_TRUE(m_emulator->WaitForLine("Executing take SRC=5 DST=9"));
  EXPECT_EQ(View().TakeInput().text(), "6");
  EXPECT_EQ(View().TakeOutput().text(), "8");
  Take("128", "1");
  EXPECT_EQ(View().TakeInput().text(), "128");
  EXPECT_EQ(View().TakeOutput().text(), "1");

  // Broadcast takes of machine-control ports, ranges among them.
  View().Tabs().setCurrentIndex(2);
  EXPECT_TRUE(View().RangeButton().isEnabled());
  // Broadcast is kind 6 with the output port first, so a take of 3 to 7 arrives as 7 and 3.
  Take("3", "7");
  EXPECT_TRUE(m_emulator->WaitForLine("Take kind 6 7 3"));

  // With auto refresh the outputs are read again a moment after the take.
  WithOptions(clickAutoRefresh);
  View().Tabs().setCurrentIndex(0);
  Type(View().StartEdit(), "1");
  Type(View().EndEdit(), "2");
  View().Grid().setRowCount(0);
  // The grid is still empty when the take returns, since the new read waits for a timer. It can
  // happen only while the event loop runs, which the wait below provides. Output 2 is then row 1
  // with input 4.
  Take("4", "2");
  EXPECT_EQ(View().Grid().rowCount(), 0);
  ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return View().Grid().rowCount(); }, 2, 3000));
  EXPECT_EQ(Cell(View().Grid(), 1, 0), "   4");
}

TEST_F(ConnectionsAgainstEmulator, ChopTakeFromItsDialogMonoOnMonoRouters) {
  Start({"--product", "99", "1", "1", "256", "1", "256", "0"});
  ASSERT_TRUE(View().ChopAction().isEnabled());
  bool seen = false;
  // The step is copied into the queued call, as inDialog has returned by the time it runs. The
  // call has to be made before the action is triggered, because the dialog blocks the test until
  // it closes.
  const auto inDialog = [&](const std::function<void(ChopDialog&)>& step) {
    QTimer::singleShot(0, [&, step] {
      auto* dialog = dynamic_cast<ChopDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      step(*dialog);
    });
  };
  using F = ChopDialog::Field;
  inDialog([this](ChopDialog& dialog) {
    EXPECT_TRUE(dialog.MonoButton().isVisibleTo(&dialog));
    EXPECT_EQ(dialog.Edit(F::kInput1).text(), "1");
    // The dialog stays open on a fault, so the same one is corrected field by field. Inputs 1 and
    // 1 are refused first; the interval, still 0, comes up only once the inputs and the output are
    // good.
    QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);  // inputs 1 and 1
    EXPECT_EQ(LastMessage(), "Inputs must be different");
    Type(dialog.Edit(F::kInput2), "4");
    Type(dialog.Edit(F::kOutput), "6");
    QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);  // interval 0
    EXPECT_EQ(LastMessage(), "Invalid Interval, value must be greater than 0");
    Type(dialog.Edit(F::kInterval), "25");
    SaveScreenshot(dialog, "chop-dialog");
    QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
  });
  View().ChopAction().trigger();
  ASSERT_TRUE(seen);
  EXPECT_EQ(LastMessage(), "Chop downloaded correctly.");
  EXPECT_TRUE(m_emulator->WaitForLine("Chop 1 4 DST=6 every 25"));

  // The dialog opens with the last chop; a mono one takes the channels.
  seen = false;
  inDialog([](ChopDialog& dialog) {
    EXPECT_EQ(dialog.Edit(F::kInput2).text(), "4");
    dialog.MonoButton().click();
    ASSERT_TRUE(dialog.ChannelCombo(ChopDialog::kOutputChannel).isVisibleTo(&dialog));
    dialog.ChannelCombo(ChopDialog::kOutputChannel).setCurrentIndex(1);
    Type(dialog.Edit(F::kOutput), "3000");  // beyond the outputs
    QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
    Type(dialog.Edit(F::kOutput), "7");
    QTest::mouseClick(&dialog.ExecuteButton(), Qt::LeftButton);
  });
  View().ChopAction().trigger();
  ASSERT_TRUE(seen);
  // The refusal of output 3000 comes just before the success, so it is the last message but one.
  EXPECT_EQ(m_sink.messages[m_sink.messages.size() - 2].text, "Invalid Output");
  EXPECT_EQ(LastMessage(), "Chop downloaded correctly.");
  EXPECT_TRUE(m_emulator->WaitForLine("Chop 1 4 DST=7 every 25"));
  // Three attempts were refused in the dialogs and two accepted. Two lists at the card mean that
  // each accepted chop was sent once and the refused ones not at all.
  EXPECT_EQ(m_emulator->CountLines("Recv'd Take List", 2u), 2u);
}

// Without X-Y ports there is nothing to subtract: port 5 is output 5, and the limit is all 128
// outputs. On the combined router above the same numbers were shifted by 128.
TEST(ConnectionsOfMachineControlRouters, APureOneHasOnlyItsMachineControlTab) {
  EmulatorProcess emulator{{"--product", "28", "1", "1", "128", "1", "128", "0"}};
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  window.Configuration().AddressEdit().setText("127.0.0.1");
  window.Configuration().PortSpin().setValue(emulator.Port());
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  ConnectionsView& view = window.Connections();
  EXPECT_EQ(TabTexts(view.Tabs()).join(",").toStdString(), "Machine Control");
  EXPECT_TRUE(view.InMachineControlMode());
  EXPECT_EQ(view.OutputLimit(), 128u);
  view.StartEdit().setText("5");
  view.EndEdit().setText("6");
  ASSERT_TRUE(view.ReadOutputs());
  EXPECT_EQ(Cell(view.Grid(), 0, 1), "   5");  // its ports are its outputs
}

TEST_F(ConnectionsAgainstEmulator, OutputFollowTakesWithTheCardsFollowLevel) {
  // The second level, whose last number is 12, is what makes follow takes available, and 12 is
  // also the kind such a take is sent with.
  Start({"--product", "64", "1", "1", "64", "1", "64", "0", "2", "1", "64", "1", "64", "12"});
  ASSERT_TRUE(View().FollowAction().isEnabled());  // the card read brought its levels
  View().FollowAction().trigger();
  EXPECT_EQ(View().TakeButton().text(), "Execute Follow");
  EXPECT_EQ(View().TakeInputLabel().text(), "Follows");
  // The same two fields now hold outputs: output 5 is the one to be followed by output 9. With the
  // action off again the same numbers make an ordinary take.
  Take("5", "9");
  EXPECT_TRUE(m_emulator->WaitForLine("Take kind 12 5 9"));
  View().FollowAction().trigger();
  EXPECT_EQ(View().TakeButton().text(), "Execute");
  Take("5", "9");
  EXPECT_TRUE(m_emulator->WaitForLine("Executing take SRC=5 DST=9"));

  // The serial link has no follow takes.
  View().FollowAction().trigger();
  // The document is switched directly, past the window, so the view has to be told by hand that
  // the link changed. It then drops the follow mode as well as disabling it; otherwise the next
  // take would still go out as a follow.
  m_window.Document().SetEthernetMode(false);
  View().Refresh(RouterView::kLinkChanged);
  EXPECT_FALSE(View().FollowAction().isEnabled());
  EXPECT_FALSE(View().FollowAction().isChecked());
  EXPECT_EQ(View().TakeButton().text(), "Execute");
}

TEST(ConnectionsOverSerial, SalvosNeedEthernetOnTheseFrames) {
  EmulatorProcess emulator{{"--product", "73", "--pty", "1", "1", "16", "1", "16", "0"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  // The emulator prints the device it opened, and the prefix is ten characters long, so the rest
  // of the line from position 10 is the path.
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  RecordingSink sink;
  MainWindow window(sink, false);
  ASSERT_TRUE(window.UseSerial(path, 115200));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_EQ(window.Configuration().ModelText(), "LX3432");
  sink.messages.clear();
  ConnectionsView& view = window.Connections();
  const auto file = std::filesystem::path(LX_SCREENSHOT_DIR) / "files" / "serial.svo";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "5 3\n";
  // Loading a salvo is allowed on this link; the refusal comes on execution, with one message and
  // without a take.
  ASSERT_TRUE(view.ReadSalvoFile(QString::fromStdString(file.string())));
  QTest::mouseClick(&view.SalvoExecuteButton(), Qt::LeftButton);
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Current router requiers Ethernet Connection to send salvos.");
  view.EndEdit().setText("3");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  // Row 2 is output 3, the target of the salvo's take from input 5. Input 1 there shows that the
  // card did not get it.
  ASSERT_EQ(view.Grid().rowCount(), 3);
  EXPECT_EQ(view.Grid().item(2, 0)->text(), "   1");  // not sent
}

TEST(ConnectionsOverSerial, MonoOutputsAreReadByPortAndTheChannelsOutsideDropped) {
  EmulatorProcess emulator{{"--product", "99", "--pty", "1", "1", "16", "1", "16", "0"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  RecordingSink sink;
  MainWindow window(sink, false);
  ASSERT_TRUE(window.UseSerial(path, 115200));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  ConnectionsView& view = window.Connections();
  ASSERT_EQ(view.Tabs().tabText(view.Tabs().currentIndex()), "X-Y/Mono");
  // The takes are made by port, 7 to 2 and 9 to 3, and have to come back as channels. Port 7 is
  // channels 13 and 14, port 9 is 17 and 18, and output channels 3 to 6 are ports 2 and 3.
  ASSERT_TRUE(window.Document().ExecuteTakes(kXyTake, {{7, 2}, {9, 3}}, 500));
  view.StartEdit().setText("3");  // channel 1 of port 2 to channel 2 of port 3
  view.EndEdit().setText("6");
  ASSERT_TRUE(view.ReadOutputs()) << (sink.messages.empty() ? "" : sink.messages.back().text);
  ASSERT_EQ(view.Grid().rowCount(), 4);
  const char* inputs[] = {"  13", "  14", "  17", "  18"};  // port 7 and port 9, both channels
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(view.Grid().item(row, 0)->text().toStdString(), inputs[row]) << row;
    // The fifth cell is the output's mono channel. Row 0 is channel 3, the start of the range,
    // hence the row number plus 3.
    EXPECT_EQ(view.Grid().item(row, 4)->text().toStdString(), "   " + std::to_string(row + 3));
  }
  // An even start and an odd end: the channels outside are dropped at both ends.
  view.StartEdit().setText("4");
  view.EndEdit().setText("5");
  // Channels 4 and 5 lie in ports 2 and 3, so four channels are read, 3 to 6, and the outer two
  // are dropped. Input 14 on channel 4 and 17 on channel 5 remain.
  ASSERT_TRUE(view.ReadOutputs());
  ASSERT_EQ(view.Grid().rowCount(), 2);
  EXPECT_EQ(view.Grid().item(0, 0)->text(), "  14");
  EXPECT_EQ(view.Grid().item(1, 0)->text(), "  17");
}

// Sends real key presses, so the field passes through each state on the way: 251 is seen as 2, 25
// and 251. An empty text just clears the field.
void Retype(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(&edit, text);
}

TEST_F(ConnectionsAgainstEmulator, PartitionPagesOfEightLevelsAndTheProtocolsPartitions) {
  // 8 levels; the card's Control 1 speaks UTAH PL320, which has 8 partitions.
  Start({"--product", "65", "1", "1", "64", "1", "64", "0", "2", "1", "64", "1", "64", "7"});
  PartitionsDialog dialog(m_window.Document(), &m_window);
  dialog.show();
  ASSERT_TRUE(dialog.PageButton().isVisibleTo(&dialog));
  EXPECT_EQ(dialog.PageButton().text(), "Partitions 1-4");
  EXPECT_TRUE(dialog.Row(3).isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.Row(4).isVisibleTo(&dialog));
  QTest::mouseClick(&dialog.PageButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.PageButton().text(), "Partitions 5-8");
  // The labels belong to the four places on the screen and are renumbered with the page, while
  // there is one row for each partition. So label 0 reads 5 on the second page, though row 0 is
  // hidden and row 4 stands there.
  EXPECT_EQ(dialog.RowLabel(0).text(), "5");
  EXPECT_FALSE(dialog.Row(0).isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.Row(7).isVisibleTo(&dialog));
  SaveScreenshot(dialog, "partitions-second-page");

  // A protocol of 2 partitions: the other levels become unused and are not shown.
  SerialPortSettings ports = m_window.Document().PortSettings();
  ports.control1Protocol = 10;
  m_window.Document().SetPortSettings(ports);
  PartitionsDialog two(m_window.Document(), &m_window);
  two.show();
  EXPECT_TRUE(two.Row(1).isVisibleTo(&two));
  EXPECT_FALSE(two.Row(2).isVisibleTo(&two));
  // The second level is within the two partitions and survives; the entries from index 2 on are
  // marked unused in the document itself, not merely hidden.
  EXPECT_EQ(m_window.Document().Partitions()[1].level, 2u);
  for (std::size_t i = 2; i < kMaxLevels; ++i) {
    EXPECT_EQ(m_window.Document().Partitions()[i].level, kUnusedLevel) << i;
  }
}

TEST_F(ConnectionsAgainstEmulator, PartitionsAreEditedCheckedWrittenAndReadBack) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  PartitionsDialog dialog(m_window.Document(), &m_window);
  dialog.show();
  ASSERT_TRUE(dialog.Read());
  using F = PartitionRow::Field;
  PartitionRow& first = dialog.Row(0);
  EXPECT_EQ(first.Edit(F::kLevel).text(), "1");
  EXPECT_EQ(first.Edit(F::kInEnd).text(), "64");
  EXPECT_EQ(first.Edit(F::kCtrlInEnd).text(), "64");
  EXPECT_FALSE(dialog.Row(1).Edit(F::kInStart).isEnabled());  // unused
  EXPECT_TRUE(dialog.Row(3).isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.Row(4).isVisibleTo(&dialog));  // the model has 4 levels
  ASSERT_EQ(first.SignalTypeCombo().count(), 2);     // "Async AES", "Sync AES, Analog Audio"

  // The end on the control side is not typed but follows as control start + (input end - input
  // start): 1 + (32 - 1) = 32.
  Retype(first.Edit(F::kInEnd), "32");
  EXPECT_EQ(first.Edit(F::kCtrlInEnd).text(), "32");
  first.SignalTypeCombo().setFocus();
  // Arrow down moves the list by one entry, and the document has the new signal type at once,
  // before anything is written to the card.
  QTest::keyClick(&first.SignalTypeCombo(), Qt::Key_Down);
  EXPECT_EQ(m_window.Document().Partitions()[0].signalType, 1u);
  PartitionRow& second = dialog.Row(1);
  Retype(second.Edit(F::kLevel), "251");
  EXPECT_EQ(LastMessage(), "Error: Max level value is 250");
  EXPECT_EQ(second.Edit(F::kLevel).text(), "25");  // typed as 2, 25, then 251
  // A level number is what brings the row into use: its other fields, disabled until now, accept
  // keys from here on.
  Retype(second.Edit(F::kLevel), "2");
  ASSERT_TRUE(second.Edit(F::kInStart).isEnabled());
  // Input end 65 is wrong on purpose, for the refusal below. The two control ends are missing from
  // the list because they are derived: 1 + (65 - 33) = 33 for the inputs and 1 + (64 - 1) = 64 for
  // the outputs.
  for (auto [field, text] : {std::pair{F::kInStart, "33"}, {F::kInEnd, "65"},
                             {F::kCtrlInStart, "1"}, {F::kOutStart, "1"}, {F::kOutEnd, "64"},
                             {F::kCtrlOutStart, "1"}}) {
    Retype(second.Edit(field), text);
  }
  EXPECT_EQ(second.Edit(F::kCtrlInEnd).text(), "33");
  // Every column of every row starts under its heading, whatever the signal type's width.
  const auto left = [&dialog](QWidget& widget) { return widget.mapTo(&dialog, QPoint(0, 0)).x(); };
  const auto heading = [&dialog](const QString& text) -> QWidget* {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->text() == text) return label;
    }
    return nullptr;
  };
  for (PartitionRow* row : {&first, &second, &dialog.Row(2)}) {
    for (auto [field, text] : {std::pair{F::kLevel, "Level"}, {F::kInStart, "Phys In Start"},
                               {F::kOutEnd, "Phys Out End"}, {F::kCtrlOutEnd, "Ctrl Out End"}}) {
      ASSERT_NE(heading(text), nullptr);
      EXPECT_EQ(left(row->Edit(field)), left(*heading(text))) << text;
    }
    EXPECT_EQ(left(row->SignalTypeCombo()), left(*heading("Signal Type")));
  }
  SaveScreenshot(dialog, "partitions-dialog");
  EXPECT_FALSE(dialog.Write());  // input 65 of a 64-input frame: nothing is sent
  EXPECT_EQ(LastMessage(),
            "Level 2: Physical inputs must lie within 1 - 64, the start not after the end.");
  Retype(second.Edit(F::kInEnd), "64");
  // Counted before the write so that exactly one new message can be asked for. The sink is set to
  // agree because a good write ends with the question about a reset.
  const std::size_t shown = m_sink.messages.size();
  m_sink.answerYes = true;
  ASSERT_TRUE(dialog.Write());
  // Committed to the card's serial EEPROMs and told; then the reset is offered.
  ASSERT_EQ(m_sink.messages.size(), shown + 1);
  EXPECT_EQ(LastMessage(), "Write Sucessful!");
  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update 0"));
  ASSERT_FALSE(m_sink.questions.empty());
  EXPECT_EQ(m_sink.questions.back().text, ResetQuestionFor(kResetQuestion, "127.0.0.1"));
  EXPECT_TRUE(m_emulator->WaitForLine("Soft reset 0"));
  m_sink.answerYes = false;

  // The document's partitions are blanked first, so the values compared below can come only from
  // the card.
  for (std::size_t i = 0; i < kMaxLevels; ++i) m_window.Document().PartitionAt(i) = {};
  ASSERT_TRUE(dialog.Read());
  EXPECT_EQ(first.Edit(F::kInEnd).text(), "32");
  EXPECT_EQ(first.SignalTypeCombo().currentText(), "Async AES");
  EXPECT_EQ(second.Edit(F::kLevel).text(), "2");
  EXPECT_EQ(second.Edit(F::kInStart).text(), "33");
  EXPECT_EQ(second.Edit(F::kCtrlOutEnd).text(), "64");
}

TEST_F(ConnectionsAgainstEmulator, ReferenceOptionsOneForBothOrOneEachWrittenAndReadBack) {
  Start({"--product", "65", "1", "1", "64", "1", "64", "0"});
  SwitchPointView& view = m_window.SwitchPoints();
  view.parentWidget()->showMaximized();
  ASSERT_TRUE(view.ReferenceOptionsGroup().isVisibleTo(&view));
  EXPECT_EQ(view.ReferenceLabel(1).text(), "Ref1&Ref2:");  // a redundant reference
  // With a redundant reference one choice stands for both, so the second set of buttons is hidden
  // and the label of the first names the two.
  EXPECT_FALSE(view.ReferenceFormat(2, kFormat720p).isVisibleTo(&view));
  EXPECT_TRUE(view.ReferenceFormat(1, kFormat1080i).isChecked());
  view.ReferenceFormat(1, kFormat720p).click();
  EXPECT_EQ(LastMessage(), "Select 'Write Changes' button to save NTSC/PAL Reference Option");
  SaveScreenshot(m_window, "switch-point-reference-options");
  ASSERT_TRUE(view.WriteChanges());
  // One click on the shared choice makes two writes, one for each reference.
  EXPECT_EQ(m_emulator->CountLines("Parameter 8447/4100 written", 2u), 2u);  // both references

  // Read back; with dual references each has its own.
  m_window.Document().SetSwitchPointCode(1, kFormat1080i);
  ASSERT_TRUE(m_window.Document().ReadSwitchPoints());
  EXPECT_EQ(m_window.Document().SwitchPointAt(1).code, kFormat720p);
  EXPECT_EQ(m_window.Document().SwitchPointAt(2).code, kFormat720p);
  view.DualButton().click();
  EXPECT_EQ(view.ReferenceLabel(1).text(), "Ref1:");
  ASSERT_TRUE(view.ReferenceFormat(2, kFormat1080p).isVisibleTo(&view));
  // Only the second reference is changed here. The first has to keep 720p through the write and
  // the read, which shows that the two are now stored apart.
  view.ReferenceFormat(2, kFormat1080p).click();
  ASSERT_TRUE(view.WriteChanges());
  ASSERT_TRUE(m_window.Document().ReadSwitchPoints());
  EXPECT_EQ(m_window.Document().SwitchPointAt(1).code, kFormat720p);
  EXPECT_EQ(m_window.Document().SwitchPointAt(2).code, kFormat1080p);
}

TEST_F(ConnectionsAgainstEmulator, SwitchPointsAreReadAppliedWrittenAndReadBack) {
  Start({"--product", "99", "1", "1", "64", "1", "64", "0"});
  SwitchPointView& view = m_window.SwitchPoints();
  EXPECT_TRUE(view.parentWidget()->isVisibleTo(&m_window));
  view.parentWidget()->showMaximized();
  EXPECT_EQ(view.EndEdit().text(), "256");
  QTableWidget& list = view.List();
  ASSERT_EQ(list.columnCount(), 2);  // dual reference off: no reference column
  EXPECT_EQ(list.horizontalHeaderItem(1)->text(), "Field/Frame");
  EXPECT_TRUE(view.RedundantButton().isChecked());
  EXPECT_FALSE(view.Box(SwitchChoice::kReference, true).isVisibleTo(&view));

  // Here 9 to 8 is told as a bad start, unlike the connections view, which names the end for a
  // reversed range. The limit is the 256 outputs offered as the end.
  for (auto [start, end, text] : {std::tuple{"0", "8", "Invalid Start Output"},
                                  {"9", "8", "Invalid Start Output"},
                                  {"1", "257", "Invalid End Output"}}) {
    view.StartEdit().setText(start);
    view.EndEdit().setText(end);
    EXPECT_FALSE(view.ReadOutputs());
    EXPECT_EQ(LastMessage(), text);
  }
  view.StartEdit().setText("1");
  view.EndEdit().setText("8");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(list.rowCount(), 8);
  EXPECT_EQ(list.item(1, 0)->text(), "       2");
  EXPECT_EQ(list.item(1, 1)->text(), "Field");

  // Rows have been read but none is selected, so there is nothing to apply the edits to, and the
  // call fails with a message instead of changing all rows.
  EXPECT_FALSE(view.ApplyChanges());
  EXPECT_EQ(LastMessage(), "Outputs need to be selected before edits can be applied");
  // The corners are top, left, bottom and right, counted from 0, so rows 1 and 2 are selected,
  // which are outputs 2 and 3.
  list.setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
  view.Box(SwitchChoice::kFieldFrame, false).setChecked(true);
  view.Box(SwitchChoice::kFieldFrame, true).setChecked(true);  // the pair's other box goes off
  EXPECT_FALSE(view.Box(SwitchChoice::kFieldFrame, false).isChecked());
  QTest::mouseClick(&view.ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(list.item(2, 1)->text(), "Frame");

  // The choice shows in the list at once as a third column, but the card has it only after the
  // write, which the message says.
  view.DualButton().click();
  EXPECT_EQ(LastMessage(), "Select 'Write Changes' button to save Dual Reference Option choice");
  ASSERT_EQ(list.columnCount(), 3);
  EXPECT_EQ(list.item(0, 2)->text(), "Ref1");
  EXPECT_TRUE(view.Box(SwitchChoice::kReference, true).isVisibleTo(&view));
  SaveScreenshot(m_window, "switch-point-setup");
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Sucessful Write of:        \r\nSwitch Point\r\nDual Reference\r\nOption(s)");

  // Read back: the card kept both.
  m_window.Document().SetDualReferenceOn(false);
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_EQ(list.rowCount(), 8);
  EXPECT_TRUE(view.DualButton().isChecked());
  const char* frames[] = {"Field", "Frame", "Frame", "Field"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(list.item(row, 1)->text(), frames[row]) << row;

  // Unwritten edits are kept unless the operator agrees to lose them.
  list.setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
  QTest::mouseClick(&view.ApplyButton(), Qt::LeftButton);
  EXPECT_EQ(list.item(0, 1)->text(), "Frame");
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  ASSERT_FALSE(m_sink.questions.empty());
  EXPECT_EQ(list.item(0, 1)->text(), "Frame");  // the sink says no: nothing read
}

// Visibility is checked twice because there are two reasons to hide the view: no card read yet,
// and a card read whose model has no switch points.
TEST(SwitchPointView, HiddenForRoutersWithoutSwitchPoints) {
  EmulatorProcess emulator{{"--product", "64", "1", "1", "64", "1", "64", "0"}};
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  EXPECT_FALSE(window.SwitchPoints().parentWidget()->isVisibleTo(&window));  // no router yet
  window.Configuration().AddressEdit().setText("127.0.0.1");
  window.Configuration().PortSpin().setValue(emulator.Port());
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_EQ(window.Configuration().ModelText(), "LX7048");
  EXPECT_FALSE(window.SwitchPoints().parentWidget()->isVisibleTo(&window));
}

TEST_F(ConnectionsAgainstEmulator, SerialPortSettingsFollowTheProtocolAndReadBack) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  SerialConfigView& view = m_window.SerialConfig();
  view.parentWidget()->showMaximized();
  // The card's Control 1 speaks UTAH PL320: baud, reply and Control 2 are set, Control 1's
  // enable is not; its stored baud index 7 shows as the protocol's default.
  EXPECT_EQ(view.ProtocolLabel().text(), "Protocol: UTAH PL320");
  EXPECT_EQ(view.BaudCombo().currentText(), "38400");
  EXPECT_FALSE(view.Control1Combo().isVisibleTo(&view));
  EXPECT_TRUE(view.Control2Combo().isVisibleTo(&view));
  EXPECT_TRUE(view.RearGroup().isVisibleTo(&view));
  // The combos are set by their texts, while the card stores indexes. 115200 comes back as 4,
  // "always" as 1, "active only" as 0, and RS232 and 19200 for the rear port both as 1.
  view.BaudCombo().setCurrentText("115200");
  view.Control1ReplyCombo().setCurrentText("always");
  view.Control2Combo().setCurrentText("enabled");
  view.Control2ReplyCombo().setCurrentText("active only");
  view.RearTypeCombo().setCurrentText("RS232");
  view.RearBaudCombo().setCurrentText("19200");
  SaveScreenshot(m_window, "serial-configuration");
  QTest::mouseClick(&view.WriteButton(), Qt::LeftButton);
  EXPECT_EQ(LastMessage(), "Write Sucessful!");  // committed to the card's serial EEPROMs
  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update 0"));

  // The document is set to default settings before the read, so the values checked below cannot be
  // left over from the view's own edits.
  m_window.Document().SetPortSettings({});
  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  const SerialPortSettings& ports = m_window.Document().PortSettings();
  EXPECT_EQ(ports.control12Baud, 4u);
  EXPECT_EQ(ports.control2Baud, 4u);  // Control 2 goes at the same rate
  EXPECT_TRUE(ports.control1Enabled);  // not the operator's to change under this protocol
  EXPECT_TRUE(ports.control2Enabled);
  EXPECT_EQ(ports.control1Reply, 1u);
  EXPECT_EQ(ports.control2Reply, 0u);
  EXPECT_EQ(ports.rearPortType, 1u);
  EXPECT_EQ(ports.rearBaud, 1u);
  EXPECT_EQ(view.BaudCombo().currentText(), "115200");
  EXPECT_EQ(view.RearBaudCombo().currentText(), "19200");
}

TEST(SerialConfigView, FramesWithoutRearPortSettingsWriteItsFixedValues) {
  EmulatorProcess emulator{{"--product", "73", "1", "1", "64", "1", "64", "0"}};
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  window.Configuration().AddressEdit().setText("127.0.0.1");
  window.Configuration().PortSpin().setValue(emulator.Port());
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  SerialConfigView& view = window.SerialConfig();
  EXPECT_FALSE(view.RearGroup().isVisibleTo(&view));
  // The choice is made on a combo the operator cannot see on this frame. The card still gets the
  // fixed values, 2 for the rate and 1 for the type, so a hidden field does not leak into the
  // write.
  view.RearBaudCombo().setCurrentText("9600");  // hidden: not written
  ASSERT_TRUE(view.Write());
  window.Document().SetPortSettings({});
  ASSERT_TRUE(view.Read());
  EXPECT_EQ(window.Document().PortSettings().rearBaud, 2u);
  EXPECT_EQ(window.Document().PortSettings().rearPortType, 1u);
}

// A rear port baud this tool has no text for shows no choice and goes back as the card had it.
TEST_F(ConnectionsAgainstEmulator, ARearBaudTheSerialViewCannotShowIsWrittenBackAsItWas) {
  Start({"--product", "64", "1", "1", "64", "1", "64", "0"});
  SerialPortSettings ports = m_window.Document().PortSettings();
  // The value is set in the document and the view refreshed by hand, as if the card had reported
  // it. No entry is selected for it, and the write must not turn that missing choice into a value
  // of its own.
  ports.rearBaud = 7;
  m_window.Document().SetPortSettings(ports);
  SerialConfigView& view = m_window.SerialConfig();
  view.Refresh(RouterView::kCardRead);
  EXPECT_EQ(view.RearBaudCombo().currentIndex(), -1);
  ASSERT_TRUE(view.Write());
  m_window.Document().SetPortSettings({});
  ASSERT_TRUE(view.Read());
  EXPECT_EQ(m_window.Document().PortSettings().rearBaud, 7u);
}

TEST_F(ConnectionsAgainstEmulator, RouterSettingsAreCheckedWrittenAndReadBack) {
  m_window.Document().Options().showAdvancedEthernet = true;  // the name is written
  // 256 of 1024 in, 128 of 1024 out; Control 1 on a protocol under which the model is served
  Start({"--product", "98", "--protocol", "9", "1", "1", "64", "1", "64", "0"});
  RouterSettingsView& view = m_window.Settings();
  view.parentWidget()->showMaximized();
  EXPECT_EQ(view.NameEdit().text(), "RTR");
  EXPECT_TRUE(view.ModeButton(kMainStandalone).isChecked());
  using F = RouterSettingsView::ExpansionField;
  EXPECT_EQ(view.ExpansionEdit(F::kInEnd).text(), "16");

  view.ModeButton(kMainExpanded).setChecked(true);
  // The ranges span what the frame has, 257 to 512 for 256 inputs and 129 to 256 for 128 outputs.
  // The input end is first set past 1024 to bring about the refusal.
  for (auto [field, text] : {std::pair{F::kIndex, "3"}, {F::kInStart, "257"}, {F::kInEnd, "1025"},
                             {F::kOutStart, "129"}, {F::kOutEnd, "256"}}) {
    view.ExpansionEdit(field).setText(text);
  }
  EXPECT_FALSE(view.WriteAll());  // beyond the expanded system's 1024 inputs: nothing sent
  ASSERT_GE(m_sink.messages.size(), 2u);
  // A failed write gives the reason first and then a closing message, so the reason is the last
  // but one.
  EXPECT_EQ(m_sink.messages[m_sink.messages.size() - 2].text,
            "Unable to write Expansion information.\nLocal inputs must lie within 1 - 1024, "
            "the start not after the end.");
  view.ExpansionEdit(F::kInEnd).setText("512");
  view.AddressEdit().setText("192.168.101.7");
  EXPECT_FALSE(view.WriteAll());
  EXPECT_EQ(m_sink.messages[m_sink.messages.size() - 2].text,
            "Unable to write IP data. IP address is in a restricted address range "
            "192.168.101.xxx");

  view.AddressEdit().setText("10.1.2.3");
  view.MaskEdit().setText("255.255.0.0");
  view.NameEdit().setText("Studio A");
  // The single answer serves both questions, first the new address and then the reset, so exactly
  // two are expected.
  m_sink.answerYes = true;  // to the change of address
  SaveScreenshot(m_window, "router-settings");
  ASSERT_TRUE(view.WriteAll()) << LastMessage();
  EXPECT_EQ(LastMessage(), "Write Sucessful!");
  EXPECT_TRUE(m_emulator->WaitForLine("Parameter 257/260 written"));  // the router name
  // Committed: the card is reset once the operator agrees.
  ASSERT_EQ(m_sink.questions.size(), 2u);
  EXPECT_EQ(m_sink.questions[1].text, ResetQuestionFor(kResetQuestion, "127.0.0.1"));
  EXPECT_TRUE(m_emulator->WaitForLine("Soft reset 0"));

  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(view.NameEdit().text(), "Studio A");
  EXPECT_EQ(view.AddressEdit().text(), "10.1.2.3");
  EXPECT_EQ(view.MaskEdit().text(), "255.255.0.0");
  EXPECT_TRUE(view.ModeButton(kMainExpanded).isChecked());
  EXPECT_EQ(view.ExpansionEdit(F::kIndex).text(), "3");
  EXPECT_EQ(view.ExpansionEdit(F::kInStart).text(), "257");
  EXPECT_EQ(view.ExpansionEdit(F::kOutEnd).text(), "256");
  // This write adds one question, and it has the same text as the second one, the reset. So the
  // address question depends on a change while the reset question does not.
  ASSERT_TRUE(view.WriteAll());  // nothing changed: no question about the address
  EXPECT_EQ(m_sink.questions.size(), 3u);
  EXPECT_EQ(m_sink.questions[2].text, m_sink.questions[1].text);
}

// Write All writes the levels too; a declined address change leaves the card's address and
// writes the rest: no failure.
TEST_F(ConnectionsAgainstEmulator, RouterSettingsWriteTheLevelsAndTakeADeclinedAddressChange) {
  Start({"--product", "98", "--protocol", "9", "1", "1", "64", "1", "64", "0"});
  RouterSettingsView& view = m_window.Settings();
  using F = RouterSettingsView::ExpansionField;
  const QString address = view.AddressEdit().text();
  view.AddressEdit().setText("10.1.2.3");
  view.ModeButton(kMainExpanded).setChecked(true);
  view.ExpansionEdit(F::kIndex).setText("2");
  // The level is changed in the document and not in this view, to show that the write covers the
  // partitions too.
  m_window.Document().PartitionAt(0).physicalInputEnd = 32;
  m_sink.answerYes = false;
  EXPECT_TRUE(view.WriteAll()) << LastMessage();
  EXPECT_TRUE(m_emulator->WaitForLine("Level 1 written"));
  ASSERT_FALSE(m_sink.questions.empty());
  EXPECT_NE(m_sink.questions[0].text.find("IP address 10.1.2.3"), std::string::npos);
  for (const auto& message : m_sink.messages) EXPECT_NE(message.text, "Problem occured while writing.");
  // Read from the card again: the address is the one from before the edit, while the mode and
  // index of the same write have been stored.
  view.ReadAll();
  EXPECT_EQ(view.AddressEdit().text(), address);
  EXPECT_TRUE(view.ModeButton(kMainExpanded).isChecked());
  EXPECT_EQ(view.ExpansionEdit(F::kIndex).text(), "2");
}

TEST_F(ConnectionsAgainstEmulator, RouterSettingsGatewayAndBusWrittenAndReadBack) {
  Start({"--product", "98", "--protocol", "9", "1", "1", "64", "1", "64", "0"});
  RouterSettingsView& view = m_window.Settings();
  view.parentWidget()->showMaximized();
  // The name and gateway are the advanced Ethernet settings, which the configuration options
  // offer for a card with the address parameter.
  EXPECT_FALSE(view.GatewayEnabled().isVisibleTo(&view));
  EXPECT_FALSE(view.NameEdit().isVisibleTo(&view));
  ShowAdvancedEthernet(true);
  ASSERT_TRUE(view.GatewayEnabled().isVisibleTo(&view));
  EXPECT_TRUE(view.NameEdit().isVisibleTo(&view));
  EXPECT_TRUE(view.GatewayEnabled().isChecked());
  EXPECT_EQ(view.GatewayEdit().text(), "192.168.10.1");
  ASSERT_TRUE(view.BusGroup().isVisibleTo(&view));
  EXPECT_TRUE(view.CoaxBus().isChecked());
  EXPECT_FALSE(view.CardAddressEdit().isVisibleTo(&view));  // the serial line's

  // A frame of an expanded system runs on the 10Base2 bus.
  view.ModeButton(kMainExpanded).setChecked(true);
  EXPECT_FALSE(view.InternalBus().isEnabled());
  view.ModeButton(kMainStandalone).setChecked(true);
  ASSERT_TRUE(view.InternalBus().isEnabled());

  view.InternalBus().setChecked(true);
  view.GatewayEdit().setText("10.0.0.254");
  ASSERT_TRUE(view.WriteAll()) << LastMessage();
  EXPECT_TRUE(m_emulator->WaitForLine("Gateway list written, 1 entries"));
  EXPECT_TRUE(m_emulator->WaitForLine("Parameter 8447/4101 written"));  // the bus type
  SaveScreenshot(m_window, "router-settings-gateway");

  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update 0"));  // the changes only

  // An enabled gateway of 0.0.0.0 is refused and said; the rest is written, and with the
  // update mode "write all" the card commits everything.
  view.GatewayEdit().setText("0.0.0.0");
  m_sink.messages.clear();
  m_window.Document().SetSerialEEUpdateMode(kSerialEEWriteAll);
  // A refused gateway does not make the whole write fail: the result is still true, and the
  // refusal is told as the first message.
  ASSERT_TRUE(view.WriteAll());
  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update 1"));
  EXPECT_EQ(m_sink.messages.front().text,
            "Gateway IP Address is invalid\r\nAddress can not be 0.0.0.0 or 255.255.255.255");
  // The count is still the one from the first write, so the refused gateway was not sent, and the
  // read below brings back 10.0.0.254.
  EXPECT_EQ(m_emulator->CountLines("Gateway list written", 1u), 1u);

  QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
  EXPECT_EQ(view.GatewayEdit().text(), "10.0.0.254");
  EXPECT_TRUE(view.InternalBus().isChecked());

  // Without them neither shows nor is written; what was typed stays in the fields.
  view.NameEdit().setText("Studio B");
  ShowAdvancedEthernet(false);
  EXPECT_FALSE(view.GatewayEnabled().isVisibleTo(&view));
  EXPECT_FALSE(view.NameEdit().isVisibleTo(&view));
  EXPECT_EQ(view.NameEdit().text(), "Studio B");
  // The field is hidden but still holds its text. Changing it must not cause a write, which the
  // unchanged number of gateway lists confirms.
  view.GatewayEdit().setText("10.0.0.253");
  ASSERT_TRUE(view.WriteAll());
  EXPECT_TRUE(m_emulator->WaitForLine("Serial EE update 1"));
  // The router name (written before the update) did not go.
  EXPECT_EQ(m_emulator->CountLines("Parameter 257/260 written", 1u, std::chrono::milliseconds(100)), 0u);
  EXPECT_EQ(m_emulator->CountLines("Gateway list written", 1u), 1u);
}

// Routers this tool leaves to other tools: refused after the card read with the tool to use,
// and nothing of their settings is read or written.
TEST(RouterSettingsRefusal, RoutersOfOtherToolsAreRefusedAndNothingIsSent) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"--product", "64"}, "LX7048 router is not supported. \n\n Please use OmniDiag instead."},
      {{"--product", "73", "--card-type", "833"},
       "LX3432 Hybrid Router is not supported. \n\n Please use DVQ instead."},
      {{"--product", "98"}, "LX8192 router is not supported under the Utah protocol. \n"},  // Control 1 on protocol 2
      {{"--product", "98", "--card-type", "100"},
       "This Control Card Type is not supported. \n\n Use OmniDiag instead."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The level numbers are the same for all cases and must follow the options, so they are added
    // here and the table keeps what tells the cases apart.
    for (const char* level : {"1", "1", "64", "1", "64", "0"}) c.args.push_back(level);
    EmulatorProcess emulator{c.args};
    RecordingSink sink;
    MainWindow window(sink, false);
    window.show();
    window.Configuration().AddressEdit().setText("127.0.0.1");
    window.Configuration().PortSpin().setValue(emulator.Port());
    QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
    RouterSettingsView& view = window.Settings();
    EXPECT_EQ(view.Refusal(), c.text);
    // The refusal may be among other messages from the card read, so its own text is counted; it
    // has to come up once and not again with each refresh.
    EXPECT_EQ(std::count_if(sink.messages.begin(), sink.messages.end(),
                            [&](const auto& m) { return m.text == c.text; }),
              1);
    EXPECT_FALSE(view.WriteButton().isEnabled());
    EXPECT_EQ(view.NameEdit().text(), "");
    EXPECT_FALSE(view.AddressEdit().isVisibleTo(&view));
    if (&c == &cases[0]) {
      view.parentWidget()->showMaximized();
      SaveScreenshot(window, "router-settings-refused");
    }

    // "Read All" and "Write All" say it again and send nothing.
    const std::size_t requests = emulator.CountLines("Recv'd ", 1);
    sink.messages.clear();
    QTest::mouseClick(&view.ReadButton(), Qt::LeftButton);
    EXPECT_FALSE(view.WriteAll());
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[0].text, c.text);
    EXPECT_EQ(sink.messages[1].text, c.text);
    EXPECT_TRUE(sink.questions.empty());
    EXPECT_EQ(emulator.CountLines("Recv'd ", requests), requests);
  }
}

TEST(RouterSettingsReferenceOptions, ReadFromMainCardsOfTheModelsThatHaveThem) {
  // The two emulators differ in the product alone, so the model is what decides whether the
  // options were read.
  for (const auto& [product, valid] : {std::pair{"65", true}, std::pair{"98", false}}) {
    EmulatorProcess emulator{{"--product", product, "--protocol", "9", "1", "1", "64", "1", "64", "0"}};
    RecordingSink sink;
    MainWindow window(sink, false);
    window.Configuration().AddressEdit().setText("127.0.0.1");
    window.Configuration().PortSpin().setValue(emulator.Port());
    QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
    EXPECT_EQ(window.Document().ReferenceOptionsValid(), valid) << product;
  }
}

TEST(RouterSettingsOverSerial, CardAddressAndEthernetTableThenTheResetQuestion) {
  EmulatorProcess emulator{{"--product", "99", "--pty", "1", "1", "16", "1", "16", "0"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  ASSERT_TRUE(window.UseSerial(path, 115200));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  RouterSettingsView& view = window.Settings();
  ASSERT_TRUE(view.CardAddressEdit().isVisibleTo(&view));
  EXPECT_EQ(view.CardAddressEdit().text(), "1");
  EXPECT_FALSE(view.RouterTypeMenu().isEnabled());  // a card of type 529 has its router type
  EXPECT_EQ(view.AddressEdit().text(), "192.168.10.5");  // from the Ethernet settings table
  EXPECT_FALSE(view.GatewayEnabled().isVisibleTo(&view));
  EXPECT_FALSE(view.BusGroup().isVisibleTo(&view));
  sink.messages.clear();

  view.CardAddressEdit().setFocus();
  // The keys are added to the "1" already there, and 100 passes without a message. Then 300 is
  // typed over the selection: 3 and 30 are good, and the third key is refused.
  QTest::keyClicks(&view.CardAddressEdit(), "00");  // 100
  view.CardAddressEdit().selectAll();
  QTest::keyClicks(&view.CardAddressEdit(), "300");
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Error: card address must be less than or equal to 255");
  EXPECT_EQ(view.CardAddressEdit().text(), "30");  // "300" refused at its last digit
  view.CardAddressEdit().setText("7");
  view.AddressEdit().setText("10.1.1.9");
  // Two questions are expected from the write, one about the new address and one about the reset,
  // and both are to be agreed to.
  sink.answerYes = true;  // to the new address and to the reset
  sink.messages.clear();
  ASSERT_TRUE(view.WriteAll()) << (sink.messages.empty() ? "" : sink.messages.back().text);
  EXPECT_TRUE(emulator.WaitForLine("Card address 7"));
  EXPECT_TRUE(emulator.WaitForLine("Ethernet settings written, 1 entries"));
  ASSERT_EQ(sink.messages.size(), 1u);  // no commit step on this link: the card is given time
  EXPECT_EQ(sink.messages[0].text, "Write successful.");
  ASSERT_EQ(sink.questions.size(), 2u);
  EXPECT_EQ(sink.questions[1].text, ResetQuestionFor(kResetQuestion, path));
  EXPECT_TRUE(emulator.WaitForLine("Soft reset"));
}

// A control card of type 353 takes the router model it drives on its serial line, then needs
// its time and a reset.
TEST(RouterSettingsOverSerial, RouterTypeOfACardOfType353) {
  EmulatorProcess emulator{{"--product", "28", "--card-type", "353", "--pty", "1", "1", "16", "1", "16", "0"}};
  ASSERT_TRUE(emulator.WaitForLine("Serial on "));
  std::string path;
  for (const std::string& line : emulator.Lines()) {
    if (line.rfind("Serial on ", 0) == 0) path = line.substr(10);
  }
  RecordingSink sink;
  MainWindow window(sink, false);
  window.show();
  RouterSettingsView& view = window.Settings();
  // The menu depends on the card's type, so it stays disabled until a card has been read, even on
  // a router that will offer it.
  EXPECT_FALSE(view.RouterTypeMenu().isEnabled());  // no card read
  ASSERT_TRUE(window.UseSerial(path, 115200));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  ASSERT_TRUE(view.RouterTypeMenu().isEnabled());
  const QList<QAction*> types = view.RouterTypeMenu().actions();
  ASSERT_EQ(types.size(), 2);
  EXPECT_EQ(types[0]->text(), "LX7096");
  EXPECT_EQ(types[1]->text(), "LX7192");
  view.parentWidget()->showMaximized();
  SaveScreenshot(window, "router-settings-router-type");

  sink.messages.clear();
  sink.answerYes = true;
  // The second entry, LX7192, is sent as 56, and the next read returns the same number as the
  // product. So the chosen type replaces the product 28 the emulator was started with.
  types[1]->trigger();
  EXPECT_TRUE(emulator.WaitForLine("Router type 56"));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Write successful.");
  ASSERT_EQ(sink.questions.size(), 1u);
  EXPECT_EQ(sink.questions[0].text, ResetQuestionFor(kResetQuestion, path));
  EXPECT_TRUE(emulator.WaitForLine("Soft reset"));
  QTest::mouseClick(&window.Configuration().ReadButton(), Qt::LeftButton);
  EXPECT_EQ(window.Document().ProductId(), 56u);

  // The Ethernet link does not carry it: nothing is sent.
  window.SetEthernetMode(true);
  sink.messages.clear();
  EXPECT_FALSE(window.Document().SetRouterType(28, 0));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Problem occured while writing.");
  // The line from the accepted choice is still the only one, so the refused call over Ethernet
  // sent nothing on the serial line either.
  EXPECT_EQ(emulator.CountLines("Router type", 1), 1u);
}

}  // namespace
}  // namespace connections_view_tests
