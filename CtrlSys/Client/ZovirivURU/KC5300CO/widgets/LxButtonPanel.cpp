/*
 * Maps a list onto a grid: real button i stands for virtual button m_first + i. Scrolling changes
 * m_first and calls ConfigureButtons, which asks the listeners about the visible range and writes
 * their answers to the real buttons; nothing is stored for entries out of view. Layout works out
 * rows and columns, adds or drops real buttons and places them, after a resize or a new count,
 * once a button size is set. Clicks come back through OnButtonClicked, which adds m_first again.
 */
#include "LxButtonPanel.h"

#include <QPalette>

#include <algorithm>

#include "ControlLook.h"

namespace {

const QColor kBackground(192, 192, 192);

}  // namespace

// A button leaves later: the host may shrink the grid from within that very button's press.
void CLxButtonPanel::LaterDelete::operator()(CSBPButton* button) const {
  button->hide();
  button->deleteLater();
}

CLxButtonPanel::CLxButtonPanel(QWidget* parent) : QWidget(parent) {
  QPalette background = palette();
  background.setColor(QPalette::Window, kBackground);
  setPalette(background);
  setAutoFillBackground(true);
}

CLxButtonPanel::~CLxButtonPanel() {
  // Deleted at once and not through LaterDelete: the buttons were given the address of m_font, and
  // a deferred one would last until QWidget destroys its children, when m_font is already gone.
  for (ButtonPtr& button : m_buttons) delete button.release();
}

void CLxButtonPanel::SetButtonSize(int width, int height) {
  m_buttonWidth = width;
  m_buttonHeight = height;
}

void CLxButtonPanel::SetButtonSpacing(int columnSpacing, int rowSpacing) {
  m_columnSpacing = columnSpacing;
  m_rowSpacing = rowSpacing;
}

// With 12 real buttons and 13 entries, m_first 0 gives 12 < 13 and can scroll; 3 gives 15 and
// cannot, since the last entry is then in view.
bool CLxButtonPanel::CanScrollDown() const { return NumberOfRealButtons() + m_first < m_virtualCount; }
bool CLxButtonPanel::CanScrollUp() const { return m_first > 0; }

void CLxButtonPanel::ScrollListDown() {
  if (CanScrollDown()) m_first += m_columns;
  ConfigureButtons();
}

void CLxButtonPanel::ScrollListUp() {
  // ScrollListBottom can leave m_first off a row boundary (13 - 12 = 1), so a step up stops at 0
  // and does not go negative.
  if (CanScrollUp()) m_first = m_first >= m_columns ? m_first - m_columns : 0;
  ConfigureButtons();
}

void CLxButtonPanel::ScrollListTop() {
  m_first = 0;
  ConfigureButtons();
}

void CLxButtonPanel::ScrollListBottom() {
  m_first = std::max(0, m_virtualCount - NumberOfRealButtons());
  ConfigureButtons();
}

void CLxButtonPanel::PageListDown() {
  if (CanScrollDown()) m_first += NumberOfRealButtons();
  ConfigureButtons();
}

void CLxButtonPanel::PageListUp() {
  if (CanScrollUp()) m_first = std::max(0, m_first - NumberOfRealButtons());
  ConfigureButtons();
}

void CLxButtonPanel::ConfigureButtons() {
  const int n = NumberOfRealButtons();
  // This falls below m_first when the grid or the list is empty; no listener is asked then and the
  // buttons go blank.
  const int last = std::min(m_first + n - 1, m_virtualCount - 1);
  std::vector<VirtualButtonInfo> info;
  if (last >= m_first) {
    info.resize(last - m_first + 1);
    // The copy lets a listener add or remove listeners from within its callback without breaking
    // the loop.
    for (ILxButtonPanelCallbacks* listener : std::vector(m_listeners)) {
      listener->GetButtonInfo(m_panelId, m_first, last, info);
    }
  }
  for (int i = 0; i < n; ++i) {
    CSBPButton& button = *m_buttons[i];
    if (i < static_cast<int>(info.size())) {
      const VirtualButtonInfo& record = info[i];
      button.SetColors(record.mUpColor, record.mDownColor);
      button.SetLabel(QString::fromStdString(record.mLabel));
      button.SetSelected((record.mFlags & VirtualButtonInfo::kSelected) != 0);
      button.SetInUse((record.mFlags & VirtualButtonInfo::kInUse) != 0);
      button.SetEnabled((record.mFlags & VirtualButtonInfo::kEnabled) != 0);
    } else {
      button.SetLabel(QString());
      button.SetInUse(false);
    }
    button.Redraw();
  }
}

void CLxButtonPanel::ClearSelection() {
  for (ButtonPtr& button : m_buttons) button->SetSelected(false);
}

