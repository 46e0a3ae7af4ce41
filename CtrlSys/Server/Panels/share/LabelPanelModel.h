// CLxLabelPanelModel: the frame of the desk panels with a three-line LCD label and a coloured
// backlight on every button (4740, 4741). On the model frame it adds what these models share:
//
// - button pages: PAGE_NAME lines make pages of the panel's button count, PANEL_BUTTON_FUNCTION
//   lines (index, four parameters, then optionally three labels and the keep-labels flag) fill
//   the page named last; page 1 is the home page and a configuration without it is refused (the
//   panel is told "Bad CNFG"). The current page's buttons are the frame's button array, so a
//   press acts on the page shown; navigation keeps a page history;
// - the keywords both models read (jump-back options, DEST LOCK/PROTECT enables, default
//   destination, alias set, category colour, source master default, ...);
// - the local file (button illumination, LCD colour levels, panel-local salvos) and the
//   illumination message 290;
// - the image: label cells, the lamp message and the label halves of 289, each sent when it
//   changed and at the latest 5000 ms after it was last sent;
// - a download keeps presses away for a bounded time only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "LabelPanel.h"
#include "LabelPanelLocalFile.h"
#include "PanelModelFrame.h"

namespace lx::panel {

// The options of the keywords the label-panel models share.
struct LabelPanelOptions {
  bool jumpBackAfterSource = false;
  bool jumpBackAfterDestination = false;
  bool jumpBackAfterTake = false;
  bool sourceDestImmediateTake = true;
  bool releaseHoldAfterTake = false;
  bool jumpToMDSelection = false;
  bool enableDestLock = true;
  bool enableDestProtect = true;
  bool useCategoryColour = false;
  bool sourceMasterDefault = false;
  bool pagingDivider = false;  // a paging divider is configured
  bool pageDisplay = false;    // page up/down move the display rather than the selection buttons
  std::int32_t defaultDestination = 0;
  std::int32_t lastDestination = 0;
  std::int32_t defaultAliasSet = 0;
  std::string defaultAliasName;
  bool mdUserDefinable = true;  // MD slots may be programmed from the panel
};

// How a model's labels go out as message 289: two parts of 15 cells with one marker each, or
// all cells at once with both markers.
enum class LabelMessageForm { kHalvesOneMarker, kWholeTwoMarkers };

class CLxLabelPanelModel : public CLxPanelModel {
 public:
  static constexpr std::int32_t kHomePage = 1;
  static constexpr std::uint32_t kDownloadSuspendMs = 30000;
  static constexpr std::int32_t kLabelsPerPart = 15;

  explicit CLxLabelPanelModel(const PanelModelTraits& traits,
                              LabelMessageForm labelForm = LabelMessageForm::kHalvesOneMarker);

  // The frame's start-up; false also when the configuration declares no home page.
  bool Initialize(const LxPanelStartParams& params) override;
  // Message 290: the buttons' high and low levels and the LCD colour levels.
  HRESULT SendIllumination() override;
  bool SaveLocalConfig() override;
  // The frame's posts; a notification tick also redraws, so that what the distributor reported
  // shows and each part is sent again when its time is due.
  HRESULT PostPanelMessage(PanelUpdate update) override;

  const LabelPanelOptions& Options() const { return m_options; }
  std::int32_t CurrentPage() const { return m_currentPage; }
  const std::string& CurrentPageName() const { return m_currentPageName; }
  bool HasPage(std::int32_t page) const { return m_pages.count(page) != 0; }
  const CButtonArray* PageButtons(std::int32_t page) const;
  const CLabelCells& LabelCells() const { return m_cells; }
  const LabelPanelIllumination& ButtonIllumination() const { return m_illumination; }
  const LcdColourLevels& LcdLevels() const { return m_lcdLevels; }

 protected:
  friend class CLabelPanelMenu;  // the set-up menu shows and changes the panel's levels
  void ParseConfigLine(const std::string& line) override;
  // The button and LCD levels of the local file again (changes not saved are dropped), sent.
  void ReloadIllumination();
  void LoadLocalConfig() override;
  void ClearScreens() override;

  LabelPanelOptions& MutableOptions() { return m_options; }
  CLabelCells& Cells() { return m_cells; }
  LcdColourLevels& MutableLcdLevels() { return m_lcdLevels; }

  // Pages. GoToPage makes a declared page current (its buttons the frame's array); false for an
  // undeclared one, which leaves the current page. A handler reads its button's fields before
  // it changes page: the array it was pressed in is then overwritten.
  bool GoToPage(std::int32_t page);
  void NavigateToPage(std::int32_t page);  // the current page goes on the history
  bool BackPage();                         // false when the history is empty
  bool CanGoBack() const { return !m_history.empty(); }
  void JumpHome();                         // page 1, history emptied

  // Take flags all 0, the first 1 when the source is master by default.
  void ResetLabelTakeFlags();
  // The lamps of the current page and the label halves, each when due.
  void SendLampsAndLabels();
  void SendLamps();
  void SendLabels();
  // The device names of the alias set in use.
  std::string DeviceName(std::int32_t device) const;
  DeviceNameOf DeviceNames() const;

 private:
  bool ParseLabelPanelLine(const std::string& keyword, std::istream& fields);
  void ParsePageName(std::istream& fields);
  void ParseButton(std::istream& fields);

  LabelPanelOptions m_options;
  LabelMessageForm m_labelForm;
  std::map<std::int32_t, CButtonArray> m_pages;
  std::map<std::int32_t, std::string> m_pageNames;
  std::int32_t m_fillPage = 0;  // the page PANEL_BUTTON_FUNCTION lines fill; 0 before any
  std::int32_t m_currentPage = 0;
  std::string m_currentPageName;
  std::deque<std::int32_t> m_history;
  CLabelCells m_cells;
  CLabelPanelPart m_lampPart;
  std::array<CLabelPanelPart, 2> m_labelParts;
  LabelPanelIllumination m_illumination;
  LcdColourLevels m_lcdLevels = DefaultLcdColourLevels();
};

}  // namespace lx::panel
