// The 4742's configuration file (pages, buttons, options, stacked panels) and its local file.
#include <sstream>

#include "Lx4742.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

bool ReadBool(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

// Ties a keyword to the member it sets, so that a plain yes/no option needs one table row and no
// branch of its own.
struct FlagKeyword {
  const char* keyword;
  bool CLx4742::*flag;
};

constexpr std::int32_t kColourCodeOffset = 40;

}  // namespace

// Handles one line at a time. Page lines set the page that the button lines after them join, so
// their order in the file matters. A keyword that is neither page, button, subpanel nor option
// goes on to the route builder. An exception is logged with its line and goes no further, so the
// caller can continue with the next line.
void CLx4742::ParseConfigLine(const std::string& line) {
  Log(llmLxVerboseDebug, "Entering ParseConfigLine().");
  Log(llmLxDebug, "ParseConfigLine() called for config atom " + line);
  std::istringstream fields(line);
  try {
    const std::string keyword = ReadTabField(fields);
    if (keyword == "PAGE_NAME") {
      ParsePageLine(fields);
    } else if (keyword == "PANEL_BUTTON_FUNCTION") {
      ParseButtonLine(fields, m_pages, m_pageUnderConstruction, kButtonCount);
    } else if (keyword == "LX4746_SUBPANEL") {
      ParseSubPanelLine(fields);
    } else if (!ParseOptionLine(keyword, fields)) {
      ParseRouteBuilderLine(keyword, fields);
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("parsing config line (" + line + ")"));
  }
  Log(llmLxVerboseDebug, "Leaving ParseConfigLine().");
}

// Returns true once the keyword is recognised, even if its value was unusable. When it returns
// false nothing after the keyword has been read, so ParseRouteBuilderLine starts at the first
// field.
bool CLx4742::ParseOptionLine(const std::string& keyword, std::istream& fields) {
  static constexpr FlagKeyword kFlags[] = {
      {"USER_MDDEFINABLE", &CLx4742::m_userMDDefinable},
      {"ENABLE_DL", &CLx4742::m_enableDestLock},
      {"ENABLE_DP", &CLx4742::m_enableDestProtect},
      {"RELEASE_HOLD_AFTER_TAKE", &CLx4742::m_releaseHoldAfterTake},
      {"JUMP_TO_MD_SELECTION", &CLx4742::m_jumpToMDSelection},
      {"JUMP_BACK_AFTER_SRCSEL", &CLx4742::m_jumpBackAfterSrcSel},
      {"JUMP_BACK_AFTER_DSTSEL", &CLx4742::m_jumpBackAfterDstSel},
      {"JUMP_BACK_AFTER_TAKE", &CLx4742::m_jumpBackAfterTake},
      {"SRC_DST_IMMEDIATE_TAKE", &CLx4742::m_srcDstImmediateTake},
      {"USE_CATEGORY_COLOR", &CLx4742::m_useCategoryColour},
      {"CLEAR_PRESET_MAPPING", &CLx4742::m_clearPresetMapping},
  };
  for (const FlagKeyword& entry : kFlags) {
    if (keyword == entry.keyword) {
      this->*entry.flag = ReadBool(fields);
      return true;
    }
  }
  PanelSettings& settings = MutableSettings();
  if (keyword == "PANEL_BEHAVIOR_MODEL") {
    const std::string model = ReadTabField(fields);
    // Another model name changes nothing. For a known one the behaviour is set before EnterState,
    // and the previous and salvo return states are taken from the result, so none of them still
    // refers to a state from before this line.
    if (model == "PANEL_STANDALONE_MODE" || model == "STACKING_MASTER_MODE") {
      m_behaviour = model == "STACKING_MASTER_MODE" ? kStackingMaster : kStandalone;
      m_behaviourModel = m_behaviour;
      EnterState(kMDSelection);
      m_previousState = m_salvoReturnState = State();
    }
  } else if (keyword == "PANEL_CONFIG") {
    settings.displayMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
  } else if (keyword == "EN_FORCE_RELEASE") {
    settings.releaseMode = ReadBool(fields) ? ConfigTag("FREL") : ConfigTag("NREL");
  } else if (keyword == "MULTI_DEST_TAKE_MODE" || keyword == "XY_TAKE_MODE") {
    const std::int32_t index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(ReadTabField(fields)));
    (keyword == "XY_TAKE_MODE" ? settings.xyTakeModeIndex : settings.mdTakeModeIndex) = index;
  } else if (keyword == "SAVE_PRESET_DEFAULT") {
    settings.savePresetDefault = ReadBool(fields);
  } else if (keyword == "HOLD_PRESET_DEFAULT") {
    settings.holdPresetDefault = ReadBool(fields);
  } else if (keyword == "USER_PROGRAM") {
    settings.userProgram = ReadBool(fields);
  } else if (keyword == "DEF_SRCMST") {
    // A false value leaves an earlier true one in force.
    if (ReadBool(fields)) {
      m_defaultSourceMaster = true;
      // Switches reverse on at once; ResetTakeOptions does the same at later resets from
      // m_defaultSourceMaster.
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "FILTER_SOURCES") {
    m_filterSources = ReadBool(fields) ? 1 : 0;
  } else if (keyword == "DEFAULT_DST") {
    // The sign of the first number matters to OnDefaultState: positive names a destination,
    // negative asks for the last one, and zero means none.
    fields >> m_defaultDestination >> settings.lastXYDestination;
  } else if (keyword == "THREE_LEVEL_MAP") {
    fields >> m_threeLevelMap[0] >> m_threeLevelMap[1] >> m_threeLevelMap[2];
    // One non-zero level is enough: 0, 5, 0 counts as a map, while 0, 0, 0 switches it off.
    m_threeLevelMapInUse = m_threeLevelMap[0] != 0 || m_threeLevelMap[1] != 0 || m_threeLevelMap[2] != 0;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    // The set is applied only if a number could be read. The name after it is optional; without it
    // the earlier m_aliasSetName stays.
    if (fields >> m_defaultAliasSet) {
      ApplyAliasSet(m_defaultAliasSet);
      if (fields.peek() == '\t') m_aliasSetName = ReadTabField(fields);
    }
  } else {
    return false;
  }
  return true;
}

