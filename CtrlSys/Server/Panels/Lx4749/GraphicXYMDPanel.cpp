/*
 * Runs a graphic button panel as a state machine: a pair of state and button function is bound to
 * a member handler, and a press is answered by the binding of the current state. Configuration
 * lines fill the settings and the numbered button pages, then the panel's local file adds
 * illumination, colours, the last destination and the local salvos. Redraw turns state, routes and
 * page into lamps, label cells and display text, and the senders pass a part on when its shadow
 * finds it due. The lamp rules start from the same bindings as the presses, so a change in
 * FillStateTable can also change what is lit.
 */
#include "GraphicXYMDPanel.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "LabelLayout.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

// While m_configPage holds this value no page is open, and PANEL_BUTTON_FUNCTION lines are passed
// over.
constexpr std::int32_t kPageFamilyNone = -1;

// The tag of four characters (0 for another length).
std::int32_t TagOf(std::string_view text) {
  if (text.size() != 4) return 0;
  // A string_view need not end in a zero, so the four characters are copied and closed with one;
  // the array then has the same shape as a literal such as "D_MD".
  const char tag[5] = {text[0], text[1], text[2], text[3], 0};
  return ConfigTag(tag);
}

bool ReadFlagField(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

// Ties a keyword to the bool member it sets, so that ParseCommonLine can handle the plain flags in
// one loop and a new one needs just a row in its table.
struct FlagSetting {
  const char* keyword;
  bool CGraphicXYMDPanel::*flag;
};

}  // namespace

// Takes the rest of the line after the four numbers. The stream then stands before a tab, so
// parts[0] is what precedes it and the label lines begin at parts[1]: from a tab, "CAM", a tab and
// "1" come an empty part, "CAM" and "1", which make labels[0] "CAM" and labels[1] "1".
void ReadButtonTexts(std::istream& fields, LxPanelButton* button) {
  std::string rest;
  std::getline(fields, rest);
  std::vector<std::string> parts(1);
  for (const char c : rest) {
    // Only tabs separate, and only printable ASCII is kept: a carriage return at the line's end or
    // a byte of a multi-byte character is dropped without a replacement.
    if (c == '\t') {
      parts.emplace_back();
    } else if (c >= 0x20 && c < 0x7F) {
      parts.back().push_back(c);
    }
  }
  for (std::size_t line = 0; line < button->labels.size(); ++line) {
    // A label the line does not give is emptied, so the button never keeps an older text.
    button->labels[line] = line + 1 < parts.size() ? parts[line + 1] : std::string();
  }
  button->flag = parts.size() > 4 && CConfigAtom::GetBool(parts[4]) ? 1 : 0;
}

// The sizes come from the shape's traits: one table of handler names for each state, one label
// cell and one layout code for each button. Both remembered states begin as the start state, so a
// return before any change of state still leads to a valid one. The layout codes need a first
// value because ComputeLayoutCodes hands the former code to LabelLayoutCode.
CGraphicXYMDPanel::CGraphicXYMDPanel(const GraphicModelShape& shape)
    : CLxPanelModel(shape.traits),
      m_savedState(shape.startState),
      m_stateBeforeSalvo(shape.startState),
      m_shape(shape),
      m_cellNames(static_cast<std::size_t>(shape.traits.stateCount)),
      m_labels(shape.traits.buttonCount),
      m_layoutCodes(static_cast<std::size_t>(shape.traits.buttonCount), 3) {
  SetState(shape.startState);
  // Holds until a PANEL_CONFIG line names another display mode.
  MutableSettings().displayMode = ConfigTag("D_MD");
}

// Called here because this class's members still exist; by the time the base class destructor runs
// they are gone.
CGraphicXYMDPanel::~CGraphicXYMDPanel() { FinalDestruct(); }

// The state table ---------------------------------------------------------------------------------

void CGraphicXYMDPanel::Bind(std::initializer_list<std::int32_t> states, const char* tag, const char* name,
                             Handler handler, Lamp lamp) {
  // The tag is used in two forms: the number keys the state table, and its function code indexes
  // the names that HandlerName reads for the lamps. Both are written for the same states; if one
  // were left out, presses and lamps would follow different rules.
  const std::int32_t functionTag = TagOf(tag);
  const std::size_t code = static_cast<std::size_t>(CConfigAtom::ButtonFunctionCode(functionTag));
  for (std::int32_t state : states) {
    // A state outside the model's stateCount is skipped, so the one shared table can serve models
    // with fewer states.
    if (state < 0 || state >= static_cast<std::int32_t>(m_cellNames.size())) continue;
    // Only the pointer is stored, here and in the lambda below, so the name must live as long as
    // the panel. LX_CELL meets this with a string literal.
    m_cellNames[static_cast<std::size_t>(state)].names[code] = name;
    StateTable().Bind(state, functionTag, [this, handler, lamp, name](LxPanelButton* button) {
      // Runs at each press, not at binding time. A missing button always ends here; a dark one
      // ends here only under kLitOnly, while under kAnyLamp its handler still runs.
      const int lit = CheckLitButton(button);
      if (lit == kNoButton || (lit == kDarkButton && lamp == Lamp::kLitOnly)) return lit;
      Log(llmLxVerboseDebug, std::string("Entering ") + name + "().");
      (this->*handler)(*button);
      return kHandled;
    });
  }
}

// Gives one handler to every function tag the configuration knows, apart from the ignored ones.
// The list and menu states use it because there a button counts by its position, whatever function
// the page behind gave it.
void CGraphicXYMDPanel::BindAllBut(std::int32_t state, std::initializer_list<const char*> ignored, const char* name,
                                   Handler handler, Lamp lamp) {
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    const std::string text = TagText(tag);
    const bool skip = std::any_of(ignored.begin(), ignored.end(), [&](const char* t) { return text == t; });
    // The text is a local string, which is enough because Bind only turns the tag into a number;
    // what it keeps is the handler name.
    if (!skip) Bind({state}, text.c_str(), name, handler, lamp);
  }
}

// An empty result means that the function has no handler in this state, which ComputeLamps reads
// as a button not to be lit.
std::string_view CGraphicXYMDPanel::HandlerName(std::int32_t state, std::int32_t tag) const {
  if (state < 0 || state >= static_cast<std::int32_t>(m_cellNames.size())) return {};
  const char* name =
      m_cellNames[static_cast<std::size_t>(state)].names[static_cast<std::size_t>(CConfigAtom::ButtonFunctionCode(tag))];
  return name ? std::string_view(name) : std::string_view();
}

// Expands to two arguments, the handler's name as text and its member pointer, so the logged name
// cannot drift from the function called: LX_CELL(OnMenu) gives "OnMenu",
// &CGraphicXYMDPanel::OnMenu.
#define LX_CELL(handler) #handler, &CGraphicXYMDPanel::handler

