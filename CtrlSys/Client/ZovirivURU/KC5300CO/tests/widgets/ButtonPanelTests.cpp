// The button panel with its owner-drawn buttons and the arrow buttons beside it, on the offscreen
// platform: what a button draws in each state, how the grid follows its size, what it asks of its
// host and reports back, and how it scrolls.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <tuple>

#include "BitmapButton.h"
#include "LxButtonPanel.h"
#include "PanelButton.h"
#include "WidgetTestSupport.h"

namespace {

using kc5300::testing::SaveScreenshot;

const QColor kUp(204, 255, 204), kDown(102, 255, 102), kParent(10, 20, 30);

// A window with one button of 80 x 40 in it, on a background no button uses.
struct ButtonWindow {
  QWidget window;
  CSBPButton* button;
  // The button is 80 x 40 at (10, 10) in a window of 100 x 60, which leaves a border of 10 pixels
  // of background on every side.
  ButtonWindow() {
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, kParent);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(100, 60);
    button = new CSBPButton(&window, nullptr, 200, 80, 40, 10, 10);
    button->SetColors(kUp, kDown);
    window.show();
  }
  QImage Image() { return window.grab().toImage(); }
  // Takes button coordinates and adds the button's offset in the window: At(40, 20) reads window
  // pixel (50, 30), the middle of the button. Each call grabs the window afresh, so it sees the
  // latest state.
  QColor At(int x, int y) { return Image().pixelColor(10 + x, 10 + y); }
};

TEST(PanelButton, DrawsItsStates) {
  struct Case {
    const char* name;
    bool inUse, selected, flat, enabled;
    QColor fill;
    bool etched;
  };
  // Disabled is etched without being flat, and not-in-use is also selected, to show that being
  // unused wins over the selected colour.
  const Case cases[] = {
      {"up", true, false, false, true, kUp, false},
      {"selected", true, true, false, true, kDown, false},
      {"flat-selected", true, true, true, true, kDown, true},
      {"disabled", true, false, false, false, kUp, true},
      {"not-in-use", false, true, false, true, kParent, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ButtonWindow w;
    w.button->SetInUse(c.inUse);
    w.button->SetSelected(c.selected);
    w.button->SetFlat(c.flat);
    w.button->SetEnabled(c.enabled);
    // A button in use gets no label, so that no glyph can cover the middle pixel sampled below.
    // The unused one gets a label so that the pixel scan can prove it is not drawn.
    w.button->SetLabel(c.inUse ? "" : "HIDDEN LABEL");
    EXPECT_EQ(w.At(40, 20), c.fill);
    // The etched edge begins with the shadow line at the corner; the push-button frame does not.
    EXPECT_EQ(w.At(0, 0).rgb() == w.window.palette().color(QPalette::Dark).rgb(), c.etched);
    // The scan covers the button's whole rectangle, x 10 to 89 and y 10 to 49, so a frame or a
    // stray glyph would fail it too.
    if (!c.inUse) {
      const QImage image = w.Image();
      for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 90; ++x) ASSERT_EQ(image.pixelColor(x, y), kParent) << x << "," << y;
      }
    }
    SaveScreenshot(w.window, std::string("panel-button-") + c.name);
  }
}

TEST(PanelButton, ALongLabelWrapsAndIsCentredAsABlock) {
  ButtonWindow w;
  w.button->SetLabel("CAMERA ONE STUDIO");
  const QImage image = w.Image();
  // The bounds start inside out, so the first dark pixel sets all four. With no dark pixel bottom
  // stays below top, which the assertion after the loop catches.
  int top = 100, bottom = -1, left = 100, right = -1;
  for (int y = 12; y < 48; ++y) {
    for (int x = 12; x < 88; ++x) {
      // The scan starts two pixels inside the button to miss its frame. The fill kUp has a
      // lightness of about 229, so only dark text pixels pass the limit of 80.
      if (image.pixelColor(x, y).lightness() > 80) continue;
      top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
    }
  }
  ASSERT_GE(bottom, top) << "no text drawn";
  const int lineHeight = QFontMetrics(w.button->font()).height();
  // The ink of a single line fits within the font's height, so a taller extent means at least two
  // lines.
  EXPECT_GT(bottom - top, lineHeight) << "the label is on one line";
  // The button's middle is at window (50, 30). The tolerances allow for glyphs whose ink is not
  // symmetric.
  EXPECT_NEAR((top + bottom) / 2, 30, 3);
  EXPECT_NEAR((left + right) / 2, 50, 4);
  SaveScreenshot(w.window, "panel-button-wrapped");
}

