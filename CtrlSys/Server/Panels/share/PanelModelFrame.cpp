/*
 * Runs a button panel from start-up to shut-down around a state table: configuration lines fill
 * the settings and the button array, and a press is looked up by current state and button function
 * and handed to a model's handler. Presses, posted updates and the refresh timer come in on
 * separate paths and meet at the panel lock, which guards the state, the buttons, the expansion
 * records and the two due times. The download flag and its start tick are atomics, so a press can
 * be turned away before it waits for that lock. Initialize comes first, since it makes the route
 * builder that presses and posts work on. Expansion panels share the button array through index
 * ranges kept in their records, so their presses run through the same table.
 */
#include "PanelModelFrame.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PanelCodes.h"
#include "Platform/Sys/AtomicFile.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

// The two button functions that PrepareForPress treats apart from the rest.
constexpr std::int32_t kInfoTag = ConfigTag("BINF");
constexpr std::int32_t kTakeTag = ConfigTag("BTKE");
constexpr const char* kLocalSalvoFolder = "localsalvos/";

// ParseCommonLine walks this table, so a further on/off keyword needs only a row here and a bool
// in PanelSettings.
struct FlagKeyword {
  const char* keyword;
  bool PanelSettings::*flag;
};
constexpr FlagKeyword kFlagKeywords[] = {
    {"SAVE_PRESET_DEFAULT", &PanelSettings::savePresetDefault},
    {"HOLD_PRESET_DEFAULT", &PanelSettings::holdPresetDefault},
    {"USER_PROGRAM", &PanelSettings::userProgram},
};

struct TakeModeKeyword {
  const char* keyword;
  std::int32_t PanelSettings::*index;
};
constexpr TakeModeKeyword kTakeModeKeywords[] = {
    {"MULTI_DEST_TAKE_MODE", &PanelSettings::mdTakeModeIndex},
    {"XY_TAKE_MODE", &PanelSettings::xyTakeModeIndex},
};

// An empty folder stays empty, so the panel folder built from it is relative: "" gives
// "panel_id7/", while "logs" gives "logs/panel_id7/".
std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string PanelText(std::int32_t panelId) { return "Panel ID " + std::to_string(panelId) + "."; }

}  // namespace

// At least one state is kept, so a count of 0 or below still leaves state 0 to bind and dispatch.
CPanelStateTable::CPanelStateTable(std::int32_t states) : m_states(std::max(states, 1)) {}

// A state outside the table is passed over without a word; binding the same state and function
// again replaces the earlier handler.
void CPanelStateTable::Bind(std::int32_t state, std::int32_t functionTag, Handler handler) {
  if (state < 0 || state >= StateCount()) return;
  if (m_rows.empty()) m_rows.resize(static_cast<std::size_t>(m_states));
  m_rows[static_cast<std::size_t>(state)][static_cast<std::size_t>(CConfigAtom::ButtonFunctionCode(functionTag))] =
      std::move(handler);
}

// Each state gets its own copy of the handler, so anything the handler captured by value is not
// shared between states.
void CPanelStateTable::BindInStates(std::initializer_list<std::int32_t> states, std::int32_t functionTag,
                                    const Handler& handler) {
  for (std::int32_t state : states) Bind(state, functionTag, handler);
}

// A table with no rows answers like an unbound entry, which lets a model built without its table
// take a dispatch.
int CPanelStateTable::Dispatch(std::int32_t state, LxPanelButton* button) const {
  if (state < 0 || state >= StateCount() || m_rows.empty()) return kHandled;
  // Without a button, column 0 is used and the handler is given the null pointer, so a handler
  // bound there has to test for it, as CheckLitButton does.
  const std::int32_t code = button ? CConfigAtom::ButtonFunctionCode(button->function) : 0;
  const Handler& handler = m_rows[static_cast<std::size_t>(state)][static_cast<std::size_t>(code)];
  return handler ? handler(button) : kHandled;
}

int CheckLitButton(const LxPanelButton* button) {
  if (!button) return kNoButton;
  // Only the low byte of the lamp decides: 0x0100 counts as dark, 0x0103 as lit.
  return (button->lamp & 0xFF) == 0 ? kDarkButton : kHandled;
}

