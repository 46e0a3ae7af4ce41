#include "Lx4701.h"

#include <sstream>

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits = OfferingPanelIdChange(
    {"4701", "LX4701", "local.701", "Lx4701", CLx4701::kButtonCount, CLx4701::kStateCount, CLx4701::kInfo});

constexpr std::initializer_list<std::int32_t> kXYStates = {CLx4701::kXYSource, CLx4701::kXYSourceEntry,
                                                           CLx4701::kXYDest, CLx4701::kXYDestEntry};
constexpr std::initializer_list<std::int32_t> kMDRouteStates = {CLx4701::kMDSource, CLx4701::kMDSourceEntry,
                                                                CLx4701::kMDDest, CLx4701::kMDDestEntry};
constexpr std::initializer_list<std::int32_t> kMDStates = {CLx4701::kMDList, CLx4701::kMDSource,
                                                           CLx4701::kMDSourceEntry, CLx4701::kMDDest,
                                                           CLx4701::kMDDestEntry};
constexpr std::initializer_list<std::int32_t> kRoutingStates = {
    CLx4701::kXYSource, CLx4701::kXYSourceEntry, CLx4701::kXYDest,  CLx4701::kXYDestEntry, CLx4701::kMDList,
    CLx4701::kMDSource, CLx4701::kMDSourceEntry, CLx4701::kMDDest, CLx4701::kMDDestEntry};
constexpr std::initializer_list<std::int32_t> kRoutingAndSalvoStates = {
    CLx4701::kXYSource, CLx4701::kXYSourceEntry, CLx4701::kXYDest,  CLx4701::kXYDestEntry, CLx4701::kMDList,
    CLx4701::kMDSource, CLx4701::kMDSourceEntry, CLx4701::kMDDest, CLx4701::kMDDestEntry, CLx4701::kSalvo};

bool ReadBool(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

}  // namespace

CLx4701::CLx4701() : CLx4701(WithoutStateTable{}) { BuildStateTable(); }

CLx4701::CLx4701(WithoutStateTable) : CLxPanelModel(kTraits), m_aliasDefault(m_nameTable) {}

CLx4701::~CLx4701() { FinalDestruct(); }

void CLx4701::Register(PanelModelRegistry& registry) {
  registry.Register(kTraits.modelTag, [] { return std::make_unique<CLx4701>(); });
}

void CLx4701::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Member handler) {
  StateTable().BindInStates(states, ConfigTag(tag), [this, handler](LxPanelButton* button) {
    const int lit = CheckLitButton(button);
    if (lit != kHandled) return lit;
    if ((this->*handler)(*button) == After::kRedraw) Redraw();
    return kHandled;
  });
}

void CLx4701::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], void (CRouteBuilder::*action)()) {
  StateTable().BindInStates(states, ConfigTag(tag), [this, action](LxPanelButton* button) {
    const int lit = CheckLitButton(button);
    if (lit != kHandled) return lit;
    (RouteBuilder()->*action)();
    Redraw();
    return kHandled;
  });
}

void CLx4701::BuildStateTable() {
  BindXYStates();
  BindMDStates();
  BindOtherStates();
}

void CLx4701::BindXYStates() {
  const std::initializer_list<std::int32_t> sides = {kXYSource, kXYDest};
  const std::initializer_list<std::int32_t> entries = {kXYSourceEntry, kXYDestEntry};
  Bind(kXYStates, "BSRC", &CLx4701::XYPresetSource);
  Bind(sides, "BDST", &CLx4701::XYDestination);
  Bind(kXYStates, "B_DP", &CRouteBuilder::TryXYDestProtect);
  Bind(kXYStates, "B_DL", &CRouteBuilder::TryXYDestLock);
  Bind(kXYStates, "BPSC", &CLx4701::XYPreviousSource);
  Bind(kXYStates, "BHLD", &CLx4701::XYHoldToggle);
  Bind(kXYStates, "BSAV", &CLx4701::XYSaveToggle);
  Bind(kXYStates, "BTKE", &CLx4701::XYTake);
  Bind(entries, "BCLR", &CLx4701::Backspace);
  Bind(sides, "BCTG", &CLx4701::StartCategory);
  Bind(entries, "BCTG", &CLx4701::AddSuffix);
  Bind(kXYStates, "BSMD", &CLx4701::ToXYSource);
  Bind(kXYStates, "BDMD", &CLx4701::ToXYDest);
  Bind(kXYStates, "BSEL", &CLx4701::XYLevelSelect);
  Bind(kXYStates, "BPUP", &CLx4701::XYPageBack);
  Bind(kXYStates, "BPDN", &CLx4701::XYPageForward);
  Bind(kXYStates, "BPRL", &CRouteBuilder::TryXYPresetRelease);
  Bind({kXYSource, kXYSourceEntry}, "BPCT", &CRouteBuilder::TryXYSourceProtect);
  Bind({kXYSource, kXYSourceEntry}, "BLCK", &CRouteBuilder::TryXYSourceLock);
  Bind({kXYDest, kXYDestEntry}, "BPCT", &CRouteBuilder::TryXYDestProtect);
  Bind({kXYDest, kXYDestEntry}, "BLCK", &CRouteBuilder::TryXYDestLock);
  Bind(entries, "BSCL", &CLx4701::ToggleScroll);
  Bind(kXYStates, "BCPS", &CLx4701::XYClearPresets);
  Bind(kXYStates, "B_LA", &CLx4701::LevelMapping);
  Bind(kXYStates, "B_FS", &CLx4701::XYFreeSource);
  Bind(kXYStates, "BQSR", &CLx4701::XYQuickSource);
  Bind(kXYStates, "BSDM", &CLx4701::XYSideToggle);
  Bind({kXYSource}, "BANT", &CLx4701::AliasNamesToggle);
  Bind({kXYSource, kXYSourceEntry}, "BLVR", &CLx4701::LevelExpander);
  Bind({kXYSource, kXYSourceEntry}, "BLCT", &CLx4701::LevelsContract);
}