void CGraphicXYMDPanel::FillStateTable() {
  using L = Lamp;
  // The element type is spelled out because auto makes the braces an initializer_list of whatever
  // they hold, and Bind accepts only a list of std::int32_t.
  const auto xy = {std::int32_t{kXY}};
  const auto md = {std::int32_t{kMD}};
  // XY operation.
  Bind(xy, "BSRC", LX_CELL(OnSourceXY));
  Bind(xy, "BDST", LX_CELL(OnDestinationXY));
  Bind(xy, "B_SD", LX_CELL(OnSourceDestXY));
  Bind(xy, "B_DP", LX_CELL(OnDestProtectXY));
  Bind(xy, "B_DL", LX_CELL(OnDestLockXY));
  Bind(xy, "BPSC", LX_CELL(OnPreviousSourceXY));
  Bind(xy, "BSAV", LX_CELL(OnSavePresetXY));
  Bind(xy, "BTKE", LX_CELL(OnTakeXY));
  Bind(xy, "BCTG", LX_CELL(OnCategoryXY));
  Bind(xy, "BSEL", LX_CELL(OnSelectionXY));
  Bind(xy, "BPRL", LX_CELL(OnPresetReleaseXY));
  Bind(xy, "BCPS", LX_CELL(OnClearPresetXY));
  Bind(xy, "B_FS", LX_CELL(OnFreeSourceXY));
  Bind(xy, "BQSR", LX_CELL(OnQuickSourceXY));
  Bind({kXY, kLevelAssignSource, kLevelAssignDest}, "B_LA", LX_CELL(OnLevelAssign), L::kAnyLamp);
  Bind({kXY, kXYSourceSuffix}, "BLVR", LX_CELL(OnLevelExpander));
  Bind({kXY, kXYSourceSuffix}, "BLCT", LX_CELL(OnLevelsContract));
  Bind({kXY, kXYSourceSuffix, kXYDestSuffix}, "BHLD", LX_CELL(OnHoldPresetXY));
  Bind({kXY, kLevelAssignSource, kLevelAssignDest}, "BPUP", LX_CELL(OnPageUpXY));
  Bind({kXY, kLevelAssignSource, kLevelAssignDest}, "BPDN", LX_CELL(OnPageDownXY));
  // Multi-destination operation.
  Bind(md, "BSRC", LX_CELL(OnSourceMD));
  Bind(md, "BDST", LX_CELL(OnDestinationMD));
  Bind(md, "B_SD", LX_CELL(OnSourceDestMD));
  Bind(md, "B_DP", LX_CELL(OnDestProtectMD));
  Bind(md, "B_DL", LX_CELL(OnDestLockMD));
  Bind(md, "BPSC", LX_CELL(OnPreviousSourceMD));
  Bind(md, "BSAV", LX_CELL(OnSavePresetMD));
  Bind(md, "BTKE", LX_CELL(OnTakeMD));
  Bind(md, "BCTG", LX_CELL(OnCategoryMD));
  Bind(md, "BSEL", LX_CELL(OnSelectionMD));
  Bind(md, "BPUP", LX_CELL(OnPageUpMD));
  Bind(md, "BPDN", LX_CELL(OnPageDownMD));
  Bind(md, "BPRL", LX_CELL(OnPresetReleaseMD));
  Bind(md, "BCPS", LX_CELL(OnClearPresetMD));
  Bind(md, "B_FS", LX_CELL(OnFreeSourceMD));
  Bind(md, "BQSR", LX_CELL(OnQuickSourceMD));
  Bind({kMD, kMDSourceSuffix, kMDDestSuffix}, "BHLD", LX_CELL(OnHoldPresetMD));
  // Both.
  Bind({kXY, kMD}, "BSVO", LX_CELL(OnSalvo));
  Bind({kXY, kMD}, "BCHP", LX_CELL(OnChop), L::kAnyLamp);
  Bind({kXY, kMD}, "BBCT", LX_CELL(OnBroadcast), L::kAnyLamp);
  Bind({kXY, kMD}, "BREV", LX_CELL(OnReverse), L::kAnyLamp);
  Bind({kXY, kMD}, "BMDE", LX_CELL(OnXYMDMode));
  Bind({kXY, kMD}, "BANT", LX_CELL(OnAliasNamesToggle));
  Bind({kXY, kMD, kSalvoArmed}, "BDFS", LX_CELL(OnDefaultState));
  Bind({kXY, kMD, kSalvoArmed}, "BMNU", LX_CELL(OnMenu));
  Bind({kXY, kMD, kSalvoArmed}, "BCLR", LX_CELL(OnBack));
  Bind({kXY, kMD, kSalvoArmed}, "BTNB", LX_CELL(OnBack));
  Bind({kXY, kMD, kSalvoArmed}, "BINF", LX_CELL(OnInfo));
  Bind({kXY, kMD, kSalvoArmed, kInfo}, "BNGT", LX_CELL(OnNavigate));
  Bind({kXY, kMD, kSalvoArmed, kInfo}, "BGNT", LX_CELL(OnNavigate));
  // Among the shared bindings this is the only one that names kPanelLocked, so a locked panel
  // answers no other function unless the model adds one.
  Bind({kXY, kMD, kSalvoArmed, kInfo, kLevelAssignSource, kLevelAssignDest, kPanelLocked}, "BPLK",
       LX_CELL(OnPanelLock));
  // Categories, lists and suffix pages.
  BindAllBut(kXYSourceList, CatchAllIgnored(), LX_CELL(OnSourceCategoryListXY));
  BindAllBut(kXYDestList, CatchAllIgnored(), LX_CELL(OnDestCategoryListXY));
  BindAllBut(kMDSourceList, CatchAllIgnored(), LX_CELL(OnSourceCategoryListMD));
  BindAllBut(kMDDestList, CatchAllIgnored(), LX_CELL(OnDestCategoryListMD));
  Bind({kXYSourceSuffix}, "BTKE", LX_CELL(OnTakeXYCategory));
  Bind({kXYSourceSuffix}, "BCLR", LX_CELL(OnClearSourceSuffixXY), L::kAnyLamp);
  Bind({kXYSourceSuffix}, "BCTG", LX_CELL(OnSourceSuffixXY));
  Bind({kXYSourceSuffix, kXYDestSuffix}, "BCPS", LX_CELL(OnClearPresetXYCategory));
  Bind({kXYSourceSuffix, kXYDestSuffix}, "BTNB", LX_CELL(OnBackCategoryXY), L::kAnyLamp);
  Bind({kXYDestSuffix}, "BCLR", LX_CELL(OnClearDestSuffixXY), L::kAnyLamp);
  Bind({kXYDestSuffix}, "BCTG", LX_CELL(OnDestSuffixXY));
  Bind({kMDSourceSuffix}, "BTKE", LX_CELL(OnTakeMDCategory));
  Bind({kMDSourceSuffix}, "BCLR", LX_CELL(OnClearSourceSuffixMD), L::kAnyLamp);
  Bind({kMDSourceSuffix}, "BCTG", LX_CELL(OnSourceSuffixMD));
  Bind({kMDSourceSuffix, kMDDestSuffix}, "BCPS", LX_CELL(OnClearPresetMDCategory));
  Bind({kMDSourceSuffix, kMDDestSuffix}, "BTNB", LX_CELL(OnBackCategoryMD), L::kAnyLamp);
  Bind({kMDDestSuffix}, "BCLR", LX_CELL(OnClearDestSuffixMD), L::kAnyLamp);
  Bind({kMDDestSuffix}, "BCTG", LX_CELL(OnDestSuffixMD));
  // The page-number entry (only the 4754 enters it).
  Bind({kMDPageNumber}, "BCLR", LX_CELL(OnClearPageNumberMD), L::kAnyLamp);
  Bind({kMDPageNumber}, "BCTG", LX_CELL(OnPageNumberDigitMD));
  Bind({kMDPageNumber}, "BTNB", LX_CELL(OnBackPageNumber), L::kAnyLamp);
  // Menu, salvo, level assign, info.
  // The menu's lamps show what a key can do now; where the menu's own pages are drawn, its handler
  // knows the keys of each page, so that BRIGHTER at the brightest level still sends the levels
  // again. The models that draw a smaller menu on their labels act on its lit keys only.
  BindAllBut(kMenu, CatchAllIgnored(), LX_CELL(OnMenuButton), m_shape.pageRuleSets ? L::kAnyLamp : L::kLitOnly);
  Bind({kSalvoArmed}, "BSVO", LX_CELL(OnSalvoArmed), L::kAnyLamp);
  Bind({kSalvoArmed}, "BTKE", LX_CELL(OnTakeSalvo));
  Bind({kLevelAssignSource, kLevelAssignDest}, "BSEL", LX_CELL(OnSelectionLevelAssign));
  Bind({kLevelAssignSource, kLevelAssignDest}, "BCPS", LX_CELL(OnCancelLevelAssign));
  Bind({kInfo}, "BINF", LX_CELL(OnInfoClose));
  // Comes last, so a model's Bind for a state and function already bound above replaces the
  // handler name stored for that cell.
  BindModelCells();
}