// The timer's callback takes the panel lock itself, which is what RunDueRefreshes relies on. The
// timer is the last member declared, so it is made after, and destroyed before, the due times and
// buttons its callback uses.
CLxPanelModel::CLxPanelModel(const PanelModelTraits& traits)
    : m_traits(traits),
      m_buttons(traits.buttonCount, &m_deviceIds, &m_categoryIds),
      m_stateTable(traits.stateCount),
      m_pressRefreshDelay(traits.pressRefreshDelayMs),
      m_refreshTimer([this] {
        std::lock_guard guard(PanelLock());
        RunDueRefreshes();
      }) {
  // Set before any configuration is read, so a USER_PROGRAM line can still override it.
  m_settings.userProgram = traits.userProgramByDefault;
  SetLocalLogMode(llmLxErrors);  // until Initialize gives the panel's own
}

void CLxPanelModel::RefreshAfterPress() {
  if (m_pressRefreshDelay.count() <= 0) {
    RedrawAfterPress();
  } else {
    // A later call simply moves the due time, unlike HoldRedraw. PressButton runs a pending
    // refresh before the next handler, so no press loses its own.
    m_pressRefreshDue = std::chrono::steady_clock::now() + m_pressRefreshDelay;
    m_refreshTimer.Arm(m_pressRefreshDelay);
  }
}

void CLxPanelModel::HoldRedraw(std::chrono::milliseconds delay) {
  const auto due = std::chrono::steady_clock::now() + delay;
  // With a redraw due in 50 ms, a request for 200 ms leaves the 50 ms standing, while one for 20
  // ms replaces it.
  if (!m_heldRedrawDue || due < *m_heldRedrawDue) m_heldRedrawDue = due;
  m_refreshTimer.Arm(delay);
}

void CLxPanelModel::RunPendingPressRefresh() {
  if (!m_pressRefreshDue) return;
  // Cleared before the redraw, so a redraw that throws or comes back here does not run the same
  // refresh twice.
  m_pressRefreshDue.reset();
  RedrawAfterPress();
}

void CLxPanelModel::RunDueRefreshes() {
  const auto now = std::chrono::steady_clock::now();
  if (m_pressRefreshDue && *m_pressRefreshDue <= now) RunPendingPressRefresh();
  if (m_heldRedrawDue && *m_heldRedrawDue <= now) {
    // A held redraw that comes due during a download is dropped, not put off; the download screen
    // stays as it is.
    m_heldRedrawDue.reset();
    if (!IsDownloading()) Redraw();
  }
  // The list copies both due times after the runs above, so it holds only what is still owed,
  // including a redraw held back during those runs.
  for (const auto& due : {m_pressRefreshDue, m_heldRedrawDue}) {
    // Rounded up, as a timer that fired early would find nothing due yet: 2.4 ms left arms 3 ms,
    // not 2.
    if (due) m_refreshTimer.Arm(std::chrono::ceil<std::chrono::milliseconds>(*due - now));
  }
}

// Covers a model whose destructor did not make this call; after one that did, m_finalised turns it
// into a no-op. By now the model's overrides are gone, so a refresh still running here could no
// longer reach them.
CLxPanelModel::~CLxPanelModel() { FinalDestruct(); }

