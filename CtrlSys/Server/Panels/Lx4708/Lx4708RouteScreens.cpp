/*
 * Draws the route pages into the cell displays and sets the button lamps to match, taking its data
 * from the panel view at each call. An XY page gives cell 0 to the destination and the other cells
 * to one level each; an MD page gives one destination entry to each cell. Drawing a page starts
 * from cleared cells, then fills them from the route builder and the name being typed. The lamp
 * passes are separate calls, and the MD one also writes lock texts into the cells, so it has to
 * follow the drawing that would otherwise erase them.
 */
#include "Lx4708RouteScreens.h"

#include <vector>

#include "ButtonArray.h"
#include "Lx4708Tags.h"
#include "MultiDstRoute.h"
#include "RouteBuilder.h"
#include "SingleDstRoute.h"
#include "SingleLevelRoute.h"

namespace lx::panel {

using namespace lx4708;

namespace {

constexpr std::int32_t kCategoryTag = ConfigTag("BCTG");
constexpr std::int32_t kYellow = 6;
constexpr std::int32_t kRed = 5;
constexpr std::int32_t kUsableDestination = kDim | 1;
constexpr std::int32_t kUnusableDestination = kDim | kRed;
constexpr const char* kMissingText = "********";
constexpr const char* kNoDestinationLevel = "________";

std::string TextOr(const std::string* text, const char* missing) { return text ? *text : std::string(missing); }

}  // namespace

void CLx4708RouteScreens::Log(const char* text) const { m_view.Log(llmLxVerboseDebug, text); }

std::int32_t CLx4708RouteScreens::XYSlotOfCell(int cell) const {
  const std::int32_t offset = m_view.XYLevelPageOffset();
  // Cell 0 of a page is the heading, so a page of 16 cells holds 15 levels. One slot is taken off
  // for this page and one for each page before: offset 0, cell 1 gives slot 0, and offset 16, cell
  // 1 gives 16 + 1 - 1 - 1 = 15, right after slot 14 in cell 15. The offset has to be a multiple
  // of the cell count.
  return offset + cell - offset / m_view.CellCount() - 1;
}

void CLx4708RouteScreens::ShowXYScreen(XYLevelForm form) {
  m_cells.Clear();
  const Lx4708NameEntry names = m_view.NameEntry();
  if (form == XYLevelForm::kSelectingDestination) {
    m_cells.SetCellText(0, 0, ComposeNameField(names.destCategoryName, names.destNameText));
  } else {
    m_cells.SetCellText(0, 0, "X - Y");
    m_cells.SetCellText(0, 1, "DEST");
  }
  CSingleDstRoute& xy = m_view.RouteBuilder().XYRoute();
  if (xy.DestinationDevice() == 0) return;
  m_cells.SetCellText(0, 2, TextOr(xy.GetFirstDestName(), ""));
  if (xy.GetSlotCount() <= 0) return;
  for (int cell = 1; cell < m_view.CellCount(); ++cell) ShowXYLevel(cell, XYSlotOfCell(cell), form);
}

void CLx4708RouteScreens::ShowXYLevel(int cell, std::int32_t slot, XYLevelForm form) {
  CSingleDstRoute& xy = m_view.RouteBuilder().XYRoute();
  CSingleLevelRoute* level = xy.FindLevelAtSlot(slot);
  // Slots past the last level, and levels without a name, leave the cell blank.
  if (!level || level->GetLevelNameText().empty()) return;
  m_cells.SetCellText(cell, 2, level->GetLevelNameText());
  const bool hasDestinationLevel = level->Destination().lVLID >= 1;
  // Checked before the missing destination level, so a selected level shows its preset even
  // without one. The second line takes the first that applies: another level as preset, the preset
  // device, or the name being typed. For level 3, a preset level of 5 shows the name of level 5; 0
  // or 3 counts as no mapping.
  if (form == XYLevelForm::kSelectingSource && xy.IsLevelSelectedAtSlot(slot)) {
    m_cells.SetCellText(cell, 0, level->GetStatusText());
    const std::int32_t presetLevel = xy.GetPresetLevelAtSlot(slot);
    if (presetLevel != 0 && presetLevel != level->LevelId()) {
      m_cells.SetCellText(cell, 1, m_view.RouteBuilder().GetLevelName(presetLevel));
    } else if (xy.GetPresetDeviceAtSlot(slot) > 0) {
      m_cells.SetCellText(cell, 1, level->GetPresetNameText());
    } else {
      const Lx4708NameEntry names = m_view.NameEntry();
      m_cells.SetCellText(cell, 1, ComposeNameField(names.sourceCategoryName, names.sourceNameText));
    }
    return;
  }
  if (!hasDestinationLevel) {
    m_cells.SetCellText(cell, 0, kNoDestinationLevel);
    m_cells.SetCellText(cell, 1, kNoDestinationLevel);
    return;
  }
  m_cells.SetCellText(cell, 0, level->GetStatusText());
  if (form == XYLevelForm::kRoute) {
    ShowXYSourceLevel(cell, *level);
  } else {
    m_cells.SetCellText(cell, 1, level->GetPresetNameText());
  }
}

// A level fed from another level names that level; a name too long for the cell leaves the line
// blank rather than repeating the status above it.
void CLx4708RouteScreens::ShowXYSourceLevel(int cell, CSingleLevelRoute& level) {
  const std::int32_t sourceLevel = level.Source().lVLID;
  if (sourceLevel == 0 || sourceLevel == level.LevelId()) {
    m_cells.SetCellText(cell, 1, level.GetPresetNameText());
    return;
  }
  // Marks the cell as fed from another level, even when that level's name is too long to show; the
  // MD page marks mapped entries with the same attribute.
  m_cells.SetAttributeA(cell, true);
  const std::string name = m_view.RouteBuilder().GetLevelName(sourceLevel);
  m_cells.SetCellText(cell, 1, name.size() <= static_cast<std::size_t>(CLx4708Cells::kWidth) ? name : "");
}

void CLx4708RouteScreens::UpdateXYDisplay() {
  Log("Entering UpdateXYDisplay().");
  ShowXYScreen(XYLevelForm::kRoute);
  Log("Leaving UpdateXYDisplay().");
}

void CLx4708RouteScreens::ShowSelectingXYSources() {
  Log("ShowSelectingXYSources().");
  ShowXYScreen(XYLevelForm::kSelectingSource);
  Log("ShowSelectingXYSources().");
}

void CLx4708RouteScreens::ShowSelectingXYDestination() {
  Log("Entering ShowSelectingXYDestination().");
  ShowXYScreen(XYLevelForm::kSelectingDestination);
  Log("Leaving ShowSelectingXYDestination().");
}

CMultiDstRouteEntry* CLx4708RouteScreens::MDEntryOfCell(int cell) const {
  return m_view.RouteBuilder().MDRoute().FindEntryAtSlot(m_view.MDPageOffset() + cell);
}

void CLx4708RouteScreens::ShowMDEntry(int cell, CMultiDstRouteEntry& entry) {
  std::vector<std::string> errors;
  // Errors come before the destination check, so an entry without a destination can still show
  // one. The first message alone is shown, on the middle line, in place of the route.
  if (entry.GetErrorMessages(&errors) && !errors.empty()) {
    m_cells.PutCentred(cell, 1, errors.front());
    return;
  }
  if (entry.DestinationDevice() == 0) return;
  m_cells.PutCentred(cell, 0, TextOr(entry.GetStatusText(), kMissingText));
  m_cells.PutCentred(cell, 1, TextOr(entry.GetPresetNameText(), ""));
  m_cells.PutCentred(cell, 2, TextOr(entry.GetDestDeviceNameText(), kMissingText));
}

void CLx4708RouteScreens::UpdateMDDisplay() {
  Log("Entering UpdateMDDisplay().");
  m_cells.Clear();
  for (int cell = 0; cell < m_view.CellCount(); ++cell) {
    if (CMultiDstRouteEntry* entry = MDEntryOfCell(cell)) ShowMDEntry(cell, *entry);
  }
}

void CLx4708RouteScreens::ShowMDPageSelecting(const SelectedEntryWriter& writeSelected) {
  m_cells.Clear();
  CMultiDstRoute& md = m_view.RouteBuilder().MDRoute();
  for (int cell = 0; cell < m_view.CellCount(); ++cell) {
    CMultiDstRouteEntry* entry = MDEntryOfCell(cell);
    if (!entry) continue;
    // A selected entry whose slot cannot be selected is drawn as usual. For the others
    // writeSelected replaces the usual drawing, so their error messages do not show meanwhile.
    if (md.IsSlotSelectable(m_view.MDPageOffset() + cell) && entry->IsSelected()) {
      writeSelected(cell, *entry);
    } else {
      ShowMDEntry(cell, *entry);
    }
  }
}

void CLx4708RouteScreens::ShowSelectingMDSources() {
  Log("Entering ShowSelectingMDSources().");
  const Lx4708NameEntry names = m_view.NameEntry();
  ShowMDPageSelecting([&](int cell, CMultiDstRouteEntry& entry) {
    m_cells.PutCentred(cell, 0, TextOr(entry.GetStatusText(), kMissingText));
    m_cells.PutCentred(cell, 1, entry.CanTake() ? TextOr(entry.GetPresetNameText(), "")
                                                : ComposeNameField(names.sourceCategoryName, names.sourceNameText));
    m_cells.PutCentred(cell, 2, TextOr(entry.GetDestDeviceNameText(), kMissingText));
  });
  Log("Leaving ShowSelectingMDSources().");
}

void CLx4708RouteScreens::ShowSelectingMDDestination() {
  Log("Entering ShowSelectingMDDestination().");
  const Lx4708NameEntry names = m_view.NameEntry();
  ShowMDPageSelecting([&](int cell, CMultiDstRouteEntry& entry) {
    m_cells.PutCentred(cell, 0, ComposeNameField(names.destCategoryName, names.destNameText));
    m_cells.PutCentred(cell, 2, TextOr(entry.GetDestDeviceNameText(), kMissingText));
  });
  Log("Leaving ShowSelectingMDDestination().");
}

void CLx4708RouteScreens::ShowSelectSourceLevelHeading() {
  // Replaces the three lines of cell 0 and nothing else, so it has to come after the page: drawing
  // one later clears it.
  m_cells.SetCellText(0, 0, " SELECT ");
  m_cells.SetCellText(0, 1, " SOURCE ");
  m_cells.SetCellText(0, 2, " LEVEL  ");
}

void CLx4708RouteScreens::ShowSelectDestLevelHeading() {
  m_cells.SetCellText(0, 0, " SELECT ");
  m_cells.SetCellText(0, 1, "  DEST  ");
  m_cells.SetCellText(0, 2, " LEVEL  ");
}

// The XY destination is usable when it is free, or protected by this panel's user; the levels
// of a destination that is not usable are shown dim, whatever their presets.
void CLx4708RouteScreens::LightXYCellLamps(std::int32_t colour) {
  CButtonArray& buttons = m_view.Buttons();
  CSingleDstRoute& xy = m_view.RouteBuilder().XYRoute();
  const CMultiDstRouteEntry* entry = m_view.RouteBuilder().MDRoute().FindEntry(m_view.RememberedXYDestination());
  bool usable = true;
  if (!entry) {
    buttons.SetSelectionButtonLamp(0, kUsableDestination);
  } else if (const CSingleLevelRoute* current = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    const LxLockProtRel state = entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot());
    // A destination protected by user 7 is usable on a panel of user 7; a locked one is not usable
    // for any user. The state comes from the MD entry, the protecting user from the XY route.
    usable = state == lprLxRelease ||
             (state == lprLxProtect && current->DestLprUser() == m_view.RouteBuilder().UserID());
    buttons.SetSelectionButtonLamp(0, usable ? kUsableDestination : kUnusableDestination);
  }
  for (int cell = 1; cell < m_view.CellCount(); ++cell) {
    const std::int32_t slot = XYSlotOfCell(cell);
    const bool selected = xy.IsLevelSelectedAtSlot(slot);
    // The first match wins: an unavailable level or an unusable destination hides both the yellow
    // of a preset and the bright lamp of a selection.
    if (!xy.IsLevelAvailableAtSlot(slot) || !usable) {
      buttons.SetSelectionButtonLamp(cell, kDim | colour);
    } else if (xy.GetPresetDeviceAtSlot(slot) > 0) {
      buttons.SetSelectionButtonLamp(cell, (selected ? kBright : kDim) | kYellow);
    } else {
      buttons.SetLampRange(cell, cell, (selected ? kBright : kDim) | colour);
    }
  }
}