TEST(BitmapButton, SwitchedOffItIsHiddenAndIgnoresTheMouse) {
  using BitmapButton::Arrow;
  QWidget window;
  window.resize(6 * 36, 40);
  std::vector<BitmapButton::CBitmapButton*> arrows;
  int column = 0;
  for (Arrow arrow : {Arrow::Top, Arrow::PageUp, Arrow::LineUp, Arrow::LineDown, Arrow::PageDown, Arrow::Bottom}) {
    arrows.push_back(new BitmapButton::CBitmapButton(&window, 131 + column, QRect(column * 36, 4, 32, 32), arrow));
    ++column;
  }
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  SaveScreenshot(window, "scroll-arrows");
  BitmapButton::CBitmapButton& pageUp = *arrows[1];
  int clicks = 0;
  QObject::connect(&pageUp, &QAbstractButton::clicked, [&] { ++clicks; });

  pageUp.Switch(false);
  EXPECT_FALSE(pageUp.isVisible());
  // Clicks the window at the place the hidden arrow occupied; geometry() is already in the
  // window's coordinates.
  QTest::mouseClick(&window, Qt::LeftButton, {}, pageUp.geometry().center());
  EXPECT_EQ(clicks, 0);
  pageUp.Switch(true);
  EXPECT_TRUE(pageUp.isVisible());
  QTest::mouseClick(&pageUp, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

// A host answering from a table of virtual buttons, recording the presses.
class TableHost : public ILxButtonPanelCallbacks {
 public:
  std::vector<VirtualButtonInfo> buttons;
  std::vector<std::tuple<int, int, int>> presses;  // panel, index, state
  std::function<void()> onPress;

  explicit TableHost(int count) {
    for (int i = 0; i < count; ++i) {
      // Each label carries its virtual index, so a label read from the panel tells which virtual
      // button is shown there.
      buttons.push_back({VirtualButtonInfo::kInUse | VirtualButtonInfo::kEnabled, kUp, kDown, "B" + std::to_string(i)});
    }
  }
  void ButtonPressed(int panelId, int index, int state) override {
    // Recorded before the hook runs, so the press counts even if the hook changes the panel.
    presses.emplace_back(panelId, index, state);
    if (onPress) onPress();
  }
  void GetButtonInfo(int, int first, int last, std::vector<VirtualButtonInfo>& info) override {
    // The range includes both ends, and the panel must have sized the vector already: 32 to 47
    // needs 16 entries, with button 32 at info[0]. A range beyond the table makes at() throw.
    EXPECT_EQ(static_cast<int>(info.size()), last - first + 1);
    for (int i = first; i <= last; ++i) info[i - first] = buttons.at(i);
  }
};

// 300 x 100 with buttons of 60 x 20, 4 apart across and 5 down: 4 columns and 4 rows.
struct PanelFixture {
  QWidget window;
  // The window owns the panel and must be declared before it, since this initializer uses its
  // address.
  CLxButtonPanel* panel = new CLxButtonPanel(&window);
  TableHost host;
  explicit PanelFixture(int virtualButtons) : host(virtualButtons) {
    // Four columns take 4 x 60 + 3 x 4 = 252 of 300, and a fifth would need 316. Four rows take 4
    // x 20 + 3 x 5 = 95 of 100, and a fifth would need 120.
    window.resize(320, 120);
    panel->setGeometry(0, 0, 300, 100);
    panel->SetPanelID(17);
    panel->SetButtonSize(60, 20);
    panel->SetButtonSpacing(4, 5);
    panel->AddListener(&host);
    panel->SetNumberOfVirtualButtons(virtualButtons);
    window.show();
  }
  // One entry for each real button, in grid order, with "-" for those not in use.
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (int i = 0; i < panel->NumberOfRealButtons(); ++i) {
      const CSBPButton& b = *panel->RealButton(i);
      labels.push_back(b.IsInUse() ? b.GetLabel().toStdString() : "-");
    }
    return labels;
  }
  // Takes the position in the grid; the host is told the virtual index, which differs once the
  // panel has scrolled.
  void Click(int real) { QTest::mouseClick(panel->RealButton(real), Qt::LeftButton); }
};

TEST(ButtonPanel, TheGridFollowsItsSize) {
  PanelFixture f(40);
  ASSERT_EQ(f.panel->NumberOfRealButtons(), 16);
  EXPECT_EQ(f.panel->Columns(), 4);
  EXPECT_EQ(f.panel->Rows(), 4);
  EXPECT_EQ(f.panel->RealButton(15)->ControlID(), 215);
  // Index 5 is the second column of the second row: x = 60 + 4, y = 20 + 5.
  EXPECT_EQ(f.panel->RealButton(5)->geometry(), QRect(64, 25, 60, 20));
  SaveScreenshot(f.window, "button-panel");

  CSBPButton* kept = f.panel->RealButton(7);
  f.panel->resize(150, 100);  // 2 columns
  ASSERT_EQ(f.panel->NumberOfRealButtons(), 8);
  // Shrinking keeps the button objects that still fit, so pointers to them stay good. With two
  // columns, index 3 takes the rectangle that index 5 had.
  EXPECT_EQ(f.panel->RealButton(7), kept);
  EXPECT_EQ(f.panel->RealButton(3)->geometry(), QRect(64, 25, 60, 20));
  f.panel->resize(300, 125);  // 4 columns, 5 rows
  ASSERT_EQ(f.panel->NumberOfRealButtons(), 20);
  EXPECT_EQ(f.panel->RealButton(19)->ControlID(), 219);
  // The added buttons are numbered on from 200 and filled from the host without a call to
  // ConfigureButtons here.
  EXPECT_EQ(f.Labels()[19], "B19");
}

TEST(ButtonPanel, ShowsWhatTheHostSaysAndReportsPressesOfUsableButtons) {
  PanelFixture f(10);
  std::vector<std::string> expected = {"B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"};
  expected.resize(16, "-");
  EXPECT_EQ(f.Labels(), expected);

  f.host.buttons[2].mFlags |= VirtualButtonInfo::kSelected;
  f.host.buttons[4].mFlags = VirtualButtonInfo::kInUse;  // shown, not enabled
  f.panel->ConfigureButtons();
  EXPECT_TRUE(f.panel->RealButton(2)->IsSelected());
  EXPECT_FALSE(f.panel->RealButton(4)->IsEnabled());
  SaveScreenshot(f.window, "button-panel-states");
  // Button 3 reports state 0 and the selected button 2 reports state 1. Button 4 is not enabled
  // and 12 lies past the ten virtual buttons, so neither reports.
  for (int real : {3, 2, 4, 12}) f.Click(real);
  EXPECT_EQ(f.host.presses, (std::vector<std::tuple<int, int, int>>{{17, 3, 0}, {17, 2, 1}}));
  EXPECT_FALSE(f.panel->RealButton(3)->IsSelected()) << "the panel itself selects nothing";
  f.panel->ClearSelection();
  EXPECT_FALSE(f.panel->RealButton(2)->IsSelected());
  f.panel->SelectVirtualButton(9);
  // An index past the end must leave the selection of 9 alone.
  f.panel->SelectVirtualButton(40);
  EXPECT_TRUE(f.panel->RealButton(9)->IsSelected());
}

TEST(ButtonPanel, Scrolls) {
  PanelFixture f(100);
  EXPECT_FALSE(f.panel->CanScrollUp());
  EXPECT_TRUE(f.panel->CanScrollDown());
  f.panel->ScrollToButton(37);
  // 32 is the start of the 16-button page that holds 37.
  EXPECT_EQ(f.panel->FirstShown(), 32);
  EXPECT_EQ(f.Labels()[0], "B32");
  f.Click(1);
  EXPECT_EQ(f.host.presses.back(), std::make_tuple(17, 33, 0));
  f.panel->PageListDown();
  // A page is 16 buttons and a line is one row of 4, hence 48 and then 52. The bottom is 100 - 16
  // = 84, where a further page down stays.
  EXPECT_EQ(f.panel->FirstShown(), 48);
  f.panel->ScrollListDown();
  EXPECT_EQ(f.panel->FirstShown(), 52);
  f.panel->ScrollListBottom();
  EXPECT_EQ(f.panel->FirstShown(), 84);
  EXPECT_FALSE(f.panel->CanScrollDown());
  f.panel->PageListDown();
  EXPECT_EQ(f.panel->FirstShown(), 84);
  f.panel->PageListUp();
  EXPECT_EQ(f.panel->FirstShown(), 68);
  f.panel->ScrollListTop();
  EXPECT_EQ(f.panel->FirstShown(), 0);

  f.panel->SetNumberOfVirtualButtons(18);
  f.panel->ScrollListBottom();
  // The last position is 18 - 16 = 2, which is not a multiple of the row length. One line up from
  // there stops at 0, not at -2.
  EXPECT_EQ(f.panel->FirstShown(), 2);
  f.panel->ScrollListUp();
  EXPECT_EQ(f.panel->FirstShown(), 0);

  f.panel->SetNumberOfVirtualButtons(0);
  EXPECT_FALSE(f.panel->CanScrollUp());
  EXPECT_FALSE(f.panel->CanScrollDown());
  EXPECT_EQ(f.Labels(), std::vector<std::string>(16, "-"));
}

TEST(ButtonPanel, AHostMayShrinkTheGridFromWithinAPress) {
  PanelFixture f(40);
  // A panel of 60 x 20 holds exactly one button, so the pressed button 15 leaves the grid while
  // its own press is still being handled.
  f.host.onPress = [&] { f.panel->resize(60, 20); };
  f.Click(15);
  EXPECT_EQ(f.panel->NumberOfRealButtons(), 1);
  // No event loop runs here, so pending deferred deletions are carried out by hand before the
  // remaining button is clicked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  f.Click(0);
  EXPECT_EQ(f.host.presses.size(), 2u);
}

}  // namespace