// Holds the panel lock throughout, so no press, post or timed refresh sees a half-configured
// panel. Returns false when a step fails or throws; nothing done up to then is undone here.
bool CLxPanelModel::Initialize(const LxPanelStartParams& params) {
  std::lock_guard guard(PanelLock());
  CLx470xPanel::Initialize(params);
  m_panelFolder = WithSlash(params.logFolder) + "panel_id" + std::to_string(params.panelId) + "/";
  OpenPanelLog(m_panelFolder, params.panelName);
  Log(llmLxSystemEvents, "Beginning initialization of " + PanelText(params.panelId));
  bool ok = false;
  try {
    // Only -2 from the route builder stops the start-up; other answers let it go on.
    ok = CreateRouteBuilder(0, params.distributorFactory) && RouteBuilder()->Initialize() != -2;
    if (ok) {
      RouteBuilder()->SetPanelFolder(m_panelFolder);
      CreateDisplay();
      ok = SUCCEEDED(SetConfigPath(params.configPath, m_traits.deviceType));
    }
    if (ok) {
      Log(llmLxDebug, "Calling LoadLocalConfig().");
      // Read after the configuration file, so the last XY destination and the illumination stored
      // locally win over the configured ones.
      LoadLocalConfig();
      Log(llmLxDebug, "Calling SendVersionRequest().");
      SendVersionRequest();
      Log(llmLxDebug, "Calling SetReleaseMode().");
      // The settings used from here on must be final, which is why these calls follow both files.
      // The default state comes last, when handlers and displays can rely on everything before it.
      RouteBuilder()->SetReleaseMode(TagText(m_settings.releaseMode));
      m_salvoButtons.SetTimes(params.salvoButtonDebounceMs, params.salvoButtonTimeoutPosts);
      RouteBuilder()->SetXYTakeMode(static_cast<LxTakeMode>(m_settings.xyTakeModeIndex));
      RouteBuilder()->SetMDTakeMode(static_cast<LxTakeMode>(m_settings.mdTakeModeIndex));
      AfterConfiguration();
      SetHealthState(chsLxOK);
      ResetToDefaultState();
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLxPanelModel::Initialize()"));
    ok = false;
  }
  Log(ok ? llmLxSystemEvents : llmLxErrors, ok ? "Finished initialization of " + PanelText(params.panelId)
                                               : "Encountered an error during initialization of " +
                                                     PanelText(params.panelId));
  return ok;
}

// An exception is caught per line, so one bad line costs only itself and the lines after it are
// still read.
void CLxPanelModel::ParseConfigLine(const std::string& line) {
  Log(llmLxVerboseDebug, "Entering ParseConfigLine().");
  Log(llmLxDebug, "ParseConfigLine() called for config atom " + line);
  std::istringstream fields(line);
  try {
    const std::string keyword = ReadTabField(fields);
    if (keyword == m_traits.deviceType) {
      fields >> m_settings.modelValue;
    } else {
      ParseCommonLine(keyword, fields);
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("parsing configuration line (" + line + ")"));
  }
  ApplyIllumination();
  Log(llmLxVerboseDebug, "Leaving ParseConfigLine().");
}

// Fields are read strictly in the order of the line. Common keywords are tried first, so a model
// cannot give one of them another meaning in ParseModelLine.
void CLxPanelModel::ParseCommonLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "PANEL_CONFIG") {
    m_settings.panelMode = CConfigAtom::GetPanelMode(ReadTabField(fields));
    fields >> m_settings.xyDestination;
    m_settings.displayMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
    m_settings.jobRequired = CConfigAtom::GetJobRequired(ReadTabField(fields));
    m_settings.releaseMode = CConfigAtom::GetReleaseMode(ReadTabField(fields));
    return;
  }
  if (keyword == "PANEL_BUTTON_FUNCTION") {
    LxPanelButton button;
    button.function = CConfigAtom::GetButtonFunction(ReadTabField(fields));
    // The panel has only its own buttons; any other index is a configuration fault.
    if (!(fields >> button.index) || button.index < 0 || button.index >= m_traits.buttonCount) {
      Log(llmLxErrors, "A button function for button index " + std::to_string(button.index) +
                           " is skipped: the panel has " + std::to_string(m_traits.buttonCount) + " buttons.");
      return;
    }
    // A line that ends early leaves the remaining parameters as a new LxPanelButton has them.
    fields >> button.params[0] >> button.params[1] >> button.params[2] >> button.params[3] >> button.params[4] >>
        button.params[5];
    m_buttons.AddButton(button);
    return;
  }
  if (keyword == "PANEL_BUTTON_ILLUMINATION") {
    fields >> m_settings.illumination.upper >> m_settings.illumination.lower >> m_settings.illumination.third;
    return;
  }
  if (keyword == "FILTER_SOURCES") {
    m_filterSources = CConfigAtom::GetBool(ReadTabField(fields)) ? 1 : 0;
    return;
  }
  for (const FlagKeyword& entry : kFlagKeywords) {
    if (keyword == entry.keyword) {
      m_settings.*entry.flag = CConfigAtom::GetBool(ReadTabField(fields));
      return;
    }
  }
  for (const TakeModeKeyword& entry : kTakeModeKeywords) {
    if (keyword == entry.keyword) {
      // The setting keeps an index, not the tag; it is later cast straight to LxTakeMode, so the
      // indexes of TakeModeIndex and the values of that enum have to agree.
      m_settings.*entry.index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(ReadTabField(fields)));
      return;
    }
  }
  ParseModelLine(keyword, fields);
}