void CLx4708RouteScreens::LightMDCellLamps(std::int32_t colour) {
  CButtonArray& buttons = m_view.Buttons();
  CMultiDstRoute& md = m_view.RouteBuilder().MDRoute();
  const Lx4708PanelState state = m_view.InputState();
  for (int cell = 0; cell < m_view.CellCount(); ++cell) {
    CMultiDstRouteEntry* entry = MDEntryOfCell(cell);
    if (!entry) {
      // Relies on kMDSource to kMDDestName being consecutive in the enum. In other states the lamp
      // of an empty cell is not touched.
      if (state >= kMDSource && state <= kMDDestName) buttons.SetSelectionButtonLamp(cell, kDim | colour);
      continue;
    }
    const bool selected = entry->IsSelected();
    const std::int32_t brightness = selected ? kBright : kDim;
    if (!md.IsSlotSelectable(m_view.MDPageOffset() + cell)) {
      buttons.SetLampRange(cell, cell, kDim | colour);
    } else if (entry->CanTake()) {
      buttons.SetSelectionButtonLamp(cell, brightness | kYellow);
    } else {
      buttons.SetLampRange(cell, cell, brightness | colour);
    }
    // Later writes win: an error turns the lamp red over the colours chosen above but keeps the
    // brightness of the selection, and a protect or lock below overrides both.
    if (entry->HasError()) buttons.SetLampRange(cell, cell, brightness | kRed);
    const std::int32_t currentSlot = entry->FirstAvailableSlot();
    const LxLockProtRel destState = entry->GetDestLprStateAtSlot(currentSlot);
    if (destState == lprLxProtect || destState == lprLxLock) {
      // The owner of a protect is not shown over a source name being built.
      const bool shown = selected && (destState == lprLxLock || state != kMDSourceName);
      buttons.SetLampRange(cell, cell, (shown ? kBright : kDim) | kRed);
      // While a source name is being built, a selected protected entry gets a dim red lamp and
      // keeps its text; a locked one goes bright and shows its user, or user 0 without a current
      // level.
      if (shown) {
        const CSingleLevelRoute* current = entry->FindLevelAtSlot(currentSlot);
        m_cells.SetCellText(cell, 0, destState == lprLxLock ? "LOCKED" : "PROTECT");
        m_cells.ShowLockedByUser(cell, current ? current->DestLprUser() : 0);
      }
    }
    // Written for true and false alike, so a mark goes out once its cause is gone.
    m_cells.SetAttributeA(cell, m_view.HasMappedSourceLevels(*entry));
    m_cells.SetAttributeB(cell, m_view.HasSplitSources(*entry));
  }
}

// In MDIdle the category buttons key an MD page number: a digit is lit while the page it would
// make exists.
void CLx4708RouteScreens::LightCategoryPageButtons() {
  CButtonArray& buttons = m_view.Buttons();
  const std::int32_t pages = m_view.RouteBuilder().MDRoute().MultiDestLimit() / m_view.CellCount();
  const std::int32_t typed = m_view.TypedPageNumber();
  for (std::int32_t index = 0; index < CLx4708Cells::kButtons; ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->function != kCategoryTag) continue;
    const std::int32_t key = button->params[3];
    if (key < 1 || key > 10) continue;
    // Key 10 is the digit 0. With 12 pages and 1 typed, key 10 makes page 10 and key 2 makes page
    // 12, so both light, while key 3 would make 13 and does not. With nothing typed, a 0 makes no
    // page.
    const bool exists = key == 10 ? typed != 0 && pages >= typed * 10 : pages >= key + typed * 10;
    // Lamps are lit here but not put out, so digits that no longer fit have to be cleared
    // beforehand.
    if (exists) button->lamp = kLit;
  }
}

}  // namespace lx::panel