// Configuration -----------------------------------------------------------------------------------

void CGraphicXYMDPanel::ParseConfigLine(const std::string& line) {
  Log(llmLxVerboseDebug, "Entering ParseConfigLine().");
  Log(llmLxDebug, "ParseConfigLine() called for config atom " + line);
  std::istringstream fields(line);
  // An exception costs only the line that raised it: it is logged with the line's text and the
  // next line can still be parsed. Settings already assigned from that line stay assigned.
  try {
    const std::string keyword = ReadTabField(fields);
    // The order decides who gets a keyword: first the model's own device type, then the shared
    // keywords, and ParseOwnLine only for what those leave. A model keyword spelled like a shared
    // one would never reach ParseOwnLine.
    if (keyword == Traits().deviceType) {
      fields >> MutableSettings().modelValue;
    } else if (!ParseCommonLine(keyword, fields)) {
      ParseOwnLine(keyword, fields);
    }
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("parsing configuration line (" + line + ")"));
  }
  Log(llmLxVerboseDebug, "Leaving ParseConfigLine().");
}

// Reads one button and stores it in the page given. The range covers firstIndex up to but not
// including endIndex and applies after the offset: with offset 32 and the range 32 to 64, index 31
// becomes 63 and is taken, while 32 becomes 64 and is refused. Without a page the line is still
// read and checked, and true comes back, but nothing is stored.
bool CGraphicXYMDPanel::ParseButtonLine(std::istream& fields, CButtonArray* page, std::int32_t indexOffset,
                                        std::int32_t firstIndex, std::int32_t endIndex, bool reduceColour) {
  LxPanelButton button;
  button.function = CConfigAtom::GetButtonFunction(ReadTabField(fields));
  std::int32_t index = -1;
  // The raw index is tested for itself because the offset could lift a negative one into the
  // range: -1 with offset 32 is 31.
  if (!(fields >> index) || index < 0 || index + indexOffset < firstIndex || index + indexOffset >= endIndex) {
    Log(llmLxErrors, "A button function for button index " + std::to_string(index) + " is skipped: it is not one of " +
                         std::to_string(endIndex - firstIndex) + " buttons.");
    return false;
  }
  button.index = index + indexOffset;
  // If a number is missing the stream fails, and ReadButtonTexts then finds nothing to read: the
  // button is still added, with empty labels and flag 0.
  for (int p = 0; p < 4; ++p) fields >> button.params[static_cast<std::size_t>(p)];
  // Colour codes from 40 up are brought down by 40 on request: 41 becomes 1, while 39 stays 39.
  if (reduceColour && button.params[3] > 39) button.params[3] -= 40;
  ReadButtonTexts(fields, &button);
  if (page) page->AddButton(button);
  return true;
}

void CGraphicXYMDPanel::StartPage(std::istream& fields) {
  std::int32_t number = 0;
  if (!(fields >> number)) return;
  // Set before the test for a repeat, so that the button lines after a repeated PAGE_NAME go to
  // the table that page already has. A line without a readable number leaves the former page open.
  m_configPage = number;
  std::string name = ReadTabField(fields);
  if (m_pages.count(number) != 0) return;  // a repeated number keeps its first name and table
  // The map owns the page's table, and every page is built with pointers to the same two id
  // members of the panel.
  m_pages[number] = ButtonPage{std::move(name), std::make_unique<CButtonArray>(Traits().buttonCount, &m_deviceIds,
                                                                         &m_categoryIds)};
}

// The result tells whether the keyword was known, not whether its value was good. Only
// ParseRouteBuilderLine can give false here, and that sends the line on to ParseOwnLine.
bool CGraphicXYMDPanel::ParseCommonLine(const std::string& keyword, std::istream& fields) {
  static constexpr FlagSetting kFlags[] = {
      {"USER_MDDEFINABLE", &CGraphicXYMDPanel::m_userMDDefinable},
      {"ENABLE_DL", &CGraphicXYMDPanel::m_enableLock},
      {"ENABLE_DP", &CGraphicXYMDPanel::m_enableProtect},
      {"RELEASE_HOLD_AFTER_TAKE", &CGraphicXYMDPanel::m_releaseHoldAfterTake},
      {"JUMP_TO_MD_SELECTION", &CGraphicXYMDPanel::m_jumpToMDSelection},
      {"JUMP_BACK_AFTER_SRCSEL", &CGraphicXYMDPanel::m_jumpBackAfterSourceSelection},
      {"JUMP_BACK_AFTER_DSTSEL", &CGraphicXYMDPanel::m_jumpBackAfterDestSelection},
      {"JUMP_BACK_AFTER_TAKE", &CGraphicXYMDPanel::m_jumpBackAfterTake},
      {"SRC_DST_IMMEDIATE_TAKE", &CGraphicXYMDPanel::m_immediateTake},
      {"CLEAR_PRESET_MAPPING", &CGraphicXYMDPanel::m_clearPresetMapping},
  };
  PanelSettings& settings = MutableSettings();
  for (const FlagSetting& entry : kFlags) {
    if (keyword == entry.keyword) {
      this->*entry.flag = ReadFlagField(fields);
      return true;
    }
  }
  if (keyword == "PAGE_NAME") {
    StartPage(fields);
  } else if (keyword == "PANEL_BUTTON_FUNCTION") {
    const auto page = m_pages.find(m_configPage);
    // Button lines before the first PAGE_NAME have no table to go to and are passed over, yet they
    // count as handled.
    if (m_configPage != kPageFamilyNone && page != m_pages.end()) {
      // The function field is read ahead to notice a BVSP button, then the stream is set back
      // because ParseButtonLine reads the same field again. The divider is noted even if the
      // button line is refused afterwards.
      std::streampos start = fields.tellg();
      std::string function = ReadTabField(fields);
      if (CConfigAtom::GetButtonFunction(function) == ConfigTag("BVSP")) m_pagingDivider = true;
      fields.seekg(start);
      ParseButtonLine(fields, page->second.buttons.get(), 0, 0, Traits().buttonCount);
    }
  } else if (keyword == "PANEL_CONFIG") {
    settings.displayMode = CConfigAtom::GetDisplayMode(ReadTabField(fields));
  } else if (keyword == "EN_FORCE_RELEASE") {
    settings.releaseMode = ConfigTag(ReadFlagField(fields) ? "FREL" : "NREL");
  } else if (keyword == "MULTI_DEST_TAKE_MODE" || keyword == "XY_TAKE_MODE") {
    // The setting keeps the mode's index, not the mode itself; AfterConfiguration converts it back
    // when it hands the modes to the route builder.
    const std::int32_t index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(ReadTabField(fields)));
    (keyword == "XY_TAKE_MODE" ? settings.xyTakeModeIndex : settings.mdTakeModeIndex) = index;
  } else if (keyword == "SAVE_PRESET_DEFAULT") {
    settings.savePresetDefault = ReadFlagField(fields);
  } else if (keyword == "HOLD_PRESET_DEFAULT") {
    settings.holdPresetDefault = ReadFlagField(fields);
  } else if (keyword == "USER_PROGRAM") {
    settings.userProgram = ReadFlagField(fields);
  } else if (keyword == "DEF_SRCMST") {
    if (ReadFlagField(fields)) {  // a false value leaves an earlier true one in force
      m_sourceMasterDefault = true;
      // One number carries two exclusive choices: the lamp rules show 1 on BREV and 2 on BBCT, so
      // both can never be lit as switched on.
      m_takeFlags[0] = 1;
    }
  } else if (keyword == "FILTER_SOURCES") {
    m_filterSources = ReadFlagField(fields) ? 1 : 0;
  } else if (keyword == "DEFAULT_DST") {
    // A line that ends after the first number leaves m_xyDestination as it was.
    fields >> m_defaultDestination >> m_xyDestination;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    fields >> m_defaultAliasSet;
    fields.get();
    m_defaultAliasText = ReadTabField(fields);
    m_aliasSet = m_defaultAliasSet;
    ApplyAliasSet(m_aliasSet);
  } else if (keyword == "MULTI_DEST_LIMIT") {
    std::int32_t limit = 0;
    // The limit is forced into 0 to kMaxLimit and given to both the builder and its
    // multi-destination route, so that the two agree. Without a route builder the line is read and
    // has no effect.
    if (fields >> limit && RouteBuilder()) {
      limit = std::clamp(limit, 0, CMultiDstRoute::kMaxLimit);
      RouteBuilder()->SetMultiDestLimit(limit);
      RouteBuilder()->MDRoute().SetMultiDestLimit(limit);
    }
  } else {
    return ParseRouteBuilderLine(keyword, fields);
  }
  return true;
}