void CLxPanelModel::ApplyIllumination() {
  // Checked before the casts, because a byte would wrap a level that is too high: 256 would become
  // 0.
  m_settings.illumination.Check();
  m_buttonLevel = static_cast<std::uint8_t>(m_settings.illumination.upper);
  m_displayLevel = static_cast<std::uint8_t>(m_settings.illumination.lower);
}

// When Press returns no salvo, nothing is executed, as when a press only arms the button. The
// route builder must exist.
void CLxPanelModel::PressSalvoButton(std::int32_t salvo) {
  if (const std::optional<std::int32_t> due = m_salvoButtons.Press(salvo)) RouteBuilder()->ExecuteSalvo(*due);
}

// Step changes the settings themselves, so a false answer means nothing was changed, saved or
// sent. Otherwise the levels are applied first, as the sends use the byte copies that
// ApplyIllumination makes.
bool CLxPanelModel::StepIllumination(IlluminationLevel level, bool up, IlluminationSaving saving) {
  if (!m_settings.illumination.Step(level, up)) return false;
  ApplyIllumination();
  if (saving == IlluminationSaving::kEachStep) SaveLocalConfig();
  SendIllumination();
  SendExpansionIllumination();
  return true;
}

std::optional<IlluminationLevel> CLxPanelModel::DimOrBrightSelection(std::int32_t selection) {
  if (selection == 0) return IlluminationLevel::kDim;
  if (selection == 1) return IlluminationLevel::kBright;
  return std::nullopt;
}