void CLx4701::BindMDStates() {
  const std::initializer_list<std::int32_t> sources = {kMDSource, kMDSourceEntry};
  const std::initializer_list<std::int32_t> dests = {kMDDest, kMDDestEntry};
  Bind(kMDRouteStates, "BSRC", &CLx4701::MDPresetSource);
  Bind({kMDSource, kMDDest}, "BDST", &CLx4701::MDAddDestination);
  Bind(kMDRouteStates, "B_DP", &CRouteBuilder::TryMDDestProtect);
  Bind(kMDRouteStates, "B_DL", &CRouteBuilder::TryMDDestLock);
  Bind(kMDRouteStates, "BPSC", &CLx4701::MDPreviousSource);
  Bind(sources, "BHLD", &CLx4701::KeepSelectionToggle);
  Bind(sources, "BSAV", &CLx4701::MDSaveToggle);
  Bind(sources, "BTKE", &CLx4701::MDTake);
  Bind({kMDList}, "BCLR", &CLx4701::PageDigitsClear);
  Bind({kMDSourceEntry, kMDDestEntry}, "BCLR", &CLx4701::Backspace);
  Bind({kMDDest}, "BCLR", &CLx4701::MDRemoveEntry);
  Bind({kMDList}, "BCTG", &CLx4701::PageDigit);
  Bind({kMDSource, kMDDest}, "BCTG", &CLx4701::StartCategory);
  Bind({kMDSourceEntry, kMDDestEntry}, "BCTG", &CLx4701::AddSuffix);
  Bind(kMDRouteStates, "BSMD", &CLx4701::ToMDList);
  Bind(kMDRouteStates, "BDMD", &CLx4701::ToMDDest);
  Bind(kMDStates, "BSEL", &CLx4701::MDEntrySelect);
  Bind({kMDList}, "BPUP", &CLx4701::MDListPageBack);
  Bind({kMDList}, "BPDN", &CLx4701::MDListPageForward);
  Bind(kMDRouteStates, "BPUP", &CLx4701::MDPageBack);
  Bind(kMDRouteStates, "BPDN", &CLx4701::MDPageForward);
  Bind(sources, "BPRL", &CRouteBuilder::TryMDPresetRelease);
  Bind(sources, "BPCT", &CRouteBuilder::TryMDSourceProtect);
  Bind(sources, "BLCK", &CRouteBuilder::TryMDSourceLock);
  Bind(dests, "BPCT", &CRouteBuilder::TryMDDestProtect);
  Bind(dests, "BLCK", &CRouteBuilder::TryMDDestLock);
  Bind({kMDSourceEntry, kMDDestEntry}, "BSCL", &CLx4701::ToggleScroll);
  Bind(kMDRouteStates, "BCPS", &CLx4701::MDClearPresets);
  Bind(kMDRouteStates, "B_FS", &CRouteBuilder::LoadMDFreeSource);
  Bind(kMDRouteStates, "BQSR", &CLx4701::MDQuickSource);
  Bind(kMDRouteStates, "BSDM", &CLx4701::MDSideToggle);
  Bind({kMDList, kMDSource}, "BANT", &CLx4701::AliasNamesToggle);
}