// The local file ----------------------------------------------------------------------------------

void CGraphicXYMDPanel::LoadLocalConfig() {
  // A value replaces the present one only where the file has it. With no readable file everything
  // stays as it is, and the illumination is still applied and sent, so the panel always gets a set
  // of levels.
  if (const std::optional<GraphicLocalSettings> local = ReadGraphicLocalFile(LocalFilePath())) {
    if (local->illumination) MutableSettings().illumination = *local->illumination;
    if (local->colours) m_colours = *local->colours;
    // The destination last set is the start's (DEFAULT_DST -1); a later reading (a salvo
    // button's) leaves the one in use.
    if (local->xyDestination && HealthState() != chsLxOK) m_xyDestination = *local->xyDestination;
    AddLocalSalvos(local->salvos);
    if (local->skippedSalvos > 0) {
      Log(llmLxErrors, std::to_string(local->skippedSalvos) + " salvo line(s) of " + LocalFilePath() +
                           " skipped: no label.");
    }
  }
  ApplyIllumination();
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// Takes back only illumination and colours from the file and leaves destination and salvos alone,
// which lets the menu use it for CANCEL and on leaving. Colours the file does not hold stay as
// they are in memory.
void CGraphicXYMDPanel::LoadIllumination() {
  if (const std::optional<GraphicLocalSettings> local = ReadGraphicLocalFile(LocalFilePath())) {
    if (local->illumination) MutableSettings().illumination = *local->illumination;
    m_colours = local->colours.value_or(m_colours);
  }
  ApplyIllumination();
  SendIllumination();
}

// Writes the whole file from the present values under the panel's lock. A caller that only wants
// to store a salvo therefore also stores the colours and the destination as they stand at that
// moment.
bool CGraphicXYMDPanel::SaveLocalConfig() {
  std::lock_guard guard(PanelLock());
  return WriteLocalFile(FormatGraphicLocalFile(Traits().deviceType, Settings().illumination, m_colours,
                                               m_xyDestination, LocalSalvoRows()));
}

// The button and display levels come from their two members, not straight from the illumination
// setting. Each colour level is cut to one byte, so a level must stay within 0 to 255.
std::vector<std::uint8_t> CGraphicXYMDPanel::IlluminationPayload() const {
  LabelIllumination levels;
  levels.buttonHigh = m_buttonLevel;
  levels.buttonLow = m_displayLevel;
  for (std::size_t row = 0; row < levels.lcd.size(); ++row) levels.lcd[row] = static_cast<std::uint8_t>(m_colours[row]);
  return LabelIlluminationPayload(levels);
}

HRESULT CGraphicXYMDPanel::SendIllumination() {
  // S_FALSE is a success code, so a call before there is a session does not look like a failed
  // send.
  if (!Params().session) return S_FALSE;
  return SendLogged(kIllumination, IlluminationPayload());
}

// Start-up and the frame's hooks ------------------------------------------------------------------

void CGraphicXYMDPanel::AfterConfiguration() {
  // Must follow the configuration lines, because the take modes come from them, and needs a route
  // builder, which is used without a test. The salvo folder is set before the builder gets the
  // salvo manager, and the multi-destination entries are deselected after the local devices are
  // loaded, so none starts out selected.
  CRouteBuilder* builder = RouteBuilder();
  builder->SetUserID(Params().userId);
  // The cast relies on the take mode index and the values of LxTakeMode running in the same order.
  builder->SetXYTakeMode(static_cast<LxTakeMode>(Settings().xyTakeModeIndex));
  builder->SetMDTakeMode(static_cast<LxTakeMode>(Settings().mdTakeModeIndex));
  Log(llmLxDebug, "Calling LoadLocalMDDevices().");
  builder->LoadLocalMDDevices();
  Log(llmLxDebug, "Calling SetLocalSalvoManager() on route builder.");
  m_localSalvos.SetLocalSalvoPath(PanelFolder());
  // The builder receives the address of a member, so it must not use the manager after this panel
  // is gone.
  builder->SetLocalSalvoManager(&m_localSalvos);
  builder->MDRoute().DeselectAllMDDests();
}

// Calls the BDFS handler directly with a made-up lit button, past the state table and its lamp
// test, so it works from any state, also one where BDFS is not bound. The button is a local, and
// the handler must not keep a reference to it.
void CGraphicXYMDPanel::ResetToDefaultState() {
  LxPanelButton start;
  start.function = ConfigTag("BDFS");
  start.lamp = 0x22;
  OnDefaultState(start);
}

// While the info page is open the state behind it decides. The range test relies on the
// multi-destination states standing together in the enumeration: a state inserted between
// kMDPageNumber and kMDDestSuffix would count as one of them.
bool CGraphicXYMDPanel::InMultiDestinationState() const {
  const std::int32_t state = State() == kInfo ? m_savedState : State();
  return state >= kMDPageNumber && state <= kMDDestSuffix;
}

// Nothing is sent here. Forgetting the three shadows makes the next send go out even if its
// content equals what was sent last.
void CGraphicXYMDPanel::ClearScreens() {
  Buttons().ClearAllLamps();
  m_lampPart.Forget();
  m_labelShadow.Forget();
  m_textShadow.Forget();
}

// The panel is about to take a download: it gets what it shows now, whatever was sent before.
void CGraphicXYMDPanel::ShowDownloadScreen() {
  m_lampPart.Forget();
  m_labelShadow.Forget();
  m_textShadow.Forget();
  // Unlike Redraw this recomputes nothing: m_lamps, the display text and the label cells go out as
  // the last drawing left them, unless SendText finds route text to refresh.
  SendLamps();
  SendText();
  SendLabels();
}

// Pages -------------------------------------------------------------------------------------------

void CGraphicXYMDPanel::GoToPage(std::int32_t page) {
  m_page = page;
  const auto found = m_pages.find(page);
  if (found == m_pages.end()) return;  // an unknown page changes only the number
  // Only the first buttonCount buttons are exchanged; buttons beyond them keep what they have.
  // Lamps and labels on the panel follow with the next redraw.
  Buttons().ReplaceFirstButtons(*found->second.buttons, Traits().buttonCount);
}

void CGraphicXYMDPanel::ReturnToPageOne() {
  GoToPage(1);
  m_pageHistory.clear();
}

// Looks only at the buttons now in place, so it covers the page shown and has to run again after
// GoToPage to take in another page's salvos.
void CGraphicXYMDPanel::RegisterPageSalvos() {
  for (std::int32_t index = 0; index < Traits().buttonCount; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    if (button && button->index >= 0 && button->function == ConfigTag("BSVO")) {
      RouteBuilder()->AddSystemSalvo(button->params[0], index);
    }
  }
}

// Counts the BSEL buttons of the page now shown, within the first entryButtons places. A page
// without any gives 0, so a caller that divides by the result must allow for that.
std::int32_t CGraphicXYMDPanel::EntriesPerPage() {
  std::int32_t entries = 0;
  for (std::int32_t index = 0; index < m_shape.entryButtons; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    if (button && button->index >= 0 && button->function == ConfigTag("BSEL")) ++entries;
  }
  return entries;
}

// Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 are 32 ms.
// The flag lets the very first step through. A refused step does not renew the time, so quick
// repeated presses still step once per interval instead of being held off for good.
bool CGraphicXYMDPanel::PagingDebounceElapsed() {
  const std::uint32_t now = GetTickCount();
  if (m_lastListStepSet && now - m_lastListStep < kPagingDebounceMs) return false;
  m_lastListStep = now;
  m_lastListStepSet = true;
  return true;
}

// Drawing -----------------------------------------------------------------------------------------

void CGraphicXYMDPanel::SetButtonLampColour(std::int32_t button, std::int32_t colourCode) {
  static constexpr std::array<std::int32_t, 14> kLamps{0x22, 0x12, 0x21, 0x11, 0x26, 0x16, 0x25,
                                                       0x15, 0x24, 0x14, 0x27, 0x17, 0x28, 0x18};
  // Codes count from 1 and the table from 0: code 7, which Redraw uses for the lock button, takes
  // entry 6, that is 0x25. Any other code leaves the lamp as it was.
  if (colourCode < 1 || colourCode > 14) return;
  Buttons().SetLampRange(button, button, kLamps[static_cast<std::size_t>(colourCode - 1)]);
}

// A button is lit where its function has a handler in the current state, so that the lamps are
// the panel's rules; lock and protect only when enabled and a destination is there. The active
// (bright) form marks what is chosen or switched on.
void CGraphicXYMDPanel::ComputeLamps() {
  CRouteBuilder& builder = *RouteBuilder();
  const CSingleDstRoute& xy = builder.XYRoute();
  std::set<std::int32_t> sources;  // preset or current on some level of the XY destination
  for (std::int32_t slot = 0; slot < xy.GetSlotCount(); ++slot) {
    sources.insert(xy.GetPresetDeviceAtSlot(slot));
    // Sources are asked for by destination level, not by slot, so the slot is first turned into
    // its level. The set gathers all levels, so with different sources on two levels both buttons
    // can show as active.
    sources.insert(xy.GetSourceDevice(xy.GetDestLevelAtSlot(slot)));
  }
  const bool hasDestination = xy.DestinationDevice() > 0 || builder.MDRoute().CountSelectedEntries() > 0;
  // In the lists and the menu every button is a position; none shows a choice.
  const std::int32_t state = State();
  // Here the function a button carries belongs to the page behind, so its active form would mark
  // something the list does not show.
  const bool positions = state == kXYSourceList || state == kXYDestList || state == kMDSourceList ||
                         state == kMDDestList || state == kMenu;
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const std::int32_t f = button->function;
    const std::int32_t p1 = button->params[0];
    bool lit = !HandlerName(State(), f).empty();
    if (f == ConfigTag("B_DL")) lit = lit && m_enableLock && hasDestination;
    if (f == ConfigTag("B_DP")) lit = lit && m_enableProtect && hasDestination;
    bool active = false;
    if (f == ConfigTag("BSRC") || f == ConfigTag("BQSR")) active = p1 > 0 && sources.count(p1) != 0;
    if (f == ConfigTag("BDST")) active = p1 > 0 && p1 == xy.DestinationDevice();
    if (f == ConfigTag("BTKE")) active = builder.XYRoute().CountTakeableLevels() > 0 ||
                                         builder.MDRoute().CountTakeableLevels() > 0 || State() == kSalvoArmed;
    if (f == ConfigTag("BHLD")) active = InMultiDestinationState() ? m_mdHold : m_manualLevelSelect;
    if (f == ConfigTag("BSAV")) active = m_presetHold;
    if (f == ConfigTag("BCHP")) active = m_takeFlags[1] != 0;
    if (f == ConfigTag("BBCT")) active = m_takeFlags[0] == 2;
    if (f == ConfigTag("BREV")) active = m_takeFlags[0] == 1;
    if (f == ConfigTag("BSVO")) active = index == m_armedSalvo && State() == kSalvoArmed;
    button->lamp = lit ? ButtonLamp(*button, active && !positions) : kLampDark;
    if (state == kXY || state == kMD) {
      // On the two main pages this answer replaces the lamp worked out above; only a function
      // MainPageLamp has no rule for keeps it. A changed rule for those pages therefore has to be
      // made there.
      if (const std::optional<std::uint8_t> lamp = MainPageLamp(*button, state == kMD)) button->lamp = *lamp;
    }
  }
  // The page rules below run after the general loop and can overwrite its lamps, so their place at
  // the end matters. Models without rule sets keep the general result.
  if (!m_shape.pageRuleSets) return;
  switch (state) {
    case kXY:
    case kMD: ShowListPagingLamps(state == kMD); break;
    case kXYSourceSuffix:
    case kMDSourceSuffix:
    case kXYDestSuffix:
    case kMDDestSuffix:
      ComputeSuffixPageLamps(state == kXYSourceSuffix || state == kMDSourceSuffix,
                             state == kMDSourceSuffix || state == kMDDestSuffix);
      break;
    case kLevelAssignSource:
    case kLevelAssignDest: ComputeLevelAssignLamps(state == kLevelAssignSource); break;
    case kMDPageNumber:
      if (m_shape.pageEntryRules) ComputePageEntryLamps();
      break;
    case kInfo: ComputeInfoLamps(); break;
    case kSalvoArmed: ComputeSalvoArmedLamps(); break;
    default: break;
  }
}