// Without a local file, or for a value the file lacks, the configured setting stays. The
// illumination is sent in either case.
void CLxPanelModel::LoadLocalConfig() {
  const std::optional<PanelLocalSettings> local = ReadPanelLocalFile(LocalFilePath());
  if (local) {
    if (local->lastXYDestination) m_settings.lastXYDestination = *local->lastXYDestination;
    if (local->illumination) m_settings.illumination = *local->illumination;
    AddLocalSalvos(local->salvos);
  }
  ApplyIllumination();
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

void CLxPanelModel::AddLocalSalvos(const std::vector<LocalSalvoRow>& rows) {
  std::size_t skipped = 0;
  for (const LocalSalvoRow& row : rows) {
    if (row.number < 0 || row.number > kMaxLocalSalvoIndex) {
      ++skipped;
      continue;
    }
    AddLocalSalvo(row);
  }
  if (skipped > 0) {
    Log(llmLxErrors, std::to_string(skipped) + " salvo line(s) of " + LocalFilePath() + " skipped: an index outside 0.." +
                         std::to_string(kMaxLocalSalvoIndex) + ".");
  }
}

// A row with a file name is added twice under the same number, first without a path and then with
// one. For "a.txt" the path is the panel folder followed by "localsalvos/a.txt"; LocalSalvoRows
// cuts it back to "a.txt" for saving.
void CLxPanelModel::AddLocalSalvo(const LocalSalvoRow& row) {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return;
  builder->AddLocalSalvo({row.number, 0, row.label, false, {}});
  if (!row.fileName.empty()) {
    builder->AddLocalSalvo({row.number, 0, row.label, false, m_panelFolder + kLocalSalvoFolder + row.fileName});
  }
}

// Takes the panel lock itself. A press handler that saves, for instance through StepIllumination,
// holds it already, so this relies on a lock that the same thread may take again.
bool CLxPanelModel::SaveLocalConfig() {
  std::lock_guard guard(PanelLock());
  const PanelConfigWords words{CConfigAtom::PanelModeText(m_settings.panelMode),   m_settings.xyDestination,
                               CConfigAtom::DisplayModeText(m_settings.displayMode),
                               CConfigAtom::JobRequiredText(m_settings.jobRequired),
                               CConfigAtom::ReleaseModeText(m_settings.releaseMode), m_settings.lastXYDestination};
  return WriteLocalFile(FormatPanelLocalFile(m_traits.deviceType, words, m_settings.illumination, LocalSalvoRows()));
}

std::vector<LocalSalvoRow> CLxPanelModel::LocalSalvoRows() const {
  std::vector<LocalSalvoRow> salvos;
  if (const CRouteBuilder* builder = RouteBuilder()) {
    for (const auto& [row, salvo] : builder->Salvos()) {
      // Local salvos are added with ID 0, so an ID of 1 or more marks one from the system, which
      // does not belong in the local file. Rows without a name are left out too.
      if (salvo.salvoId >= 1 || salvo.name.empty()) continue;
      salvos.push_back({row, salvo.name, std::filesystem::path(salvo.filePath).filename().string()});
    }
  }
  return salvos;
}

bool CLxPanelModel::WriteLocalFile(const std::string& text) {
  // A folder that could not be made shows up as a failed write below, so its result is not looked
  // at here.
  CPathCreator().CreatePath(m_panelFolder);
  if (ReplaceFileContent(LocalFilePath(), text) == AtomicWriteResult::kWritten) return true;
  Log(llmLxErrors, "The local settings file " + LocalFilePath() + " could not be written.");
  return false;
}

// The answer tells whether the keyword was known, not whether the line was usable: a known keyword
// with missing numbers adds nothing and still gives true.
bool CLxPanelModel::ParseRouteBuilderLine(const std::string& keyword, std::istream& fields) {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return false;
  if (keyword == "MULTI_DEST_INDEX_ENTRY") {
    std::int32_t slot = 0;
    std::int32_t device = 0;
    if (!(fields >> slot >> device)) return true;  // a line without both numbers adds nothing
    // The slot's selectable flag comes before its user-definable one.
    const bool selectable = CConfigAtom::GetBool(ReadTabField(fields));
    const bool userDefinable = CConfigAtom::GetBool(ReadTabField(fields));
    // Slots count from 1 in the file and from 0 in the list, so slot 1 becomes 0; the salvo rows
    // below are shifted the same way. The two flags are passed in the reverse of the order they
    // were read in.
    builder->AddSystemMDDestination(device, slot - 1, userDefinable, selectable);
  } else if (keyword == "SALVO_INDEX_ENTRY") {
    std::int32_t row = 0;
    std::int32_t salvoId = 0;
    if (fields >> row >> salvoId) builder->AddSystemSalvo(salvoId, row - 1);
  } else if (keyword == "MULTI_DEST_LIMIT") {
    std::int32_t limit = 0;
    if (fields >> limit) {
      builder->SetMultiDestLimit(limit);
      builder->MDRoute().SetMultiDestLimit(limit);
    }
  } else if (keyword == "FLIP_FLOP_SRC_PST") {
    const bool flipFlop = CConfigAtom::GetBool(ReadTabField(fields));
    builder->XYRoute().SetFlipFlop(flipFlop);
    builder->MDRoute().SetFlipFlop(flipFlop);
    builder->SetFlipFlop(flipFlop);
  } else {
    return false;
  }
  return true;
}

void CLxPanelModel::TakeSourceAtOnce(std::int32_t source) {
  CRouteBuilder* builder = RouteBuilder();
  builder->SetXYPresetDevice(source, false);
  // Counted after the preset is set, since the preset source is what is to be taken.
  if (builder->XYRoute().CountTakeableLevels() > 0) {
    ShowOnStatusMonitor(source);
    builder->ExecuteXYTake(TakeFlags());
  } else {
    builder->ClearInUseRefusal();
  }
  // Runs on both paths, so a level selection made for this source does not carry over to the next
  // one.
  builder->XYRoute().SelectAllLevels();
}

// S_FALSE is returned only for a button that does not exist. A press ignored during a download, a
// dark button and a handler that threw all give S_OK and differ only in the log.
HRESULT CLxPanelModel::PressButton(std::int32_t index) {
  Log(llmLxVerboseDebug, "Entering PassBtnPress().");
  Log(llmLxDebug, "PassBtnPress() called for button index " + std::to_string(index) + ".");
  // Tested before the lock, so presses during a download do not queue up behind whoever holds it.
  if (SuspendedByDownload()) {
    Log(llmLxDebug, "The press of button " + std::to_string(index) + " is ignored: a download runs.");
    return S_OK;
  }
  std::lock_guard guard(PanelLock());
  if (index == kRedrawIndex) {
    Redraw();
    return S_OK;
  }
  // A press that comes during the previous one's pause finds that press's faces drawn, as the
  // lamps it is checked against.
  RunPendingPressRefresh();
  LxPanelButton* button = m_buttons.GetButton(index);
  if (!button || button->index < 0) {
    Log(llmLxDebug, "The press of button " + std::to_string(index) + " is ignored: the panel has no such button.");
    return S_FALSE;
  }
  try {
    // Has to come before the handler, or it would wipe the messages and take modes the handler has
    // just set.
    PrepareForPress(*button);
    if (m_stateTable.Dispatch(m_state, button) == kDarkButton) {
      Log(llmLxDebug, "The press of button " + std::to_string(index) + " does nothing: the button is dark.");
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("Pass Button Press: Button Index: " + std::to_string(index) +
                                             " ButtonType: " + std::to_string(button->function)));
  }
  return S_OK;
}

void CLxPanelModel::PrepareForPress(const LxPanelButton& button) {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder || button.function == kInfoTag) return;
  // In the info state the messages on show survive the press, but the take modes below are still
  // set back.
  if (m_state != m_traits.infoState) {
    builder->ClearShortError();
    builder->ClearUserMessages();
  }
  // A take mode that the previous press's handler chose is still in force when the take runs; any
  // other button except the info one puts the configured modes back.
  if (button.function == kTakeTag) return;
  builder->XYRoute().SetTakeMode(static_cast<LxTakeMode>(m_settings.xyTakeModeIndex));
  builder->MDRoute().SetTakeMode(static_cast<LxTakeMode>(m_settings.mdTakeModeIndex));
}

