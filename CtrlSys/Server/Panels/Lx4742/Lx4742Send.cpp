// The refresh by state and what goes to the panel: the lamps (36 bytes), four blocks of nine
// label cells, the main display as block 4, the illumination, and each stacked expansion's six
// label blocks and its lamps at the expansion's own address. Lamps and labels go only when they
// changed, or again once 5000 ms passed since they last went.
#include <algorithm>

#include "Lx4742.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

constexpr int kLabelBlocks = 4;
constexpr int kCellsPerBlock = 9;
// 234 is nine cells of 26 bytes, which is why the single cell of the last block declares 26.
constexpr std::uint16_t kBlockLength = 234;       // what the panel reads: not the 243 bytes that follow
constexpr std::uint16_t kLastBlockLength = 26;    // likewise for the one cell of block 5
constexpr std::size_t kLastBlockPadding = 8;
// Blocks 0 to 4 carry cells 0 to 44; the expansion's last cell goes alone as block 5.
constexpr int kExpansionLabelBlocks = 5;
constexpr int kLayoutCells = 34;  // cells 34 and 35 keep the layout code they have

}  // namespace

// A stacking master that refreshed too recently postpones the redraw instead of dropping it, so
// the latest state is still shown when the interval ends.
void CLx4742::Redraw() {
  if (StackingMaster() && !StackRefreshDue()) {
    const std::uint32_t since = GetTickCount() - m_lastStackRefresh;
    // With 51 ms between refreshes and 20 ms gone, the redraw waits 31 ms. The tick is read a
    // second time here and may have passed the limit: the cap turns 60 into 50, so the wait is 1
    // ms and the unsigned subtraction cannot wrap.
    HoldRedraw(std::chrono::milliseconds(kStackRefreshMs - std::min(since, kStackRefreshMs - 1)));
    return;
  }
  // This refresh shows everything a waiting one would have shown.
  DropHeldRedraw();
  RefreshByState();
}

// What a press changed is always shown: only refreshes that notifications and posts bring are
// held to one per 51 ms.
void CLx4742::RedrawAfterPress() {
  // With the flag down StackRefreshDue() says yes whatever the time, and it still restarts the
  // interval, so later notifications are held back from this press on.
  m_stackRefreshed = false;
  Redraw();
}

// Not a plain query: a yes also starts the next interval, so ask once per refresh and then do the
// refresh.
bool CLx4742::StackRefreshDue() {
  const std::uint32_t now = GetTickCount();
  // The unsigned difference stays right when the tick count wraps to 0 after about 49.7 days.
  if (m_stackRefreshed && now - m_lastStackRefresh < kStackRefreshMs) return false;
  m_stackRefreshed = true;
  m_lastStackRefresh = now;
  return true;
}