// Picks one slot to speak for the whole route: the first selected level, or the first available
// one if none is selected. The preset is given even without a destination, but in a breakaway the
// levels have different sources, so source and destination stay at their defaults and no button is
// marked as current.
CGraphicXYMDPanel::CurrentDevices CGraphicXYMDPanel::CurrentOf(const CSingleDstRoute* route) {
  CurrentDevices current;
  if (!route || route->GetSlotCount() == 0) return current;
  const std::int32_t slot = route->CountSelectedLevels() > 0 ? route->GetFirstSelectedSlot() : route->FirstAvailableSlot();
  current.preset = route->GetPresetDeviceAtSlot(slot);
  if (route->DestinationDevice() <= 0 || route->IsBreakaway()) return current;
  current.destination = route->DestinationDevice();
  current.source = route->GetSourceDevice(route->GetDestLevelAtSlot(slot));
  return current;
}

// Gives the lamp of one button on the XY or MD main page. No value means that there is no special
// rule, and ComputeLamps keeps its own result.
std::optional<std::uint8_t> CGraphicXYMDPanel::MainPageLamp(const LxPanelButton& button, bool md) const {
  CRouteBuilder& builder = *RouteBuilder();
  const CSingleDstRoute& xy = builder.XYRoute();
  const CMultiDstRoute& list = builder.MDRoute();
  // Only a single selected entry has a current source and destination to show. With none or
  // several selected the pointer is null, and CurrentOf answers with empty devices.
  const CMultiDstRouteEntry* entry = list.CountSelectedEntries() == 1 ? list.GetFirstSelectedEntry() : nullptr;
  const CurrentDevices current = md ? CurrentOf(entry) : CurrentOf(&xy);
  const bool xyDestination = xy.DestinationDevice() > 0;
  const std::uint8_t low = ButtonLamp(button, false);
  const auto flag = [&button](bool on) { return ButtonLamp(button, on); };
  const auto is = [f = button.function](const char(&tag)[5]) { return f == ConfigTag(tag); };
  const std::int32_t p1 = button.params[0];
  const bool onSource = p1 > 0 && p1 == current.source;
  // The preset outranks the current source: with preset 12 over current 7, button 12 turns yellow
  // and button 7 shows its own active colour. The test for p1 > 0 keeps a button without a device
  // from matching an empty preset.
  if (is("BSRC")) return p1 > 0 && p1 == current.preset ? ActiveLamp(kYellow) : flag(onSource);
  if (is("BQSR")) return flag(onSource);
  if (is("BDST")) return flag(p1 > 0 && p1 == current.destination);
  if (is("B_SD")) {
    // The pair is compared with the XY route in both modes, not with the selected MD entry; source
    // and destination must both match.
    const CurrentDevices ofXY = CurrentOf(&xy);
    return flag(p1 > 0 && p1 == ofXY.source && button.params[1] == ofXY.destination);
  }
  // Only the takes of the mode shown count here, whereas the general rule in ComputeLamps looks at
  // both routes.
  if (is("BTKE")) return (md ? list.CountTakeableLevels() : xy.CountTakeableLevels()) > 0 ? low : kLampDark;
  if (is("BHLD")) return md ? flag(m_mdHold) : (xyDestination ? flag(m_manualLevelSelect) : kLampDark);
  if (is("BSAV")) return md ? low : (xyDestination ? flag(m_presetHold) : kLampDark);
  if (is("BPSC")) {
    const auto& slots = list.Slots();
    const bool anyDestination =
        md ? std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot.second->DestinationDevice() > 0; })
           : xyDestination;
    return anyDestination ? low : kLampDark;
  }
  if (is("BMDE")) return md ? LitLamp(kAmber) : LitLamp(kGreen);
  if (is("B_DL") || is("B_DP")) {
    const bool lockKey = is("B_DL");
    LxLockProtRel state = lprLxRelease;
    // The destination is asked only when the key is enabled. The key is dark without a known
    // destination, and bright only when that destination is in the very state the key stands for.
    if (!(lockKey ? m_enableLock : m_enableProtect) || !MainPageDestState(md, &state)) return kLampDark;
    return flag(state == (lockKey ? lprLxLock : lprLxProtect));
  }
  if (is("BCHP")) return flag(m_takeFlags[1] != 0);
  if (is("BBCT")) return flag(m_takeFlags[0] == 2);
  if (is("BREV")) return flag(m_takeFlags[0] == 1);
  static constexpr std::array kAlwaysLow{ConfigTag("BCLR"), ConfigTag("BCPS"), ConfigTag("BDFS"), ConfigTag("BMNU"),
                                         ConfigTag("BPLK"), ConfigTag("BSVO"), ConfigTag("BTNB"), ConfigTag("B_FS")};
  if (std::find(kAlwaysLow.begin(), kAlwaysLow.end(), button.function) != kAlwaysLow.end()) return low;
  return std::nullopt;
}