// While a download suspends the panel, an update is only counted and answered with S_OK, whatever
// its value. An exception from an update becomes E_FAIL and does not reach the caller.
HRESULT CLxPanelModel::PostPanelMessage(PanelUpdate update) {
  std::lock_guard guard(PanelLock());
  HRESULT result = S_OK;
  if (SuspendedByDownload()) {
    ++m_downloadPosts;
  } else if (update < PanelUpdate::kNotification || update > PanelUpdate::kForced) {
    result = E_INVALIDARG;
  } else {
    try {
      RunPostedUpdate(update);
    } catch (...) {
      Log(llmLxErrors, lx::CaughtExceptionLine("CLxPanelModel::PostPanelMessage()"));
      result = E_FAIL;
    }
  }
  // With the limit of 300, the 301st post lifts the suspension but is itself only counted; the
  // next one runs. Models with a suspension time of their own ignore the count.
  if (m_traits.downloadSuspendMs == 0 && m_downloadPosts > kDownloadPostLimit) m_downloading = false;
  return result;
}

bool CLxPanelModel::SuspendedByDownload() {
  if (!m_downloading.load()) return false;
  const std::uint32_t limit = m_traits.downloadSuspendMs != 0 ? m_traits.downloadSuspendMs : kDownloadSuspendLimitMs;
  // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and a
  // present tick of 0x10 give 32 ms. A span of exactly the limit still suspends.
  if (GetTickCount() - m_downloadStart.load() > limit) {
    m_downloading = false;
    Log(llmLxAllEvents, "The download's suspension is over after " + std::to_string(limit) + " ms.");
    return false;
  }
  return true;
}