// Redraws whatever the current state needs. Faces or list come before the lamps, because the lamp
// bytes are built from the buttons those steps set. A state without a case returns at once and
// leaves the expansions alone too.
void CLx4742::RefreshByState() {
  if (!RouteBuilder() || !m_display) return;
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRouteEntry* entry = SingleSelectedEntry();
  // Without a single selected entry the slot is 0 and is not used: the list cases below pass 0 for
  // both devices instead.
  const std::int32_t entrySlot = entry ? entry->FirstAvailableSlot() : 0;
  switch (Base()) {
    case kXYSelection:
    case kXYSourceName:
    case kXYSelection2:
    case kXYDestName:
    case kAssignSourceLevel:
    case kAssignDestLevel:
      ShowConfiguredLabels();
      DrawFaces();
      SendLampStates();
      DrawXYPage();
      break;
    case kXYSourceList:
      // The list fills the labels itself, so the configured ones are not put back first as in the
      // selection states.
      ShowDeviceList(true, m_sourceName.Category(), m_xyListPage, XYPresetSource(), XYCurrentSource(),
                     builder->XYRoute().CountTakeableLevels() > 0);
      SendLampStates();
      DrawXYPage();
      break;
    case kXYDestList:
      ShowDeviceList(false, m_destName.Category(), m_xyListPage, builder->XYRoute().DestinationDevice(), 0, false);
      SendLampStates();
      DrawXYPage();
      break;
    case kMDPageEntry:
    case kMDSelection:
    case kMDSourceName:
    case kMDSelection2:
    case kMDDestName:
      ShowConfiguredLabels();
      DrawFaces();
      SendLampStates();
      DrawMDPage();
      break;
    case kMDSourceList:
      ShowDeviceList(true, m_sourceName.Category(), m_mdListPage, entry ? entry->GetPresetDeviceAtSlot(entrySlot) : 0,
                     entry ? entry->GetSourceDevice(entry->GetDestLevelAtSlot(entrySlot)) : 0,
                     builder->MDRoute().CountTakeableLevels() > 0);
      SendLampStates();
      DrawMDPage();
      break;
    case kMDDestList:
      ShowDeviceList(false, m_destName.Category(), m_mdListPage, entry ? entry->DestinationDevice() : 0, 0, false);
      SendLampStates();
      DrawMDPage();
      break;
    case kMenu: ShowMenuPage(); break;
    case kSalvoConfirmation:
      ShowConfiguredLabels();
      DrawSalvoConfirmation();
      // No display page is drawn here, and drawing one is what sends the labels in the other
      // selection states, so both go explicitly.
      SendLampsAndLabels();
      break;
    case kInfo:
      DrawMessagesPage();  // first: its page keys light by the lines it composed
      break;
    case kLocked: {
      DrawFaces();
      SendLampStates();
      // A locked panel keeps showing the page it was locked on. Only the four selection states
      // have one to redraw; after others the display is left as it is.
      const std::int32_t returnBase = m_previousState % kStackingOffset;
      if (returnBase == kXYSelection || returnBase == kXYSelection2) DrawXYPage();
      if (returnBase == kMDSelection || returnBase == kMDSelection2) DrawMDPage();
      break;
    }
    default: return;
  }
  // Comes last because the expansions' lamps and labels are read from the same button array the
  // cases above have just updated.
  if (StackingMaster()) RefreshExpansions();
}

void CLx4742::UpdateCellLayouts() {
  for (std::int32_t i = 0; i < kLayoutCells; ++i) {
    // A cell for which LabelLayoutOf() gives no layout keeps the code it had, rather than falling
    // back to a default.
    if (const std::optional<std::uint8_t> layout = LabelLayoutOf(*m_cells.Cell(i))) {
      m_layouts[static_cast<std::size_t>(i)] = *layout;
    }
  }
}

// Turns a missing session, an exception and a failed send alike into a failing HRESULT, so callers
// need only test FAILED(). The missing session is the one case that is not logged.
HRESULT CLx4742::SendTo(std::uint32_t ipAddress, std::uint16_t code, std::vector<std::uint8_t> payload) {
  ILxSession* session = Params().session;
  if (!session) return E_FAIL;
  HRESULT hr = E_FAIL;
  try {
    hr = SendToPanel(*session, code, ipAddress, ReplyPort(), std::move(payload));
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLx4742::SendTo() calling SendLxMsg() on LxSession"));
    return E_FAIL;
  }
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession: " + std::to_string(hr) + ".");
  return hr;
}

void CLx4742::SendLampStates() {
  if (!Params().session) return;
  const std::vector<std::uint8_t> lamps = LampBytes(Buttons(), kButtonCount);
  if (!m_lampShadow.Due(lamps)) return;
  // The panel did not get these bytes. Forgetting them makes the same lamps due at the next
  // refresh; otherwise they would count as shown.
  if (FAILED(SendTo(Params().ipAddress, kPanelOutput, LampStatesPayload(lamps)))) m_lampShadow.Forget();
}

// Block 0 carries cells 0 to 8 and block 3 cells 27 to 35. The first failure ends the run, and
// with the shadow forgotten the next refresh sends all four blocks again, not just the missing
// ones.
void CLx4742::SendLabelBlocks() {
  for (int block = 0; block < kLabelBlocks; ++block) {
    const std::size_t first = static_cast<std::size_t>(block * kCellsPerBlock);
    const std::vector<std::uint8_t> payload = LayoutLabelPayload(
        static_cast<std::uint8_t>(block), kBlockLength, m_cells.Cells(static_cast<std::int32_t>(first), kCellsPerBlock),
        std::span<const std::uint8_t>(m_layouts).subspan(first, kCellsPerBlock));
    if (FAILED(SendTo(Params().ipAddress, kPanelOutput, payload))) {
      m_labelShadow.Forget();
      return;
    }
  }
}