void CLx4742::ParsePageLine(std::istream& fields) {
  m_pageUnderConstruction = ParsePage(fields, m_pageNames, m_pages, kButtonCount);
}

// Shared by the master and the expansions, which pass their own maps and button counts. Returns
// the page that the following button lines belong to, or 0 for a refused line. No page is stored
// under 0, so ParseButtonLine then skips those buttons as well.
std::int32_t CLx4742::ParsePage(std::istream& fields, std::map<std::int32_t, std::string>& names,
                                std::map<std::int32_t, CButtonArray>& pages, std::int32_t buttonCount) {
  std::int32_t page = 0;
  if (!(fields >> page) || page < 1 || page > kMaxPage) {
    Log(llmLxErrors, "A PAGE_NAME line is skipped: its page number is not one of 1 to " + std::to_string(kMaxPage) +
                         "; its buttons are skipped too.");
    return 0;
  }
  // emplace leaves an existing entry alone: a repeated page number keeps its first name and its
  // buttons, and the lines that follow add to that page.
  names.emplace(page, ReadTabField(fields));
  pages.emplace(page, CButtonArray(buttonCount, &m_deviceIds, &m_categoryIds));
  return page;
}

void CLx4742::ParseButtonLine(std::istream& fields, std::map<std::int32_t, CButtonArray>& pages, std::int32_t page,
                              std::int32_t buttonCount) {
  LxPanelButton button;
  button.function = CConfigAtom::GetButtonFunction(ReadTabField(fields));
  fields >> button.index >> button.params[0] >> button.params[1] >> button.params[2] >> button.params[3];
  // Codes from 40 up are brought down by 40, so 43 is stored as 3 and 40 as 0, while 39 stays as
  // it is.
  if (button.params[3] >= kColourCodeOffset) button.params[3] -= kColourCodeOffset;
  try {
    for (std::string& label : button.labels) {
      // Labels and the flag are optional, and the line may end after any of them; what is absent
      // keeps the value the button was created with.
      if (!fields || fields.peek() == std::char_traits<char>::eof()) break;
      label = ReadTabField(fields);
    }
    if (fields && fields.peek() != std::char_traits<char>::eof()) button.flag = ReadBool(fields) ? 1 : 0;
  } catch (...) {
    // What was read of the labels stays.
  }
  const auto found = pages.find(page);
  if (found == pages.end()) {
    Log(llmLxErrors, "A button function for button index " + std::to_string(button.index) +
                         " is skipped: no PAGE_NAME line came before it.");
    return;
  }
  // Indexes run from 0 to buttonCount - 1 within the panel itself. An expansion's file therefore
  // also counts from 0, not from its place in the stack.
  if (button.index < 0 || button.index >= buttonCount) {
    Log(llmLxErrors, "A button function for button index " + std::to_string(button.index) +
                         " is skipped: the panel has " + std::to_string(buttonCount) + " buttons.");
    return;
  }
  found->second.AddButton(button);
}