void CLxPanelModel::RunPostedUpdate(PanelUpdate update) {
  CRouteBuilder* builder = RouteBuilder();
  switch (update) {
    case PanelUpdate::kNotification:
      if (builder) {
        builder->RebuildNotifications();
        builder->TimerTick();
      }
      // Notifications alone do not redraw; a model that shows them has to do so in this hook.
      AfterNotificationUpdate();
      break;
    case PanelUpdate::kInformational:
      if (builder && InMultiDestinationState()) builder->MDRoute().UpdateStatusMessages();
      if (builder && !InMultiDestinationState()) builder->UpdateRouteInfoMessages();
      Redraw();
      break;
    case PanelUpdate::kDownloadStarted:
      m_downloadStart = GetTickCount();  // before the flag, which presses read without the lock
      m_downloadPosts = 0;
      m_downloading = true;
      ShowDownloadScreen();
      break;
    case PanelUpdate::kForced:
      // A download is over or the panel missed a poll: it has lost what it showed, so it is sent
      // again whatever state it is in, whatever was sent before.
      ClearScreens();
      m_buttons.ForgetSentLamps();
      Redraw();
      break;
  }
}

// The ID is looked up twice, because the lock is free while the files are read and another call
// may register the same panel meanwhile. The first look only saves reading files for a panel
// already known.
bool CLxPanelModel::RegisterExpansionPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t buttonCount) {
  if (!m_traits.expansionMaster) return true;
  const std::string known = "Expansion panel " + std::to_string(panelId) + " is registered already.";
  {
    std::lock_guard guard(PanelLock());
    if (m_expansions.count(panelId) != 0) {
      Log(llmLxVerboseDebug, known);
      return false;
    }
  }
  // Registered before the master runs, the expansion would keep no buttons for good.
  if (HealthState() != chsLxOK || !Params().host) {
    Log(llmLxDebug, "Expansion panel " + std::to_string(panelId) + " waits: the master is not running yet.");
    return false;
  }
  const ExpansionFiles files = ReadExpansionFiles(panelId);
  std::lock_guard guard(PanelLock());
  if (m_expansions.count(panelId) != 0) {
    Log(llmLxVerboseDebug, known);
    return false;
  }
  const std::int32_t count = ExpansionButtonCount(panelId, buttonCount);
  if (count < 0) return false;
  ExpansionPanelRecord record;
  record.panelId = panelId;
  record.ipAddress = ipAddress;
  // Taken before the array grows, since the default first index is the present end. With 32
  // buttons and 16 announced, the range is 32 up to but not including 48, and the array grows by
  // 16.
  record.firstButton = ExpansionFirstButton(panelId);
  record.endButton = record.firstButton + count;
  m_buttons.Grow(record.endButton - m_buttons.Count());
  ConfigureExpansion(files, m_expansions.emplace(panelId, std::move(record)).first->second);
  Log(llmLxAllEvents, "Successful Registration of Expansion Panel ID " + std::to_string(panelId) + ".");
  return true;
}

ExpansionFiles CLxPanelModel::ReadExpansionFiles(std::int32_t panelId) {
  ExpansionFiles files;
  // A file that cannot be opened gives no lines, so the expansion is still registered, but no
  // button lines reach its configuration. The caller has checked that the host exists.
  std::ifstream in(Params().host->GetPanelConfigPath(panelId));
  for (std::string line; std::getline(in, line);) files.config.push_back(line);
  return files;
}

// A negative number counts as 0, so the default never refuses an expansion; it may just get an
// empty range.
std::int32_t CLxPanelModel::ExpansionButtonCount(std::int32_t, std::int32_t announced) {
  return std::max(announced, 0);
}

std::int32_t CLxPanelModel::ExpansionFirstButton(std::int32_t) { return m_buttons.Count(); }

void CLxPanelModel::ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record) {
  // The configured destination is handed on only in this panel mode; otherwise the expansion's
  // buttons are added with 0.
  const std::int32_t sourceDestination = m_settings.panelMode == ConfigTag("SDST") ? m_settings.xyDestination : 0;
  AddExpansionButtons(files.config, record, sourceDestination, &m_buttons);
  // Sent to the new panel alone; those registered earlier have had theirs.
  if (Params().session) {
    SendIlluminationMsg(*Params().session, record.ipAddress, m_buttonLevel, m_displayLevel, ReplyPort());
  }
  ResetToDefaultState();
}

