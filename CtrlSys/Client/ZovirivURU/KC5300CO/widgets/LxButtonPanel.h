// CLxButtonPanel: the scrolling grid of push buttons on which the panel controls are built. It
// holds a list of virtual buttons and shows as many as fit its widget as real buttons (rows and
// columns from the button size and spacing), scrolling through the list. It knows nothing of what
// a button means: it asks its listeners for the label, colours and state of every shown button and
// tells them of presses, with the panel ID that its host gave it to tell several panels apart. It
// never changes a button's selection on a press: the host answers with SelectVirtualButton,
// ClearSelection or ConfigureButtons.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PanelButton.h"

// What a host tells the panel of one shown virtual button.
struct VirtualButtonInfo {
  enum Flags { kInUse = 1, kEnabled = 2, kSelected = 4 };
  int mFlags = 0;
  QColor mUpColor;    // background when not selected
  QColor mDownColor;  // background when selected
  std::string mLabel;
};

class ILxButtonPanelCallbacks {
 public:
  virtual ~ILxButtonPanelCallbacks() = default;
  // A press on the shown virtual button `index`; state 1 when it was shown selected.
  virtual void ButtonPressed(int panelId, int index, int state) = 0;
  // Fills info[0 .. last - first] for the virtual buttons first to last.
  virtual void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) = 0;
};

class CLxButtonPanel : public QWidget {
 public:
  // Real button i has the control ID kFirstButtonID + i.
  static constexpr int kFirstButtonID = 200;
  // The button style bit that makes every real button flat.
  static constexpr int kFlatStyle = 0x4000;

  explicit CLxButtonPanel(QWidget* parent = nullptr);
  ~CLxButtonPanel() override;

  void SetButtonSize(int width, int height);
  void SetButtonSpacing(int columnSpacing, int rowSpacing);
  void SetPanelID(int panelId) { m_panelId = panelId; }
  int PanelID() const { return m_panelId; }
  bool CanScrollDown() const;
  bool CanScrollUp() const;
  void ScrollListDown();
  void ScrollListUp();
  void ScrollListTop();
  void ScrollListBottom();
  void PageListDown();
  void PageListUp();
  // Asks the listeners for the shown buttons and redraws them.
  void ConfigureButtons();
  void ClearSelection();
  void SetNumberOfVirtualButtons(int count);
  int NumberOfVirtualButtons() const { return m_virtualCount; }
  void SelectVirtualButton(int index);
  void SetVirtualButtonColors(int index, const QColor& up, const QColor& down);
  // The platform's button colours for the button showing `index`; a negative index: every button.
  void ClearVirtualButtonColors(int index);
  void SetButtonStyle(int style);
  // The weight (100 to 900, 400 normal) of the font made at the first layout.
  void SetFontWeight(int weight) { m_fontWeight = weight; }
  // Shows the page that holds `index`.
  void ScrollToButton(int index);
  int Columns() const { return m_columns; }
  int Rows() const { return m_rows; }
  int FirstShown() const { return m_first; }
  // A listener stays registered until removed and must outlive its registration (the panel
  // controls own the panels they listen to).
  void AddListener(ILxButtonPanelCallbacks* listener);
  void RemoveListener(ILxButtonPanelCallbacks* listener);

  // The real buttons, for hosts and tests that look at what is shown.
  int NumberOfRealButtons() const { return static_cast<int>(m_buttons.size()); }
  CSBPButton* RealButton(int i) const { return m_buttons.at(i).get(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct LaterDelete {
    void operator()(CSBPButton* button) const;
  };
  using ButtonPtr = std::unique_ptr<CSBPButton, LaterDelete>;

  void Layout();
  void OnButtonClicked(int realIndex);
  // The real button that shows virtual button `index`, or null.
  CSBPButton* Showing(int index) const;

  int m_panelId = 0;
  int m_first = 0;
  int m_virtualCount = 0;
  int m_rows = 0;
  int m_columns = 0;
  int m_buttonWidth = 0;
  int m_buttonHeight = 0;
  int m_columnSpacing = 0;
  int m_rowSpacing = 0;
  int m_fontWeight = 400;
  bool m_flat = false;
  std::optional<QFont> m_font;
  std::vector<ButtonPtr> m_buttons;
  std::vector<ILxButtonPanelCallbacks*> m_listeners;  // in the order they were added
};
