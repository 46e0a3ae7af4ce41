#include "Lx4708.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "Platform/Sys/TickCount.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits{"4708", "LX4708", "local.708", "Lx4708", CLx4708::kButtonCount,
                                   kLx4708StateCount};
constexpr std::int32_t kHalfLayout = 4708;
constexpr std::int32_t kHalfLayoutCells = 8;
constexpr std::int32_t kLevelMapOffset = 1;

bool ReadBool(std::istream& fields) {
  std::string word;
  ReadTabField(fields, &word);
  return CConfigAtom::GetBool(word);
}

// The states of each mode as the dispatch table rows name them.
constexpr std::initializer_list<std::int32_t> kXYStates{kXYSource, kXYSourceName, kXYDest, kXYDestName};
constexpr std::initializer_list<std::int32_t> kMDStates{kMDIdle, kMDSource, kMDSourceName, kMDDest, kMDDestName};
constexpr std::initializer_list<std::int32_t> kMDEntryStates{kMDSource, kMDSourceName, kMDDest, kMDDestName};
constexpr std::initializer_list<std::int32_t> kMDSourceStates{kMDSource, kMDSourceName};
constexpr std::initializer_list<std::int32_t> kRouteStates{kXYSource, kXYSourceName, kXYDest,     kXYDestName,
                                                           kMDIdle,   kMDSource,     kMDSourceName, kMDDest,
                                                           kMDDestName};
constexpr std::initializer_list<std::int32_t> kLevelMapStates{kSourceLevel, kDestLevel};

}  // namespace

CLx4708::CLx4708() : CLx4708(WithoutStateTable{}) {
  BuildStateTable();
  BindScreenHandlers();
}

CLx4708::CLx4708(WithoutStateTable) : CLxPanelModel(kTraits), m_screens(std::make_unique<CLx4708Screens>(*this)) {
  SetState(kMDIdle);
}

CLx4708::~CLx4708() { FinalDestruct(); }

void CLx4708::Register(PanelModelRegistry& models) {
  models.Register(kTraits.modelTag, [] { return std::make_unique<CLx4708>(); });
}

void CLx4708::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  StateTable().BindInStates(states, ConfigTag(tag), [this, handler](LxPanelButton* button) {
    const int lit = CheckLitButton(button);
    if (lit != kHandled) return lit;
    StartPageLockTimer();
    return (this->*handler)(button);
  });
}

void CLx4708::BindUntested(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  StateTable().BindInStates(states, ConfigTag(tag), [this, handler](LxPanelButton* button) {
    if (CheckLitButton(button) == kHandled) StartPageLockTimer();
    return (this->*handler)(button);
  });
}

void CLx4708::BindScreen(Lx4708PanelState state, const char (&tag)[5], ScreenHandler handler) {
  StateTable().Bind(state, ConfigTag(tag), [this, handler](LxPanelButton* button) {
    if (CheckLitButton(button) == kHandled) StartPageLockTimer();
    return handler(button);
  });
}

// The set-up menu, the text entry and the salvo list handle their own presses.
void CLx4708::BindScreenHandlers() {
  CLx4708SetupMenu& menu = m_screens->menu;
  BindScreen(kSetupMenu, "BMNU", [&menu](const LxPanelButton* b) { return menu.OnMenuButton(b); });
  BindScreen(kSetupMenu, "BSEL", [&menu](const LxPanelButton* b) { return menu.OnSelect(b); });
  BindScreen(kSetupMenu, "BCTG", [&menu](const LxPanelButton* b) { return menu.OnKey(b); });
  BindScreen(kSetupMenu, "BPUP", [&menu](const LxPanelButton* b) { return menu.OnPageUp(b); });
  BindScreen(kSetupMenu, "BPDN", [&menu](const LxPanelButton* b) { return menu.OnPageDown(b); });
  BindScreen(kSetupMenu, "BCLR", [&menu](const LxPanelButton* b) { return menu.OnClear(b); });
  CLx4708TextEntry& text = m_screens->textEntry;
  BindScreen(kTextEntry, "BSEL", [&text](const LxPanelButton* b) { return text.OnSelect(b); });
  BindScreen(kTextEntry, "BCTG", [&text](const LxPanelButton* b) { return text.OnKey(b); });
  BindScreen(kTextEntry, "BCLR", [&text](const LxPanelButton* b) { return text.OnClear(b); });
  CLx4708SalvoList& salvos = m_screens->salvoList;
  BindScreen(kSalvoList, "BSVO", [&salvos](const LxPanelButton* b) { return salvos.OnSalvoButton(b); });
  BindScreen(kSalvoList, "BSEL", [&salvos](const LxPanelButton* b) { return salvos.OnSelect(b); });
  BindScreen(kSalvoList, "BTKE", [&salvos](const LxPanelButton* b) { return salvos.OnTake(b); });
  BindScreen(kSalvoList, "BPUP", [&salvos](const LxPanelButton* b) { return salvos.OnPageUp(b); });
  BindScreen(kSalvoList, "BPDN", [&salvos](const LxPanelButton* b) { return salvos.OnPageDown(b); });
}

