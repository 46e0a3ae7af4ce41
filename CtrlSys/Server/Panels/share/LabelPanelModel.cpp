/*
 * Gives the label panel models their common base: it reads the configuration lines into pages of
 * buttons, moves between those pages, and sends the lamps, labels and illumination levels to the
 * panel. Configuration lines fill m_pages; GoToPage then assigns one page to the working buttons,
 * whose lamps SendLamps reads, while the label text goes out from m_cells. PAGE_NAME has to
 * precede the buttons of its page, because a button goes to the page named last. Lamps and each
 * block of labels keep their own resend memory, which ClearScreens drops.
 */
#include "LabelPanelModel.h"

#include <sstream>

#include "PanelCodes.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kPagingDividerTag = ConfigTag("BVSP");
constexpr std::int32_t kColourCodeWrap = 40;  // colour codes from 40 up name the code 40 below

bool ReadFlag(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

// Ties a keyword to the option it sets through a member pointer, so a further plain yes/no option
// needs only a row in the table below.
struct OptionFlag {
  const char* keyword;
  bool LabelPanelOptions::*flag;
};
constexpr OptionFlag kOptionFlags[] = {
    {"JUMP_BACK_AFTER_SRCSEL", &LabelPanelOptions::jumpBackAfterSource},
    {"JUMP_BACK_AFTER_DSTSEL", &LabelPanelOptions::jumpBackAfterDestination},
    {"JUMP_BACK_AFTER_TAKE", &LabelPanelOptions::jumpBackAfterTake},
    {"SRC_DST_IMMEDIATE_TAKE", &LabelPanelOptions::sourceDestImmediateTake},
    {"RELEASE_HOLD_AFTER_TAKE", &LabelPanelOptions::releaseHoldAfterTake},
    {"JUMP_TO_MD_SELECTION", &LabelPanelOptions::jumpToMDSelection},
    {"ENABLE_DL", &LabelPanelOptions::enableDestLock},
    {"ENABLE_DP", &LabelPanelOptions::enableDestProtect},
    {"USE_CATEGORY_COLOR", &LabelPanelOptions::useCategoryColour},
};

// The base class is constructed from the traits, so the suspend time has to be put into a copy
// before the base constructor runs.
PanelModelTraits WithBoundedDownload(PanelModelTraits traits) {
  traits.downloadSuspendMs = CLxLabelPanelModel::kDownloadSuspendMs;
  return traits;
}

}  // namespace

CLxLabelPanelModel::CLxLabelPanelModel(const PanelModelTraits& traits, LabelMessageForm labelForm)
    : CLxPanelModel(WithBoundedDownload(traits)), m_labelForm(labelForm), m_cells(traits.buttonCount) {}

bool CLxLabelPanelModel::Initialize(const LxPanelStartParams& params) {
  const bool started = CLxPanelModel::Initialize(params);
  std::lock_guard guard(PanelLock());
  // JumpHome goes to this page, and GoToPage does nothing for a page that does not exist, so a
  // panel without it would have no face to return to.
  if (started && !HasPage(kHomePage)) {
    Log(llmLxErrors, "The configuration file declares no page 1 (PAGE_NAME 1): the panel is refused.");
    SetHealthState(chsLxUninitialized);
    return false;
  }
  return started;
}

// The base class handles the update first and its result is passed on unchanged. The redraw is
// left out during a download or while the panel is not healthy, and the panel lock is taken only
// for the redraw.
HRESULT CLxLabelPanelModel::PostPanelMessage(PanelUpdate update) {
  const HRESULT result = CLxPanelModel::PostPanelMessage(update);
  if (update == PanelUpdate::kNotification && result == S_OK && !IsDownloading() && HealthState() == chsLxOK) {
    std::lock_guard guard(PanelLock());
    Redraw();
  }
  return result;
}

void CLxLabelPanelModel::ParseConfigLine(const std::string& line) {
  std::istringstream fields(line);
  bool handled = false;
  try {
    handled = ParseLabelPanelLine(ReadTabField(fields), fields);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("parsing configuration line (" + line + ")"));
    // A line that threw counts as handled: it is logged, the base class does not try it again, and
    // the exception does not end the reading of the file.
    handled = true;
  }
  // The base class gets the whole line, because the keyword has already been taken from the
  // stream.
  if (!handled) CLxPanelModel::ParseConfigLine(line);
}