void CLx4742::SendChangedLabels(bool force) {
  if (!Params().session) return;
  // When forced, the shadow is not consulted at all, since the test stops at the first operand.
  if (!force && !m_labelShadow.Due(LabelShadowBytes(m_cells.Cells(0, kButtonCount), true))) return;
  // Each cell is sent together with its layout code, so the codes must match the current texts
  // before the payloads are built.
  UpdateCellLayouts();
  SendLabelBlocks();
}

void CLx4742::SendLampsAndLabels() {
  SendLampStates();
  SendChangedLabels();
}

// Needs m_display to exist; RefreshByState() returns before any drawing when it does not.
void CLx4742::SendDisplay() { SendTo(Params().ipAddress, kPanelOutput, m_display->ScreenPayload()); }

void CLx4742::DrawXYPage() {
  m_display->SetFirstEntry(m_levelDisplayFirst);
  const std::int32_t base = Base();
  const CPanelDisplay4742::LevelIds levels{m_threeLevelMap[0], m_threeLevelMap[1], m_threeLevelMap[2]};
  // The seventh argument is true when no three-level map is in use, or when
  // OnLevelDisplayPageDown() has opened the level list over the map. The display is sent only if
  // the page changed, while the labels are judged by their own shadow.
  if (m_display->ShowXYPage(base == kAssignSourceLevel, base == kAssignDestLevel, 0, 3, levels,
                            !m_threeLevelMapInUse || m_levelListShown, BreakawayMarker() ? 1 : 0)) {
    SendDisplay();
  }
  SendChangedLabels();
}

void CLx4742::DrawMDPage() {
  m_display->SetFirstEntry(m_mdDisplayFirst);
  if (m_display->ShowMDStatus(4)) SendDisplay();
  SendChangedLabels();
}

// The texts of the levels or entries the page showed, from the information page's first line;
// the lamps follow the page.
void CLx4742::DrawMessagesPage() {
  bool changed = false;
  m_display->SetFirstEntry(m_infoFirst);
  // The information page depends on the state it was opened from. From any other state nothing is
  // composed, and only faces and lamps are refreshed.
  switch (m_previousState % kStackingOffset) {
    case kXYSelection:
    case kXYSelection2: changed = m_display->ShowXYMessagesPage(m_levelDisplayFirst); break;
    case kMDSelection:
    case kMDSelection2: changed = m_display->ShowMDMessagesPage(m_mdDisplayFirst); break;
    case kSalvoConfirmation: changed = m_display->ShowUserMessagesPage(); break;
    default: break;
  }
  DrawFaces();
  SendLampStates();
  if (!changed) return;
  SendDisplay();
  SendChangedLabels(true);
}

LabelIllumination CLx4742::IlluminationLevels() const {
  LabelIllumination levels;
  // Only the low eight bits go out, so levels belong in 0 to 255: 300 would be sent as 44.
  levels.buttonHigh = static_cast<std::uint8_t>(m_levels.buttonHigh & 0xFF);
  levels.buttonLow = static_cast<std::uint8_t>(m_levels.buttonLow & 0xFF);
  for (std::size_t i = 0; i < levels.lcd.size(); ++i) levels.lcd[i] = static_cast<std::uint8_t>(m_levels.lcd[i] & 0xFF);
  return levels;
}

// Has no shadow, so every call sends, and the result is left to the caller.
HRESULT CLx4742::SendIllumination() {
  return SendTo(Params().ipAddress, kIllumination, LabelIlluminationPayload(IlluminationLevels()));
}

void CLx4742::ShowDownloadScreen() { SendLampsAndLabels(); }

