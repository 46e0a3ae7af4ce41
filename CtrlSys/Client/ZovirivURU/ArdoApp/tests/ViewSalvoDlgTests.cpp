// The view salvo dialog: its lines, the count of error lines in its caption, and the warning
// before it shows them.
#include <QTimer>

#include "PageTestSupport.h"
#include "ViewSalvoDlg.h"

namespace {

using ardo::testing::RecordedDialogs;

// Lines are counted, not occurrences: the third case has the word three times in two lines and
// gives 2. The caption adds the count only when it is above 0.
TEST(ViewSalvoDlg, CountsTheLinesThatContainERRORInExactCase) {
  const struct {
    std::vector<std::string> lines;
    int errors;
  } cases[] = {
      {{}, 0},
      {{"TAKE SRC01 to DST01 VIDEO"}, 0},
      {{"an error in lower case", "Error"}, 0},
      {{"ERROR: DST01 is locked", "ERROR ERROR twice in one line", "TAKE ok"}, 2},
      {{"preview ERROR at the end"}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CViewSalvoDlg::CountErrorLines(c.lines), c.errors) << ::testing::PrintToString(c.lines);
  }
  EXPECT_EQ(CViewSalvoDlg::Caption("STUDIO", 0), "STUDIO");
  EXPECT_EQ(CViewSalvoDlg::Caption("STUDIO", 1), "STUDIO --- SALVO HAS 1 ERRORS") << "the plural for every count";
}

// A line whose check got no answer is shown as such, with no warning and no error count.
TEST(ViewSalvoDlg, ALineNotCheckedIsNoError) {
  // Made before the dialog runs, so that a warning would be recorded here instead of waiting for
  // an operator.
  RecordedDialogs dialogs;
  const std::vector<std::string> lines{"TAKE VIDEO on SRC05 to VIDEO on DST01.",
                                       "*** NOT CHECKED [VIDEO on DST01]: no answer from the LX4000"};
  CViewSalvoDlg dialog(lines, "STUDIO");
  // Queued now and run by the event loop inside exec, when the dialog is already open. Without the
  // accept, exec would not return.
  QTimer::singleShot(0, &dialog, [&] {
    ardo::testing::SaveScreenshot(dialog, "view-salvo-not-checked");
    dialog.accept();
  });
  dialog.exec();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "STUDIO");
  EXPECT_EQ(dialogs.boxes, std::vector<std::string>{});
}

// Both rounds show every line in the list; only the one with an error line changes the caption and
// brings a box.
TEST(ViewSalvoDlg, WarnsBeforeShowingASalvoWithErrors) {
  for (const bool withError : {false, true}) {
    RecordedDialogs dialogs;
    std::vector<std::string> lines{"TAKE SRC01 to DST01 on VIDEO"};
    if (withError) lines.push_back("ERROR: DST02 is locked by another user");
    CViewSalvoDlg dialog(lines, "STUDIO");
    // Closes the dialog as soon as its event loop runs.
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    dialog.exec();
    EXPECT_EQ(dialog.List()->count(), static_cast<int>(lines.size()));
    if (withError) {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "STUDIO --- SALVO HAS 1 ERRORS");
      // One box, recorded as "caption: text"; its text is the same as the dialog's own caption.
      EXPECT_EQ(dialogs.boxes,
                std::vector<std::string>{"SOME SALVO OPERATIONS COULD FAIL: STUDIO --- SALVO HAS 1 ERRORS"});
      ardo::testing::SaveScreenshot(dialog, "view-salvo-with-error");
    } else {
      EXPECT_EQ(dialog.windowTitle().toStdString(), "STUDIO");
      EXPECT_EQ(dialogs.boxes, std::vector<std::string>{});
    }
  }
}

}  // namespace