// Returns true once the keyword is recognised, even if its values could not be read; false hands
// the line to the base class.
bool CLxLabelPanelModel::ParseLabelPanelLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "PAGE_NAME") {
    ParsePageName(fields);
  } else if (keyword == "PANEL_BUTTON_FUNCTION") {
    ParseButton(fields);
  } else if (keyword == "PANEL_CONFIG") {
    MutableSettings().displayMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
  } else if (keyword == "EN_FORCE_RELEASE") {
    MutableSettings().releaseMode = ConfigTag(ReadFlag(fields) ? "FREL" : "NREL");
  } else if (keyword == "DEF_SRCMST") {
    // Only a true value acts, so a later line with a false one does not undo it. The first take
    // flag is set at once as well, since ResetLabelTakeFlags would otherwise apply the default
    // only after the next reset.
    if (ReadFlag(fields)) {
      m_options.sourceMasterDefault = true;
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "DEFAULT_DST") {
    fields >> m_options.defaultDestination >> m_options.lastDestination;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    if (fields >> m_options.defaultAliasSet) {
      ApplyAliasSet(m_options.defaultAliasSet);
      m_options.defaultAliasName = ReadTabField(fields);
    }
  } else if (keyword == "PAGE_VFD_ONLY") {
    m_options.pageDisplay = ReadFlag(fields);
    // The page display brings the paging divider with it; a false value leaves the divider as
    // other lines set it.
    if (m_options.pageDisplay) m_options.pagingDivider = true;
  } else if (ParseRouteBuilderLine(keyword, fields)) {
  } else {
    for (const OptionFlag& option : kOptionFlags) {
      if (keyword == option.keyword) {
        m_options.*option.flag = ReadFlag(fields);
        return true;
      }
    }
    return false;
  }
  return true;
}

void CLxLabelPanelModel::ParsePageName(std::istream& fields) {
  std::int32_t page = 0;
  // An unreadable page number leaves m_fillPage alone, so the buttons that follow still go to the
  // page before.
  if (!(fields >> page)) return;
  // A page declared twice keeps its buttons and takes the later name.
  m_pages.try_emplace(page, Traits().buttonCount, &m_deviceIds, &m_categoryIds);
  m_pageNames[page] = ReadTabField(fields);
  m_fillPage = page;
}

void CLxLabelPanelModel::ParseButton(std::istream& fields) {
  LxPanelButton button;
  button.function = CConfigAtom::GetButtonFunction(ReadTabField(fields));
  // Set before the checks below, so the option holds even when this button itself is dropped.
  if (button.function == kPagingDividerTag) m_options.pagingDivider = true;
  const auto page = m_pages.find(m_fillPage);
  if (page == m_pages.end()) {
    Log(llmLxErrors, "A button function before any PAGE_NAME line is dropped.");
    return;
  }
  if (!(fields >> button.index) || button.index < 0 || button.index >= Traits().buttonCount) {
    Log(llmLxErrors, "A button function for button index " + std::to_string(button.index) +
                         " is dropped: the panel has " + std::to_string(Traits().buttonCount) + " buttons.");
    return;
  }
  for (int p = 0; p < 4; ++p) fields >> button.params[static_cast<std::size_t>(p)];
  // Code 43 becomes 3, which ButtonColour shows as amber. The subtraction is done once only, so 83
  // becomes 43 and has no colour.
  if (button.params[3] >= kColourCodeWrap) button.params[3] -= kColourCodeWrap;
  for (std::string& label : button.labels) label = ReadTabField(fields);
  button.flag = ReadFlag(fields) ? 1 : 0;
  page->second.AddButton(button);
}

const CButtonArray* CLxLabelPanelModel::PageButtons(std::int32_t page) const {
  const auto found = m_pages.find(page);
  return found == m_pages.end() ? nullptr : &found->second;
}

// An unknown page returns false and leaves the current page, its name and the buttons untouched.
// The history is the callers' concern.
bool CLxLabelPanelModel::GoToPage(std::int32_t page) {
  const auto found = m_pages.find(page);
  if (found == m_pages.end()) return false;
  m_currentPage = page;
  m_currentPageName = m_pageNames[page];
  Buttons() = found->second;
  return true;
}

void CLxLabelPanelModel::NavigateToPage(std::int32_t page) {
  const std::int32_t from = m_currentPage;
  // Only a move that succeeded is recorded. Going from 1 to 3 to 5 leaves 1 and 3 in the history,
  // so BackPage returns to 3, then to 1, and then reports false.
  if (GoToPage(page)) m_history.push_back(from);
}

bool CLxLabelPanelModel::BackPage() {
  if (m_history.empty()) return false;
  const std::int32_t page = m_history.back();
  m_history.pop_back();
  GoToPage(page);
  return true;
}

void CLxLabelPanelModel::JumpHome() {
  // Emptied so that BackPage cannot lead away from the home page to pages visited before it.
  m_history.clear();
  GoToPage(kHomePage);
}