// Every pair the table does not list does nothing (the frame's empty entry answers 0).
void CLx4708::BuildStateTable() {
  Bind({kXYSource, kXYSourceName, kXYDest, kXYDestName}, "BSRC", &CLx4708::OnXYSourceButton);
  Bind(kMDSourceStates, "BSRC", &CLx4708::OnMDSourceButton);
  Bind(kXYStates, "B_DP", &CLx4708::OnXYDestProtect);
  Bind(kMDEntryStates, "B_DP", &CLx4708::OnMDDestProtect);
  Bind(kXYStates, "B_DL", &CLx4708::OnXYDestLock);
  Bind(kMDEntryStates, "B_DL", &CLx4708::OnMDDestLock);
  Bind(kRouteStates, "BSVO", &CLx4708::OnSalvoButton);
  BindUntested(kRouteStates, "BCHP", &CLx4708::OnChopToggle);
  Bind(kXYStates, "BPSC", &CLx4708::OnXYPreviousSource);
  Bind(kMDSourceStates, "BPSC", &CLx4708::OnMDPreviousSource);
  Bind(kRouteStates, "BDFS", &CLx4708::OnDefaultState);
  Bind(kXYStates, "BHLD", &CLx4708::OnXYHoldToggle);
  Bind(kMDSourceStates, "BHLD", &CLx4708::OnMDHoldToggle);
  Bind(kMDSourceStates, "BSAV", &CLx4708::OnSavePreset);
  Bind(kRouteStates, "BMDE", &CLx4708::OnXYMDModeToggle);
  BindUntested(kXYStates, "BTKE", &CLx4708::OnXYTakeButton);
  BindUntested(kMDStates, "BTKE", &CLx4708::OnMDTake);
  Bind(kRouteStates, "BMNU", &CLx4708::OnMenuButton);
  Bind({kXYSource}, "BCLR", &CLx4708::OnClearXYSource);
  Bind({kXYSourceName}, "BCLR", &CLx4708::OnClearXYSourceName);
  Bind({kXYDestName}, "BCLR", &CLx4708::OnClearXYDestName);
  BindUntested({kMDIdle}, "BCLR", &CLx4708::OnClearPageNumber);
  Bind({kMDSource}, "BCLR", &CLx4708::OnClearMDSource);
  Bind({kMDSourceName}, "BCLR", &CLx4708::OnClearMDSourceName);
  Bind({kMDDest}, "BCLR", &CLx4708::OnClearMDDest);
  BindUntested({kMDDestName}, "BCLR", &CLx4708::OnClearMDDestName);
  Bind({kXYSource}, "BCTG", &CLx4708::OnCategoryXYSource);
  Bind({kXYSourceName}, "BCTG", &CLx4708::OnSuffixXYSourceName);
  Bind({kXYDest}, "BCTG", &CLx4708::OnCategoryXYDest);
  Bind({kXYDestName}, "BCTG", &CLx4708::OnSuffixXYDestName);
  Bind({kMDIdle}, "BCTG", &CLx4708::OnPageNumberDigit);
  Bind({kMDSource}, "BCTG", &CLx4708::OnCategoryMDSource);
  Bind({kMDSourceName}, "BCTG", &CLx4708::OnSuffixMDSourceName);
  Bind({kMDDest}, "BCTG", &CLx4708::OnCategoryMDDest);
  Bind({kMDDestName}, "BCTG", &CLx4708::OnSuffixMDDestName);
  Bind(kXYStates, "BSMD", &CLx4708::EnterXYSourceMode);
  Bind(kMDEntryStates, "BSMD", &CLx4708::EnterMDSourceMode);
  Bind(kXYStates, "BDMD", &CLx4708::EnterXYDestMode);
  Bind(kMDEntryStates, "BDMD", &CLx4708::EnterMDDestMode);
  Bind(kXYStates, "BSEL", &CLx4708::OnSelectXYLevel);
  BindUntested(kMDStates, "BSEL", &CLx4708::OnSelectMDCell);
  Bind(kLevelMapStates, "BSEL", &CLx4708::OnLevelMapSelect);
  Bind({kXYSource, kXYSourceName, kXYDest, kXYDestName, kSourceLevel, kDestLevel}, "BPUP", &CLx4708::OnXYPageUp);
  Bind({kXYSource, kXYSourceName, kXYDest, kXYDestName, kSourceLevel, kDestLevel}, "BPDN", &CLx4708::OnXYPageDown);
  Bind({kMDIdle}, "BPUP", &CLx4708::OnMDListPageUp);
  Bind({kMDIdle}, "BPDN", &CLx4708::OnMDListPageDown);
  Bind(kMDEntryStates, "BPUP", &CLx4708::OnMDPageUp);
  Bind(kMDEntryStates, "BPDN", &CLx4708::OnMDPageDown);
  Bind(kXYStates, "BCPS", &CLx4708::OnClearXYPresets);
  Bind(kMDEntryStates, "BCPS", &CLx4708::OnClearMDPresets);
  Bind(kLevelMapStates, "BCPS", &CLx4708::OnCancelLevelMap);
  Bind({kXYSource, kXYSourceName, kXYDest, kXYDestName, kSourceLevel, kDestLevel}, "B_LA", &CLx4708::OnLevelAssign);
  Bind(kXYStates, "B_FS", &CLx4708::OnXYFreeSource);
  Bind(kMDSourceStates, "B_FS", &CLx4708::OnMDFreeSource);
  BindUntested(kRouteStates, "BBCT", &CLx4708::OnBroadcastToggle);
  BindUntested(kRouteStates, "BREV", &CLx4708::OnReverseToggle);
  BindUntested(kXYStates, "BGTK", &CLx4708::OnXYTake);
  BindUntested(kMDStates, "BGTK", &CLx4708::OnMDGangTake);
  Bind({kMDIdle, kMDSource, kMDSourceName}, "BLPS", &CLx4708::OnLoadPreset);
  Bind({kXYSource, kXYSourceName, kXYDest, kXYDestName, kMDIdle, kMDSource, kMDSourceName, kMDDest, kMDDestName,
        kLocked},
       "BPLK", &CLx4708::OnPanelLock);
  Bind(kXYStates, "BSDM", &CLx4708::OnXYSrcDstToggle);
  Bind(kMDEntryStates, "BSDM", &CLx4708::OnMDSrcDstToggle);
  Bind({kXYSource, kMDIdle, kMDSource}, "BANT", &CLx4708::OnAliasNamesToggle);
  Bind({kXYSource, kXYSourceName}, "BLVR", &CLx4708::OnLevelsExpand);
  Bind({kXYSource, kXYSourceName}, "BLCT", &CLx4708::OnLevelsContract);
  Bind({kXYSource, kXYDest, kMDSource, kMDDest}, "B_CS", &CLx4708::OnCategoryShift);
}