// The lock covers only the lookup and is free again before PressButton, which checks for a
// download first and then locks for itself.
bool CLxPanelModel::PassExpansionBtnPress(std::int32_t panelId, std::int32_t index) {
  if (!m_traits.expansionMaster) return true;
  std::int32_t masterIndex = -1;
  {
    std::lock_guard guard(PanelLock());
    auto found = m_expansions.find(panelId);
    if (found == m_expansions.end()) return false;
    const ExpansionPanelRecord& record = found->second;
    // With a range of 32 to 48, index 3 becomes 35 and index 16 is rejected. The -1 kept for a
    // rejected index must not reach PressButton, where it would mean a redraw.
    if (index >= 0 && index < record.endButton - record.firstButton) masterIndex = record.firstButton + index;
  }
  // A button the expansion does not have is no press (it would be another panel's button).
  if (masterIndex >= 0) PressButton(masterIndex);
  return true;
}

// Returns a copy made under the lock, so the caller can walk it while other panels register.
ExpansionRegistry CLxPanelModel::Expansions() const {
  std::lock_guard guard(PanelLock());
  return m_expansions;
}

void CLxPanelModel::SendToExpansion(const ExpansionPanelRecord& record, std::uint16_t code,
                                    std::vector<std::uint8_t> payload) {
  if (!Params().session) return;
  const HRESULT hr = SendToPanel(*Params().session, code, record.ipAddress, ReplyPort(), std::move(payload));
  // A failed send is logged and goes no further, so the loop in SendExpansionLamps still serves
  // the other expansions.
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for expansion panel " +
                                       std::to_string(record.panelId) + ".");
}

void CLxPanelModel::SendExpansionLamps(std::uint16_t textLength, std::uint16_t attributeLength) {
  std::lock_guard guard(PanelLock());
  for (const auto& [id, record] : m_expansions) {
    SendToExpansion(record, kPanelOutput, ExpansionLampPayload(record, m_buttons, textLength, attributeLength));
  }
}

void CLxPanelModel::SendExpansionIllumination() {
  std::lock_guard guard(PanelLock());
  if (!Params().session) return;
  for (const auto& [id, record] : m_expansions) {
    SendIlluminationMsg(*Params().session, record.ipAddress, m_buttonLevel, m_displayLevel, ReplyPort());
  }
}

// The text is made from the value just stored, so both describe the same moment even if the health
// changes meanwhile. The pointer must not be null.
HealthText CLxPanelModel::GetHealth(LxComponentHealthState* state) const {
  *state = HealthState();
  return GetHealthStateText(*state);
}

void CLxPanelModel::FinalDestruct() {
  if (m_finalised) return;
  m_finalised = true;
  StopRefreshTimer();  // no refresh runs on what is released below
  Log(llmLxVerboseDebug, "Entering FinalDestruct().");
  Log(llmLxAllEvents, "Beginning shutdown and cleanup of " + PanelText(Params().panelId));
  ReleaseRouteBuilder();
  Log(llmLxAllEvents, "Finished shutdown and cleanup of " + PanelText(Params().panelId));
  Log(llmLxVerboseDebug, "Leaving FinalDestruct().");
  // Last, because the lines above still write to the log.
  PanelLog()->ReleaseLogServer();
}

void CLxPanelModel::MakeEveryButtonAKey() {
  for (std::int32_t index = 0; index < m_traits.buttonCount; ++index) {
    // Unconfigured places hold a record with a negative index, the same mark PressButton uses to
    // refuse a press; filling in the index is what makes them pressable. Expansion buttons lie
    // beyond buttonCount and stay as they are.
    if (m_buttons.GetButton(index)->index >= 0) continue;
    LxPanelButton key;
    key.index = index;
    key.function = ConfigTag("BUDF");
    m_buttons.AddButton(key);
  }
}

}  // namespace lx::panel