void CLxLabelPanelModel::ResetLabelTakeFlags() {
  m_takeFlags.fill(0);
  // The configured source master default must survive the reset, so its flag is set again after
  // the fill.
  if (m_options.sourceMasterDefault) m_takeFlags[0] = 1;
}

void CLxLabelPanelModel::LoadLocalConfig() {
  // A missing file, or one without a given setting, leaves the current levels in force; they are
  // sent to the panel in either case.
  if (const std::optional<LabelPanelLocalSettings> local = ReadLabelPanelLocalFile(LocalFilePath())) {
    if (local->illumination) m_illumination = *local->illumination;
    if (local->lcdLevels) m_lcdLevels = *local->lcdLevels;
    AddLocalSalvos(local->salvos);
  }
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// Takes only the levels from the file. The salvos are left out because LoadLocalConfig has its own
// step for adding them, and a reload would add them a second time.
void CLxLabelPanelModel::ReloadIllumination() {
  if (const std::optional<LabelPanelLocalSettings> local = ReadLabelPanelLocalFile(LocalFilePath())) {
    if (local->illumination) m_illumination = *local->illumination;
    if (local->lcdLevels) m_lcdLevels = *local->lcdLevels;
  }
  SendIllumination();
}

bool CLxLabelPanelModel::SaveLocalConfig() {
  std::lock_guard guard(PanelLock());
  // The text is built whole, so the salvo rows are written together with the levels even when only
  // a level changed.
  return WriteLocalFile(FormatLabelPanelLocalFile(Traits().deviceType, m_illumination, m_lcdLevels, LocalSalvoRows()));
}

HRESULT CLxLabelPanelModel::SendIllumination() {
  return SendLogged(kIllumination, LabelIlluminationPayload(IlluminationLevels(m_illumination, m_lcdLevels)));
}

void CLxLabelPanelModel::ClearScreens() {
  CLxPanelModel::ClearScreens();
  // After a clear the panel no longer shows what was last sent, so the remembered images must go
  // or unchanged lamps and labels could be held back.
  m_lampPart.Forget();
  for (CLabelPanelPart& part : m_labelParts) part.Forget();
}

void CLxLabelPanelModel::SendLamps() {
  const std::vector<std::uint8_t> lamps = LampBytes(Buttons(), Traits().buttonCount);
  // The payload is passed as a builder so that it need not be made when nothing is due. S_FALSE is
  // not a failure, so a quiet refresh logs nothing.
  const HRESULT hr = m_lampPart.SendIfDue(Params().session, Params().ipAddress, ReplyPort(), lamps,
                                          [&lamps] { return LampStatesPayload(lamps); });
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for the lamps.");
}

void CLxLabelPanelModel::SendLabels() {
  // This form sends all cells as one message, so only the first part's memory is used, and both
  // markers are compared along with the text.
  if (m_labelForm == LabelMessageForm::kWholeTwoMarkers) {
    const std::span<const LabelCell> cells = m_cells.Cells(0, m_cells.Count());
    const HRESULT hr = m_labelParts[0].SendIfDue(Params().session, Params().ipAddress, ReplyPort(),
                                                 LabelShadowBytes(cells, true),
                                                 [&cells] { return TwoMarkerLabelPayload(cells); });
    if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for the labels.");
    return;
  }
  for (std::size_t part = 0; part < m_labelParts.size(); ++part) {
    const std::span<const LabelCell> cells =
        m_cells.Cells(static_cast<std::int32_t>(part) * kLabelsPerPart, kLabelsPerPart);
    // A panel with fewer cells than the parts could hold has nothing for the later ones.
    if (cells.empty()) continue;
    // Each block has its own memory, so a changed label resends only its block. The characters
    // alone are compared here: a changed marker by itself does not make the block due.
    const HRESULT hr =
        m_labelParts[part].SendIfDue(Params().session, Params().ipAddress, ReplyPort(), LabelShadowBytes(cells, false),
                                     [&] { return OneMarkerLabelPayload(static_cast<std::uint8_t>(part), cells); });
    if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for labels part " + std::to_string(part) + ".");
  }
}

void CLxLabelPanelModel::SendLampsAndLabels() {
  SendLamps();
  SendLabels();
}

std::string CLxLabelPanelModel::DeviceName(std::int32_t device) const {
  const CRouteBuilder* builder = RouteBuilder();
  // Without a route builder the name is empty.
  return builder ? builder->GetDeviceName(device, 0) : std::string();
}

DeviceNameOf CLxLabelPanelModel::DeviceNames() const {
  // The returned function refers to this model and must not outlive it.
  return [this](std::int32_t device) { return DeviceName(device); };
}

}  // namespace lx::panel