bool CLx4708::Initialize(const LxPanelStartParams& params) {
  const bool ok = CLxPanelModel::Initialize(params);
  // The configuration may have selected an XY destination, which registers its notifications;
  // a panel that does not start is never stopped, so it drops them here.
  if (!ok) {
    std::lock_guard guard(PanelLock());
    if (CRouteBuilder* builder = CLx470xPanel::RouteBuilder()) {
      builder->DropDevNotifications(builder->RegisteredNotifications());
    }
  }
  return ok;
}

// Runs with the panel lock held, after the configuration file and the local file.
void CLx4708::AfterConfiguration() {
  m_presetTimeoutMs = static_cast<std::int32_t>(std::min<std::uint32_t>(
      SystemPresetTimeoutMs(kDefaultPresetTimeoutMs), std::numeric_limits<std::int32_t>::max()));
  ClearPresetNames();
  Log(llmLxDebug, "Calling LoadPresetsDisplay().");
  LoadPresetsDisplay();
  CRouteBuilder& builder = RouteBuilder();
  Log(llmLxDebug, "Calling LoadLocalMDDevices().");
  builder.LoadLocalMDDevices();
  Log(llmLxDebug, "Calling SetLocalSalvoManager() on route builder.");
  m_localSalvos.SetLocalSalvoPath(PanelFolder());
  builder.SetLocalSalvoManager(&m_localSalvos);
  builder.MDRoute().DeselectAllMDDests();
}