// Brings the whole panel up to date: one branch fills cells and lamps for the state, then
// DrawScreen may add to them, and only then are lamps, text and labels sent. Handlers change state
// and routes first and call this last.
void CGraphicXYMDPanel::Redraw() {
  if (State() == kPanelLocked) {
    // Only the lock button shows, also after a refresh that cleared the lamps.
    Buttons().ClearAllLamps();
    SetButtonLampColour(m_lockButton, 7);
  } else if (State() == kXYSourceList || State() == kXYDestList || State() == kMDSourceList ||
             State() == kMDDestList) {
    ShowDeviceListPage();
  } else if (State() == kMenu && m_shape.pageRuleSets) {
    ShowMenuPage();
  } else if (!ShowModelPage()) {
    // The lamps must come first: ShowMainPageTexts leaves out lock and protect keys that are dark,
    // and ShowStatusKey sets a lamp that ComputeLamps would otherwise overwrite. The configured
    // labels likewise come before the state texts written over them.
    ComputeLamps();
    ShowLabels();
    ShowStateTexts();
    ShowRouteButtons();
  }
  DrawScreen();
  // SendLamps sends this copy, not the buttons themselves, so it is taken after all drawing is
  // done; a lamp set later waits for the next redraw.
  m_lamps = LampBytes(Buttons(), m_shape.lampCount);
  SendLamps();
  SendText();
  SendLabels();
  AfterRedraw();
}

void CGraphicXYMDPanel::ShowStateTexts() {
  if (State() == kXY || State() == kMD) ShowMainPageTexts(State() == kMD);
}

// Without a text display in the shape, or without a route builder, m_display stays null, and
// SendText and SendDisplay then return at once.
void CGraphicXYMDPanel::CreateDisplay() {
  if (m_shape.textDisplay && RouteBuilder()) m_display = std::make_unique<CLxFourLineDisplay>(RouteBuilder());
}

// Menu, armed salvo and info are kept out so that the route text does not overwrite the display
// there. States a model adds from kSharedStateCount up are left out as well.
bool CGraphicXYMDPanel::ShowsRouteText() const {
  switch (State()) {
    case kMenu:
    case kSalvoArmed:
    case kInfo:
      return false;
    case kPanelLocked:
      return ShownState() == kXY || ShownState() == kMD;
    default:
      return State() < kSharedStateCount;
  }
}

// When both a source and a destination category are chosen, the source one is shown.
std::string CGraphicXYMDPanel::CategoryText() const {
  const bool source = m_sourceCategory > 0;
  return CategoryField(source ? m_sourceCategory : m_destCategory, source ? m_sourceDescriptor : m_destDescriptor);
}

// The category's name and as much of the end of the descriptor as fits, '_' behind; blanks
// while no category is chosen or its name cannot be read.
std::string CGraphicXYMDPanel::CategoryName(std::int32_t category) const {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  std::string name;
  // The tests run from left to right, so the database is used only when there is one, and the name
  // is asked for only with an index that was found. Each failure ends in an empty string, which
  // CategoryField turns into blanks.
  if (category <= 0 || !db || FAILED(db->GetIndexForCategory(category, &index)) ||
      FAILED(db->GetCategoryNameByIndex(index, &name))) {
    return {};
  }
  return name;
}