// Sends nothing itself; it only drops every record of what was sent, for the panel and for each
// expansion.
void CLx4742::ClearScreens() {
  // The panel lost what it showed: everything goes again at the redraw that follows.
  Buttons().ClearAllLamps();
  m_stackRefreshed = false;  // this redraw is never one too many
  m_lampShadow.Forget();
  m_labelShadow.Forget();
  for (auto& [id, expansion] : ExpansionRecords()) expansion.sent.Forget();
}

void CLx4742::RefreshExpansions() {
  CButtonArray& buttons = Buttons();
  for (auto& [id, expansion] : ExpansionRecords()) {
    std::vector<std::uint8_t> lamps;
    std::vector<std::uint8_t> labels;
    for (std::int32_t i = expansion.firstButton; i < expansion.endButton; ++i) {
      const LxPanelButton* button = buttons.GetButton(i);
      // A missing button still adds a dark byte, so the position in the run remains the button's
      // number on the expansion.
      lamps.push_back(button ? LampByte(*button) : kLampDark);
      if (!button) continue;
      for (const std::string& label : button->labels) {
        // Left out of the comparison because SendExpansion() does not put such a line into its
        // cell either.
        if (label.size() > static_cast<std::size_t>(LabelCell::kLineWidth)) continue;
        std::string line = label;
        // The fixed width keeps the line borders: unpadded, "A" and "BC" would compare equal to
        // "AB" and "C".
        line.resize(LabelCell::kLineWidth, ' ');
        labels.insert(labels.end(), line.begin(), line.end());
      }
    }
    // The lamps' count is the expansion's, so lamps and labels compare as one run of bytes.
    std::vector<std::uint8_t> compared = lamps;
    compared.insert(compared.end(), labels.begin(), labels.end());
    if (expansion.sent.Due(compared)) SendExpansion(expansion, lamps);
  }
}

// Fills the cells and layouts from the buttons first, then sends all label blocks and finally the
// lamps. The cell set is a member that serves each expansion in turn, so filling and sending
// belong together in one call.
void CLx4742::SendExpansion(const ExpansionPanelRecord& expansion, const std::vector<std::uint8_t>& lamps) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t k = 0; k < kExpansionButtons; ++k) {
    const LxPanelButton* button = buttons.GetButton(expansion.firstButton + k);
    LabelCell* cell = m_expansionCells.Cell(k);
    if (!button || !cell || expansion.firstButton + k >= expansion.endButton) continue;
    for (int line = 0; line < LabelCell::kLines; ++line) {
      const std::string& label = button->labels[static_cast<std::size_t>(line)];
      if (label.size() <= static_cast<std::size_t>(LabelCell::kLineWidth)) cell->SetLine(line, label);
    }
    if (button->labels[2].size() <= static_cast<std::size_t>(LabelCell::kLineWidth)) {
      cell->marker1 = 0;
      cell->marker2 = 0;
      // The markers are zeroed first so that the layout is worked out from the cell as it will be
      // sent.
      if (const std::optional<std::uint8_t> layout = LabelLayoutOf(*cell)) {
        m_expansionLayouts[static_cast<std::size_t>(k)] = *layout;
      }
    }
  }
  for (int block = 0; block < kExpansionLabelBlocks; ++block) {
    const std::size_t first = static_cast<std::size_t>(block * kCellsPerBlock);
    SendTo(expansion.ipAddress, kPanelOutput,
           LayoutLabelPayload(static_cast<std::uint8_t>(block), kBlockLength,
                              m_expansionCells.Cells(static_cast<std::int32_t>(first), kCellsPerBlock),
                              std::span<const std::uint8_t>(m_expansionLayouts).subspan(first, kCellsPerBlock)));
  }
  const std::size_t last = kExpansionButtons - 1;
  SendTo(expansion.ipAddress, kPanelOutput,
         LayoutLabelPayload(kExpansionLabelBlocks, kLastBlockLength, m_expansionCells.Cells(kExpansionButtons - 1, 1),
                            std::span<const std::uint8_t>(m_expansionLayouts).subspan(last, 1), kLastBlockPadding));
  SendTo(expansion.ipAddress, kPanelOutput, LampStatesPayload(lamps));
}

}  // namespace lx::panel