void CLx4708::ParseConfigLine(const std::string& line) {
  std::istringstream fields(line);
  std::string keyword;
  ReadTabField(fields, &keyword);
  CLxPanelModel::ParseConfigLine(line);
  if (keyword == "PANEL_CONFIG") {
    // The start state proper comes with the default-state reset at the end of the start-up,
    // which also selects the XY destination.
    SetState(Settings().displayMode == ConfigTag("D_MD") ? kMDIdle : kXYSource);
  } else if (keyword == "PANEL_BUTTON_ILLUMINATION") {
    std::int32_t bright = 0;
    std::int32_t dim = 0;
    std::int32_t high = 0;
    std::int32_t low = 0;
    if (!(fields >> bright >> dim)) return;
    m_brightness.brightLamps = Settings().illumination.upper;
    m_brightness.dimLamps = Settings().illumination.lower;
    if (!(fields >> high >> low)) return;
    for (std::size_t n = 0; n < m_brightness.lcd.size(); n += 2) {
      m_brightness.lcd[n] = high;
      m_brightness.lcd[n + 1] = low;
    }
  }
}

bool CLx4708::ParseModelLine(const std::string& keyword, std::istream& fields) {
  struct Flag {
    const char* keyword;
    bool CLx4708::*flag;
  };
  static constexpr Flag kFlags[] = {
      {"ENABLE_DL", &CLx4708::m_enableDestLock},
      {"ENABLE_DP", &CLx4708::m_enableDestProtect},
      {"LOCK_PAGE_AFTER_TIMEOUT", &CLx4708::m_pageLockOption},
      {"CLEAR_PRESET_LOW_HIGH_TALLY", &CLx4708::m_clearPresetOnSelect},
      {"CONTINUOUS_SCROLLING", &CLx4708::m_continuousScrolling},
      {"CLEAR_PRESET_MAPPING", &CLx4708::m_clearPresetMapping},
      {"USE_CATEGORY_SHIFT", &CLx4708::m_categoryShiftEnabled},
  };
  for (const Flag& entry : kFlags) {
    if (keyword == entry.keyword) {
      this->*entry.flag = ReadBool(fields);
      return true;
    }
  }
  if (ParseRouteBuilderLine(keyword, fields)) return true;
  if (keyword == "DEF_SRCMST") {
    if (ReadBool(fields)) {
      m_defaultSourceMaster = true;
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "PANEL_LAYOUT") {
    std::int32_t layout = 0;
    fields >> layout;
    m_cellCount = layout == kHalfLayout ? kHalfLayoutCells : kMaxCells;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    std::uint32_t set = 0;
    if (fields >> set) m_nameTable = m_savedNameSet = set;
  } else {
    return false;
  }
  return true;
}

bool CLx4708::InMultiDestinationState() const {
  const std::int32_t state = State();
  return state >= kMDIdle && state <= kMDDestName;
}

void CLx4708::ShowDownloadScreen() { m_screens->cells.SendLampsAndDisplays(); }

// After every press and notification: the screen and the lamps of the state, then what changed.
void CLx4708::Redraw() {
  if (CLx470xPanel::RouteBuilder()) m_screens->RefreshPanel();
}

// ---- state helpers ----

void CLx4708::EnterState(Lx4708PanelState state) {
  m_returnState = InputState();
  SetState(state);
}

void CLx4708::ReturnFromState(Lx4708PanelState leaving) {
  SetState(m_returnState);
  m_returnState = leaving;
  m_screens->cells.Clear();
}

void CLx4708::EnterSalvoList() {
  m_salvoReturnState = InputState();
  SetState(kSalvoList);
}

void CLx4708::ReturnFromSalvoList() {
  SetState(m_salvoReturnState);
  m_returnState = kSalvoList;
}

void CLx4708::GoToMDStartState() {
  SetState(MDStartState());
  if (!MDStartIsIdle()) {
    ClearBothNames();
    m_nameScroll = false;
  }
}

void CLx4708::ResetTakeFlags() {
  m_takeFlags.fill(0);
  if (m_defaultSourceMaster) m_takeFlags[0] = 1;
}

void CLx4708::ClearSourceName() {
  m_source = NameBuild{};
}

void CLx4708::ClearDestName() {
  m_dest = NameBuild{};
}

void CLx4708::ClearBothNames() {
  ClearSourceName();
  ClearDestName();
}

// Cell 0 shows the destination, so a page shows one level fewer than it has cells.
std::int32_t CLx4708::LevelSlotForCell(std::int32_t cell) const {
  return m_xyLevelPageOffset + cell - m_xyLevelPageOffset / m_cellCount - kLevelMapOffset;
}

bool CLx4708::IsDuplicateMDRouteOnSameLx4708Page(std::int32_t device) const {
  Log(llmLxVerboseDebug, "Entering IsDuplicateMDRouteOnSameLx4708Page().");
  const std::int32_t first = m_cellCount * (m_mdPageOffset / m_cellCount);
  bool duplicate = false;
  for (std::int32_t slot = first; slot < first + m_cellCount && !duplicate; ++slot) {
    const CMultiDstRouteEntry* entry = CLx470xPanel::RouteBuilder()->MDRoute().FindEntryAtSlot(slot);
    duplicate = entry && entry->DestinationDevice() == device;
  }
  Log(llmLxVerboseDebug, "Leaving IsDuplicateMDRouteOnSameLx4708Page().");
  return duplicate;
}

bool CLx4708::HasMappedSourceLevels(const CMultiDstRouteEntry& entry) const {
  if (!entry.FindLevelAtSlot(entry.FirstAvailableSlot())) return false;
  for (const auto& [levelId, level] : entry.Levels()) {
    const std::int32_t sourceLevel = level->Source().lVLID;
    if (level->IsAvailable() && sourceLevel != 0 && sourceLevel != level->Destination().lVLID) return true;
  }
  return false;
}

bool CLx4708::HasSplitSources(const CMultiDstRouteEntry& entry) const {
  const CSingleLevelRoute* current = entry.FindLevelAtSlot(entry.FirstAvailableSlot());
  if (!current) return false;
  const std::int32_t currentSource = current->Source().lDevID;
  for (const auto& [levelId, level] : entry.SecondaryLevels()) {
    const std::int32_t source = level->Source().lDevID;
    if (source != 0 && source != currentSource) return true;
  }
  return false;
}

// ---- the view's services ----

bool CLx4708::HasSession() const { return Params().session != nullptr; }

HRESULT CLx4708::SendToPanel(std::uint16_t code, std::vector<std::uint8_t> payload) {
  return SendLogged(code, std::move(payload));
}

std::uint32_t CLx4708::TickCount() const { return GetTickCount(); }

Lx4708PanelIdentity CLx4708::Identity() const {
  Lx4708PanelIdentity identity;
  const LxPanelStartParams& params = Params();
  identity.panelName = params.panelName;
  identity.panelId = params.panelId;
  identity.ipAddress = params.ipAddress;
  identity.userId = params.userId;
  identity.userName = params.userName;
  identity.configFileBaseName = std::filesystem::path(ConfigPath()).stem().string();
  identity.versionsKnown = VersionsReceived();
  const std::array<PanelVersion, 2> versions = PanelVersions();
  identity.bootVersion = versions[0];
  identity.appVersion = versions[1];
  return identity;
}

Lx4708NameEntry CLx4708::NameEntry() const {
  Lx4708NameEntry entry;
  std::string name;
  ILxLocalDB6Itf* db = LocalDb();
  if (db && m_source.category > 0 && SUCCEEDED(db->GetCategoryName(m_source.category, &name))) {
    entry.sourceCategoryName = name;
  }
  name.clear();
  if (db && m_dest.category > 0 && SUCCEEDED(db->GetCategoryName(m_dest.category, &name))) {
    entry.destCategoryName = name;
  }
  entry.sourceNameText = m_source.cellText;
  entry.destNameText = m_dest.cellText;
  return entry;
}

std::string CLx4708::UserName(std::int32_t userId) const {
  std::string name;
  if (!LocalDb() || FAILED(LocalDb()->GetLxUserNameByID(userId, &name))) return {};
  return name;
}

}  // namespace lx::panel