// The name comes from the left, the descriptor loses its beginning if it is too long, and the
// field always has the full width. With a width of 8, "CAM" and "123456" leave room for five and
// give "CAM23456", while "CAM" and "12" give "CAM12___".
std::string CGraphicXYMDPanel::CategoryField(std::int32_t category, const std::string& descriptor) const {
  const std::string name = CategoryName(category);
  if (name.empty()) return std::string(LabelCell::kLineWidth, ' ');
  std::string text = name.substr(0, LabelCell::kLineWidth);
  const std::size_t room = LabelCell::kLineWidth - text.size();
  text += descriptor.size() > room ? descriptor.substr(descriptor.size() - room) : descriptor;
  text.resize(LabelCell::kLineWidth, '_');
  return text;
}

void CGraphicXYMDPanel::SendText() {
  ILxSession* session = Params().session;
  if (!m_display || !session || !ShowsRouteText()) return;
  m_display->ShowXYDestination(DisplayLevel(), HasMixedSources() ? 1 : 0, PageText(), CategoryText());
  SendDisplay();
}

void CGraphicXYMDPanel::SendDisplay() {
  ILxSession* session = Params().session;
  if (!m_display || !session) return;
  const std::string& text = m_display->Text();
  if (!m_textShadow.Due(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))) return;
  if (FAILED(SendToPanel(*session, kPanelOutput, Params().ipAddress, ReplyPort(),
                         DisplayBlockPayload(kDisplayBlock, m_display->Attributes(), m_display->Text())))) {
    Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for the text display.");
    // The shadow has already taken this text as sent, so after a failure it must be forgotten, or
    // the same text would not be tried again at the next redraw.
    m_textShadow.Forget();
  }
}

// The configured labels; a device button that keeps none shows its device's name.
void CGraphicXYMDPanel::ShowLabels() {
  // Configured labels go in first, since ShowDeviceNameOnButton works on cells that already hold
  // them.
  m_labels.ShowConfiguredLabels(Buttons());
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return;
  const DeviceNameOf nameOf = [builder](std::int32_t device) { return builder->GetDeviceName(device, 0); };
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count() && index < m_labels.Count(); ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    if (button && button->index >= 0) ShowDeviceNameOnButton(m_labels, *button, nameOf);
  }
}

// False leaves *state untouched, so callers set it to lprLxRelease beforehand. In MD a single
// selected entry is required; the first available slot speaks for the whole destination.
bool CGraphicXYMDPanel::MainPageDestState(bool md, LxLockProtRel* state) const {
  CRouteBuilder& builder = *RouteBuilder();
  const CMultiDstRoute& list = builder.MDRoute();
  const CSingleDstRoute* route = &builder.XYRoute();
  if (md) route = list.CountSelectedEntries() == 1 ? list.GetFirstSelectedEntry() : nullptr;
  if (!route || route->DestinationDevice() <= 0 || route->GetSlotCount() == 0) return false;
  *state = route->GetDestLprStateAtSlot(route->FirstAvailableSlot());
  return true;
}

void CGraphicXYMDPanel::ShowMainPageTexts(bool md) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count() && index < m_labels.Count(); ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const std::int32_t f = button->function;
    LxLockProtRel state = lprLxRelease;
    const bool known = MainPageDestState(md, &state);
    const char* lines[3] = {nullptr, nullptr, nullptr};
    if (f == ConfigTag("BXYD")) {
      ShowStatusKey(index, md);
      continue;
    }
    if (f == ConfigTag("BMDE")) {
      lines[0] = "XY-MD", lines[1] = md ? "In MD " : "In XY", lines[2] = "Mode";
    } else if (f == ConfigTag("B_DL") && button->lamp != kLampDark) {
      // A locked destination makes the key read "Dest", "Un-", "Lock"; otherwise the middle line
      // is empty. A dark key does not come here and keeps its configured label, which is why the
      // lamps have to be computed before.
      lines[0] = "Dest", lines[1] = known && state == lprLxLock ? "Un-" : "", lines[2] = "Lock";
    } else if (f == ConfigTag("B_DP") && button->lamp != kLampDark) {
      lines[0] = "Dest", lines[1] = known && state == lprLxProtect ? "Un-" : "", lines[2] = "Protect";
    } else {
      continue;
    }
    // Every branch that gets here has set all three lines; the others have gone on to the next
    // button, so no null pointer becomes a string_view.
    for (int line = 0; line < LabelCell::kLines; ++line) m_labels.SetCellLine(index, line, lines[line]);
  }
}

// The first source with a name wins, in slot order: if slot 0 has no named source and slot 1 has
// "CAM 1", the result is "CAM 1". It is empty when no slot has one.
std::string CGraphicXYMDPanel::XYStatusName(const CSingleDstRoute& route) const {
  std::string source;
  for (std::int32_t slot = 0; slot < route.GetSlotCount() && source.empty(); ++slot) {
    source = RouteBuilder()->GetDeviceName(route.GetSourceDevice(route.GetDestLevelAtSlot(slot)), 0);
  }
  return source;
}

void CGraphicXYMDPanel::ShowStatusKey(std::int32_t button, bool md) {
  CRouteBuilder& builder = *RouteBuilder();
  CSingleDstRoute* route = md ? builder.MDRoute().GetFirstSelectedEntry() : &builder.XYRoute();
  CSingleLevelRoute* level = route ? route->FindLevelAtSlot(route->FirstAvailableSlot()) : nullptr;
  const auto show = [&](std::string_view top, std::string_view middle, std::string_view bottom, std::int32_t lamp) {
    m_labels.SetCellLine(button, 0, top);
    m_labels.SetCellLine(button, 1, middle);
    m_labels.SetCellLine(button, 2, bottom);
    Buttons().SetLampRange(button, button, lamp);
  };
  // Leaves before the route is used: past this point a null route is impossible in both modes, as
  // the XY route always exists.
  if (md && !route) return show("NO MD", "DEST", "SELECTED", 0x11);
  bool heldByAnother = false;
  if (level) {
    const LxLockProtRel state = level->DestLprState();
    // In MD any hold marks the entry; in XY a protect of the panel's own user does not.
    heldByAnother = state == lprLxLock || (state == lprLxProtect && (md || level->DestLprUser() != Params().userId));
  }
  const std::int32_t lamp = heldByAnother ? 0x15 : 0x11;
  // The asterisks stand for a missing level or an empty status. In XY a route without a level
  // shows an empty line instead, since the line below passes the status only when there is a
  // level.
  const std::string status = level && !level->GetStatusText().empty() ? level->GetStatusText() : "********";
  if (!md) return show("XY-STAT", level ? status : std::string(), XYStatusName(*route), lamp);
  // Blanks the three lines and sets the lamp first, so that ShowEntryTexts writes on an empty cell
  // and an entry without a destination shows no old text.
  show({}, {}, {}, lamp);
  const CMultiDstRouteEntry* entry = builder.MDRoute().GetFirstSelectedEntry();
  if (entry->DestinationDevice() >= 1) ShowEntryTexts(button, *entry);
}