void CLxButtonPanel::SetNumberOfVirtualButtons(int count) {
  m_virtualCount = std::max(0, count);
  if (m_buttonWidth > 0 && m_buttonHeight > 0) Layout();
}

CSBPButton* CLxButtonPanel::Showing(int index) const {
  const int real = index - m_first;
  // With m_first 12, index 14 is real button 2. An index out of view gives null, and the callers
  // then change nothing.
  if (real < 0 || real >= NumberOfRealButtons()) return nullptr;
  return m_buttons[real].get();
}

void CLxButtonPanel::SelectVirtualButton(int index) {
  if (CSBPButton* button = Showing(index)) button->SetSelected(true);
}

void CLxButtonPanel::SetVirtualButtonColors(int index, const QColor& up, const QColor& down) {
  if (CSBPButton* button = Showing(index)) button->SetColors(up, down);
}

void CLxButtonPanel::ClearVirtualButtonColors(int index) {
  const QColor up = lx::kc5300::ButtonFaceColor(), down = lx::kc5300::ButtonHighlightColor();
  if (index < 0) {
    for (ButtonPtr& button : m_buttons) button->SetColors(up, down);
  } else if (CSBPButton* button = Showing(index)) {
    button->SetColors(up, down);
  }
}

void CLxButtonPanel::SetButtonStyle(int style) {
  m_flat = (style & kFlatStyle) != 0;
  for (ButtonPtr& button : m_buttons) button->SetFlat(m_flat);
}

void CLxButtonPanel::ScrollToButton(int index) {
  const int page = m_rows * m_columns;
  if (index < 0 || page == 0) {
    m_first = 0;  // also before the first layout, when nothing is shown yet
  } else {
    m_first = page * (std::min(index, m_virtualCount) / page);
  }
  ConfigureButtons();
}

void CLxButtonPanel::AddListener(ILxButtonPanelCallbacks* listener) {
  if (listener == nullptr || std::ranges::find(m_listeners, listener) != m_listeners.end()) return;
  m_listeners.push_back(listener);
}

void CLxButtonPanel::RemoveListener(ILxButtonPanelCallbacks* listener) { std::erase(m_listeners, listener); }

void CLxButtonPanel::resizeEvent(QResizeEvent*) {
  if (m_buttonWidth > 0 && m_buttonHeight > 0) Layout();
}

void CLxButtonPanel::Layout() {
  // Made once and not replaced, since existing buttons were given its address; a weight set later
  // has no effect.
  if (!m_font) m_font = lx::kc5300::ControlFont(m_fontWeight);
  // A run of n buttons has n - 1 gaps, so one spacing is added before dividing: a height of 235
  // with 55 + 5 gives 240 / 60 = 4, where 235 / 60 would lose a row.
  m_rows = (height() + m_rowSpacing) / (m_buttonHeight + m_rowSpacing);
  m_columns = (width() + m_columnSpacing) / (m_buttonWidth + m_columnSpacing);
  const int wanted = m_rows * m_columns;
  // Buttons are added and dropped at the end, so the index captured by the click handler stays the
  // button's position.
  while (NumberOfRealButtons() < wanted) {
    const int index = NumberOfRealButtons();
    ButtonPtr button(new CSBPButton(this, &*m_font, kFirstButtonID + index, m_buttonWidth, m_buttonHeight, 0, 0));
    button->SetIndex(index);
    button->SetFlat(m_flat);
    connect(button.get(), &QAbstractButton::clicked, this, [this, index] { OnButtonClicked(index); });
    m_buttons.push_back(std::move(button));
  }
  while (NumberOfRealButtons() > wanted) m_buttons.pop_back();
  for (int i = 0; i < wanted; ++i) {
    const int row = i / m_columns, column = i % m_columns;
    m_buttons[i]->Move(column * (m_buttonWidth + m_columnSpacing), row * (m_buttonHeight + m_rowSpacing),
                       m_buttonWidth, m_buttonHeight);
  }
  ConfigureButtons();
}

void CLxButtonPanel::OnButtonClicked(int realIndex) {
  // A dropped button lives until its deferred deletion, so a late click can carry an index past
  // the grid.
  if (realIndex >= NumberOfRealButtons()) return;
  const CSBPButton& button = *m_buttons[realIndex];
  if (!button.IsInUse() || !button.IsEnabled()) return;
  // Both are read before the loop, because a listener may scroll the list or change the selection.
  const int virtualIndex = m_first + realIndex, state = button.IsSelected() ? 1 : 0;
  for (ILxButtonPanelCallbacks* listener : std::vector(m_listeners)) {
    listener->ButtonPressed(m_panelId, virtualIndex, state);
  }
}