void CLx4742::ParseSubPanelLine(std::istream& fields) {
  // A missing or unreadable number leaves 0 here, which the range check below refuses.
  std::int32_t position = 0;
  std::int32_t subPanel = 0;
  fields >> position >> subPanel;
  if (position < 1 || position > kMaxStackingPosition || subPanel <= 0) {
    Log(llmLxErrors, "A LX4746_SUBPANEL line is skipped: stacking position " + std::to_string(position) +
                         " (1 to " + std::to_string(kMaxStackingPosition) + ") or panel ID " +
                         std::to_string(subPanel) + " is out of range.");
    return;
  }
  // Button numbers are computed from the stacking position, so two panels at one position would
  // claim the same numbers. The same panel may appear again; its later position then replaces the
  // earlier one.
  for (const auto& [other, otherPosition] : m_subPanels) {
    if (other != subPanel && otherPosition == position) {
      Log(llmLxErrors, "A LX4746_SUBPANEL line is skipped: stacking position " + std::to_string(position) +
                           " is panel " + std::to_string(other) + "'s already.");
      return;
    }
  }
  m_subPanels[subPanel] = position;
  if (Params().host) Params().host->Stack().SetDependency(Params().panelId, {subPanel, position});
}

void CLx4742::RegisterStackClients() {
  if (!Params().host) return;
  CPanelStack& stack = Params().host->Stack();
  for (const StackClient& client : stack.ClientsOf(Params().panelId)) {
    stack.CreateStartupEvent(client.clientId);
    Log(llmLxSystemEvents, "Adding 4746 client " + std::to_string(client.clientId) +
                               " to 4742 server map of clients for " + std::to_string(Params().panelId));
  }
}

// Levels are checked and salvos added only when the local file could be read. The illumination is
// sent either way, so the panel gets the current levels even without a file.
void CLx4742::LoadLocalConfig() {
  if (const std::optional<Lx4742LocalSettings> local = ReadLx4742LocalFile(LocalFilePath())) {
    ApplyLx4742Levels(*local, &m_levels);
    m_levels.CheckAtLoad();
    AddLocalSalvos(local->salvos);
  }
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// Differs from LoadLocalConfig in two ways: the salvos are left alone, and the levels are checked
// even if there was no file to read.
void CLx4742::ReloadIllumination() {
  if (const std::optional<Lx4742LocalSettings> local = ReadLx4742LocalFile(LocalFilePath())) {
    ApplyLx4742Levels(*local, &m_levels);
  }
  m_levels.CheckAtReload();
  SendIllumination();
}

bool CLx4742::SaveLocalConfig() {
  // Held across formatting and writing, so that the levels and salvo rows in the file belong
  // together as far as other holders of this lock are concerned.
  std::lock_guard guard(PanelLock());
  return WriteLocalFile(FormatLx4742LocalFile(m_levels, LocalSalvoRows()));
}

}  // namespace lx::panel