// Draws one page of a category's devices from scratch, for sources or destinations and for XY or
// MD alike. ListIndex turns a button and the page number into a place in the list, and an empty
// place stays blank and dark.
void CGraphicXYMDPanel::ShowDeviceListPage() {
  const std::int32_t state = State();
  const bool source = state == kXYSourceList || state == kMDSourceList;
  const bool md = state == kMDSourceList || state == kMDDestList;
  CRouteBuilder& builder = *RouteBuilder();
  const CMultiDstRoute& list = builder.MDRoute();
  const CMultiDstRouteEntry* entry = list.CountSelectedEntries() == 1 ? list.GetFirstSelectedEntry() : nullptr;
  const CurrentDevices current = md ? CurrentOf(entry) : CurrentOf(&builder.XYRoute());
  const std::int32_t currentDevice = source ? current.source : current.destination;
  const std::int32_t category = source ? m_sourceCategory : m_destCategory;
  const std::int32_t page = md ? m_mdListPage : m_xyListPage;
  const std::int32_t type = source ? 1 : 2;
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  m_labels.ClearCells();
  const auto show = [&](std::int32_t button, const char* top, const char* middle, const char* bottom,
                        std::int32_t lamp) {
    m_labels.SetCellLine(button, 0, top);
    m_labels.SetCellLine(button, 1, middle);
    m_labels.SetCellLine(button, 2, bottom);
    buttons.SetLampRange(button, button, lamp);
  };
  show(m_shape.listBack, "Page", "", "Up", 0x16);
  if (source) {
    const bool takeable = (md ? list.CountTakeableLevels() : builder.XYRoute().CountTakeableLevels()) > 0;
    show(m_shape.listTake, "", "TAKE", "", takeable ? 0x15 : kLampDark);
  }
  // In a source list the listTake button is the TAKE key, so devices end one button earlier; a
  // destination list has no TAKE key and uses that button for a device too.
  const std::int32_t lastButton = source ? m_shape.listTake - 1 : m_shape.listTake;
  const DeviceNameOf nameOf = [&builder](std::int32_t device) { return builder.GetDeviceName(device, 0); };
  std::int32_t firstIndex = -1;
  bool currentShown = false;
  for (std::int32_t button = 0; button <= lastButton; ++button) {
    if (button == m_shape.listBack) continue;
    const std::int32_t index = ListIndex(button, page, source);
    if (firstIndex < 0) firstIndex = index;
    const std::int32_t device = DeviceAtListIndex(category, index, type);
    if (device <= 0) continue;
    currentShown = currentShown || device == currentDevice;
    m_labels.SetCellLine(button, 1, nameOf(device));
    const std::uint8_t colour = UsesCategoryColour() ? ListColour(m_listColour) : (source ? kGreen : kAmber);
    std::int32_t lamp = device == currentDevice ? ActiveLamp(colour) : LitLamp(colour);
    // Set after the current-device lamp, so a source that is both current and preset shows as
    // preset.
    if (source && device > 0 && device == current.preset) lamp = ActiveLamp(kYellow);
    buttons.SetLampRange(button, button, lamp);
  }
  // The first place after this page. If the last button shows index 29, a device at 30 means there
  // is a further page, and only then does Page Down appear.
  const std::int32_t endIndex = ListIndex(lastButton, page, source) + 1;
  const bool further = DeviceAtListIndex(category, endIndex, type) > 0;
  if (further) show(m_shape.listNext, "Page", "", "Down", 0x16);
  if (!m_shape.listKeysPointToCurrent || currentShown || currentDevice <= 0) return;
  // The current device on an earlier page lights Page Up, on a later one Page Down.
  for (std::int32_t index = 0; index < firstIndex; ++index) {
    if (DeviceAtListIndex(category, index, type) == currentDevice) {
      buttons.SetLampRange(m_shape.listBack, m_shape.listBack, ActiveLamp(kYellow));
      return;
    }
  }
  // Walks on to the first empty place, so it relies on the list having no gaps. Without a further
  // page the loop does not start, and Page Down stays as it is.
  for (std::int32_t index = endIndex; further; ++index) {
    const std::int32_t device = DeviceAtListIndex(category, index, type);
    if (device <= 0) return;
    if (device == currentDevice) {
      buttons.SetLampRange(m_shape.listNext, m_shape.listNext, ActiveLamp(kYellow));
      return;
    }
  }
}

std::uint8_t CGraphicXYMDPanel::LayoutCode(std::int32_t button) const {
  return button >= 0 && button < static_cast<std::int32_t>(m_layoutCodes.size())
             ? m_layoutCodes[static_cast<std::size_t>(button)]
             : 0;
}

void CGraphicXYMDPanel::ComputeLayoutCodes() {
  for (std::int32_t button = 0; button < m_labels.Count(); ++button) {
    std::uint8_t& code = m_layoutCodes[static_cast<std::size_t>(button)];
    // The code the label had before goes in as well, so codes must survive between sends and are
    // updated in place, not rebuilt from the first value.
    code = KeepsThreeLineLayout(button) ? kLayoutThreeLines : LabelLayoutCode(*m_labels.Cell(button), code);
  }
}

// Every group goes when any label's characters or markers changed (layout codes alone do not
// count), or 5 s after the last send; a group the session refuses makes the next redraw send
// them all again.
void CGraphicXYMDPanel::SendLabels() {
  ILxSession* session = Params().session;
  if (!session) return;
  const auto all = m_labels.Cells(0, m_labels.Count());
  if (!m_labelShadow.Due(LabelShadowBytes(all, true))) return;
  // Done only when a send is due, so between sends LayoutCode gives the codes that went with the
  // last labels.
  ComputeLayoutCodes();
  const auto groupCells = static_cast<std::size_t>(m_shape.labelGroupCells);
  std::vector<std::vector<std::uint8_t>> groups;
  for (std::int32_t group = 0; group < m_shape.labelGroups; ++group) {
    // With 34 labels in groups of 16, groups 0 and 1 are full, group 2 begins at 32 and carries
    // two, and a group 3 would begin at 48 and ends the loop.
    const std::size_t first = static_cast<std::size_t>(group) * groupCells;
    if (first >= all.size()) break;
    // The last group may carry fewer labels: its own padding and the length of what it carries.
    const std::size_t cells = std::min(groupCells, all.size() - first);
    const bool full = cells == groupCells;
    // A negative shortGroupPadding means that the model has no special value, and the short group
    // is padded like a full one.
    const std::int32_t padding =
        full || m_shape.shortGroupPadding < 0 ? m_shape.labelGroupPadding : m_shape.shortGroupPadding;
    // The model's fixed length fits only a full group; a short one, or a model without a fixed
    // length, passes none.
    const std::optional<std::uint16_t> length =
        full && m_shape.labelGroupLength > 0 ? std::optional(static_cast<std::uint16_t>(m_shape.labelGroupLength))
                                             : std::nullopt;
    groups.push_back(LabelGroupPayload(static_cast<std::uint8_t>(group), all.subspan(first, cells),
                                       std::span<const std::uint8_t>(m_layoutCodes).subspan(first, cells),
                                       static_cast<std::size_t>(padding), length));
  }
  SendLabelGroups(std::move(groups));
}

void CGraphicXYMDPanel::SendLabelGroups(std::vector<std::vector<std::uint8_t>> groups) {
  for (std::size_t group = 0; group < groups.size(); ++group) {
    // The failed group has made the shadow forget, so the next redraw sends every group again, and
    // going on with the rest now would gain nothing.
    if (!SendLabelGroup(group, groups[group])) return;
  }
}

bool CGraphicXYMDPanel::SendLabelGroup(std::size_t group, const std::vector<std::uint8_t>& payload) {
  ILxSession* session = Params().session;
  // A missing session is treated like a refused send: it is logged, and the labels stay due.
  const HRESULT hr = session ? SendToPanel(*session, kPanelOutput, Params().ipAddress, ReplyPort(), payload) : E_FAIL;
  if (SUCCEEDED(hr)) return true;
  Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for label group " + std::to_string(group) + ".");
  m_labelShadow.Forget();
  return false;
}

void CGraphicXYMDPanel::SendLamps() {
  const HRESULT hr = m_lampPart.SendIfDue(Params().session, Params().ipAddress, ReplyPort(), m_lamps,
                                          [this] { return LampStatesPayload(m_lamps); });
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession for the lamps.");
}

}  // namespace lx::panel