void CLx4701::BindOtherStates() {
  // What every routing state shares.
  Bind(kRoutingStates, "BSVO", &CLx4701::OpenSalvoPage);
  Bind(kRoutingStates, "BCHP", &CLx4701::ChopToggle);
  Bind({kInfo}, "BCHP", &CLx4701::ChopToggle);
  Bind(kRoutingStates, "BDFS", &CLx4701::DefaultState);
  Bind(kRoutingStates, "BMDE", &CLx4701::ModeSwitch);
  Bind(kRoutingAndSalvoStates, "BMNU", &CLx4701::OpenMenu);
  Bind(kRoutingAndSalvoStates, "BINF", &CLx4701::OpenInfo);
  Bind(kRoutingStates, "BBCT", &CLx4701::BroadcastToggle);
  Bind(kRoutingStates, "BREV", &CLx4701::ReverseToggle);
  Bind(kRoutingStates, "BPLK", &CLx4701::PanelLockToggle);
  Bind({kLocked}, "BPLK", &CLx4701::PanelLockToggle);

  Bind({kInfo}, "BCLR", &CLx4701::LeaveInfo);
  Bind({kInfo}, "BINF", &CLx4701::LeaveInfo);
  Bind({kInfo}, "BPUP", &CLx4701::InfoBack);
  Bind({kInfo}, "BPDN", &CLx4701::InfoForward);

  Bind({kMenu}, "BMNU", &CLx4701::LeaveMenu);
  Bind({kMenu}, "BCLR", &CLx4701::MenuClear);
  Bind({kMenu}, "BCTG", &CLx4701::MenuDigit);
  Bind({kMenu}, "BSEL", &CLx4701::MenuSelect);
  Bind({kMenu}, "BPUP", &CLx4701::MenuUp);
  Bind({kMenu}, "BPDN", &CLx4701::MenuDown);

  Bind({kSalvo}, "BSVO", &CLx4701::LeaveSalvoPage);
  Bind({kSalvo}, "BDFS", &CLx4701::DefaultState);
  Bind({kSalvo}, "BTKE", &CLx4701::SalvoExecute);
  Bind({kSalvo}, "BSEL", &CLx4701::SalvoSelect);
  Bind({kSalvo}, "BPUP", &CLx4701::SalvoPageBack);
  Bind({kSalvo}, "BPDN", &CLx4701::SalvoPageForward);
  Bind({kSalvo}, "BCPS", &CLx4701::SalvoDeselectAll);

  const std::initializer_list<std::int32_t> mapping = {kMapSourceLevel, kMapDestLevel};
  Bind(mapping, "BSEL", &CLx4701::LevelMappingSelect);
  Bind(mapping, "BPUP", &CLx4701::XYPageBack);
  Bind(mapping, "BPDN", &CLx4701::XYPageForward);
  Bind(mapping, "BCPS", &CLx4701::LevelMappingClear);
  Bind(mapping, "B_LA", &CLx4701::LevelMapping);
}

void CLx4701::CreateDisplay() {
  m_display = std::make_unique<CPanelDisplay>(RouteBuilder());
  m_display->SetLocalSalvoManager(&m_localSalvos);
  m_localSalvos.SetLocalSalvoPath(PanelFolder());
  RouteBuilder()->SetLocalSalvoManager(&m_localSalvos);
}

void CLx4701::AfterConfiguration() {
  CRouteBuilder* builder = RouteBuilder();
  builder->SetUserID(Params().userId);
  builder->LoadLocalMDDevices();
}

bool CLx4701::InMultiDestinationState() const {
  const std::int32_t state = State() == kInfo ? m_savedState : State();
  return state >= kMDList && state <= kMDDestEntry;
}

bool CLx4701::ParseFlagLine(const std::string& keyword, std::istream& fields) {
  struct Flag {
    const char* keyword;
    bool CLx4701::*flag;
  };
  static constexpr Flag kFlags[] = {
      {"ENABLE_DL", &CLx4701::m_enableDestLock},
      {"ENABLE_DP", &CLx4701::m_enableDestProtect},
      {"ENABLE_SL", &CLx4701::m_enableSourceLock},
      {"ENABLE_SP", &CLx4701::m_enableSourceProtect},
      {"JUMP_TO_MD_SELECTION", &CLx4701::m_jumpToSelection},
      {"RELEASE_HOLD_AFTER_TAKE", &CLx4701::m_releaseHoldAfterTake},
      {"CONTINUOUS_SCROLLING", &CLx4701::m_continuousScrolling},
      {"USE_BREAKAWAY_ASTERISK", &CLx4701::m_breakawayAsterisk},
      {"CLEAR_PRESET_MAPPING", &CLx4701::m_clearPresetMapping},
  };
  for (const Flag& entry : kFlags) {
    if (keyword == entry.keyword) {
      this->*entry.flag = ReadBool(fields);
      return true;
    }
  }
  return false;
}

bool CLx4701::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (ParseFlagLine(keyword, fields) || ParseRouteBuilderLine(keyword, fields)) return true;
  CRouteBuilder* builder = RouteBuilder();
  if (keyword == "DEF_SRCMST") {
    if (ReadBool(fields)) {
      m_defaultSourceMaster = true;
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "LOCAL_SALVO_PLACEHOLDER") {
    std::int32_t number = 0;
    fields >> number;
    std::string label = ReadTabField(fields);
    builder->AddLocalSalvo({number - 1, 0, label.substr(0, 16), false, {}});
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    std::uint32_t table = 0;
    if (fields >> table) m_aliasDefault = m_nameTable = table;
  } else if (keyword == "SETUP_ACCESS_CODE") {
    // The second code the PIN page accepts besides the system PIN; 0 turns it off.
    std::uint32_t code = 0;
    if (fields >> code) m_accessCode = code % kKeyedLimit;
  } else {
    return false;
  }
  return true;
}

}  // namespace lx::panel
