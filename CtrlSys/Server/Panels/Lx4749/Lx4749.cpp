/*
 * Builds the 4749 panel on top of CGraphicXYMDPanel: its layout, its button handlers for each
 * state, its own configuration keywords and the buttons it takes in from expansion panels.
 * ParseOwnLine stores what the configuration says, including one of three behaviours, and
 * EnterStartState turns that behaviour into the first state. For an expansion panel,
 * ReadExpansionFiles fetches the lines, ExpansionButtonCount settles how many buttons fit, and
 * ConfigureExpansion writes them into the master's array. The Set-Up number read by
 * ReadCurrentSetUp chooses the expansion's Set-Up file, so it has to be in place before
 * ReadExpansionFiles runs.
 */
#include "Lx4749.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "PanelCodes.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/LxDbUtils.h"

namespace lx::panel {

namespace {

// The values are positional, so a field added to the shape in the middle shifts the ones behind
// it. The label groups have to cover the entry buttons: 4 groups of 7 cells make 28.
const GraphicModelShape kShape4749{
    {"4749", "LX4749", "local.749", "Lx4749", CLx4749::kButtons, CLx4749::kStates, CGraphicXYMDPanel::kInfo, true,
     CGraphicXYMDPanel::kDownloadSuspendMs},
    /*lampCount*/ 28, /*entryButtons*/ 28, /*selectionLimit*/ 27, /*listBack*/ 15, /*listTake*/ 26,
    /*listNext*/ 27, /*menuDarkerKey*/ 17, /*startState*/ 0, /*infoScrollStep*/ 4, /*debouncedPaging*/ true,
    /*selectionFollowsXY*/ true, /*homePageClearsHistory*/ false,
    /*labelGroups*/ 4, /*labelGroupCells*/ 7, /*labelGroupPadding*/ 2, /*textDisplay*/ true,
    /*labelGroupLength*/ 0, /*shortGroupPadding*/ -1, /*salvoArmedNavigation*/ false,
    /*displayWindow*/ 0, /*pageRuleSets*/ true};

// The flag settings of the server and 4709 behaviours, kept by keyword.
constexpr const char* kBehaviourFlags[] = {
    "SERVER_PANEL_DEST_REMOVE", "DISABLE_DESTINATION_ASSIGNMENTS", "QUICK_PRESET_TAKE", "HOLD_CAT_SUFFIX_PAGES",
    "USE_CATEGORY_AND_SUFFIX_PAGES", "RETURN_ALLLEVEL_AFTER_TAKE_AND_TIMEOUT",
    "RETURN_FROM_BREAKAWAY_STATUS_AFTER_TIMEOUT", "INHERIT_CATEGORY_COLOR"};

// The page families' keywords and the parameter whose sign decides a category entry's function.
struct PageFamily {
  const char* nameKeyword;
  const char* entryKeyword;
  int deciding;
};
// A row's position is the family number that indexes m_familyPage and m_familyPages. ParseOwnLine
// walks the rows with a fixed limit of 3, which must grow with the table.
constexpr PageFamily kFamilies[] = {{"SRC_CATEGORY_PAGE_NAME", "SRC_CATEGORY_PAGE_ENTRY", 0},
                                    {"DST_CATEGORY_PAGE_NAME", "DST_CATEGORY_PAGE_ENTRY", 1},
                                    {"SUFFIX_PAGE_NAME", "SUFFIX_PAGE_ENTRY", 2}};

// A file that can't be opened gives an empty list, the same as an empty file, so callers need no
// separate check. Files with Windows line ends work too, because the trailing carriage return is
// cut off.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

// Delegates first, so the base and the members exist before the table is filled. A virtual call
// made from here reaches CLx4749's own version, not that of a derived class.
CLx4749::CLx4749() : CLx4749(WithoutStateTable{}) { FillStateTable(); }

// Leaves the state table unfilled; whoever constructs through this tag has to call FillStateTable
// afterwards.
CLx4749::CLx4749(WithoutStateTable) : CGraphicXYMDPanel(kShape4749) {}

// Called here rather than left to a base destructor, because at this point the members of this
// class still exist and virtual calls still reach its overrides.
CLx4749::~CLx4749() { FinalDestruct(); }

// Expands to two arguments, the handler's name as text and its member pointer, so the two can't
// drift apart.
#define LX_CELL(handler) #handler, &CLx4749::handler

// The same tag may do different work in different states: BPVS pages the XY side in kXY but the MD
// side in kMD, and BVPP scrolls the text in kInfo. The level assignment states bind both pairs,
// BPVS/BNXT for XY and BVPP/BVPN for the VFD.
void CLx4749::BindModelCells() {
  Bind({kXY, kLevelAssignSource, kLevelAssignDest}, "BPVS", LX_CELL(OnPageUpXY));
  Bind({kXY, kLevelAssignSource, kLevelAssignDest}, "BNXT", LX_CELL(OnPageDownXY));
  Bind({kMD, kLevelAssignSource, kLevelAssignDest}, "BVPP", LX_CELL(OnVfdPageUp));
  Bind({kMD, kLevelAssignSource, kLevelAssignDest}, "BVPN", LX_CELL(OnVfdPageDown));
  Bind({kMD}, "BPVS", LX_CELL(OnPageUpMD));
  Bind({kMD}, "BNXT", LX_CELL(OnPageDownMD));
  Bind({kInfo}, "BVPP", LX_CELL(OnInfoScrollUp));
  Bind({kInfo}, "BVPN", LX_CELL(OnInfoScrollDown));
  // The take options of the server and 4709 behaviours.
  Bind({kServerSource, kServerDest, k4709Source, k4709Dest}, "BCHP", LX_CELL(OnChop), Lamp::kAnyLamp);
  Bind({kServerSource, kServerDest, k4709Source, k4709Dest}, "BBCT", LX_CELL(OnBroadcast), Lamp::kAnyLamp);
  BindServerCells();
  BindSetupCells();
  Bind4709Cells();
}

std::initializer_list<const char*> CLx4749::CatchAllIgnored() const {
  // Must stay static: an initializer_list only refers to its array, and returning a local one
  // would leave the caller with a dangling reference.
  static constexpr std::initializer_list<const char*> kIgnored{"BSPV", "BVPP", "BVPN", "BVSP", "BTDS", "B_CS"};
  return kIgnored;
}

// Configuration -----------------------------------------------------------------------------------

bool CLx4749::ParseOwnLine(const std::string& keyword, std::istream& fields) {
  for (const char* flag : kBehaviourFlags) {
    if (keyword == flag) {
      m_flags[keyword] = CConfigAtom::GetBool(ReadTabField(fields));
      return true;
    }
  }
  for (int family = 0; family < 3; ++family) {
    if (keyword == kFamilies[family].nameKeyword) {
      StartFamilyPage(family, fields);
      return true;
    }
    if (keyword == kFamilies[family].entryKeyword) {
      AddFamilyEntry(family, fields);
      return true;
    }
  }
  if (keyword == "PANEL_BEHAVIOR_MODEL") {
    const std::string model = ReadTabField(fields);
    if (model == "PANEL_SERVER_MODE") m_behaviour = kServerBehaviour;
    if (model == "PANEL_4709_MODE") m_behaviour = k4709Behaviour;
    if (model == "LCD_XY_MD_MODE") m_behaviour = kLcdBehaviour;
    // An unknown model name changes neither behaviour nor state. The state set here is provisional
    // for the 4709 behaviour, since EnterStartState chooses again by the default destination.
    if (model == "PANEL_SERVER_MODE" || model == "PANEL_4709_MODE" || model == "LCD_XY_MD_MODE") {
      const std::int32_t state = m_behaviour == kServerBehaviour ? kServerDest
                                 : m_behaviour == k4709Behaviour ? k4709Source
                                                                 : kXY;
      SetState(state);
      m_savedState = state;
    }
  } else if (keyword == "SALVO_LIST") {
    std::int32_t listId = 0;
    fields >> listId;
    // The lists have to be loaded before one can be looked up. An unknown or empty list keeps the
    // salvo list already held.
    LoadSalvoLists(LocalDb());
    std::vector<PanelSalvoEntry> list = CLx470xPanel::SalvoList(listId);
    if (!list.empty()) m_salvoList = std::move(list);
  } else if (keyword == "CATEGORY_INDEX_ENTRY") {
    std::int32_t unused = 0;
    std::int32_t source = -1;
    std::int32_t destination = -1;
    // Fields that are missing stay at -1 and are skipped like negative ones. For example, "4 7 -1"
    // adds 7 to the source index and nothing to the destination index.
    fields >> unused >> source >> destination;
    if (source >= 0) m_sourceCategoryIndex.push_back(source);
    if (destination >= 0) m_destCategoryIndex.push_back(destination);
  } else if (keyword == "SET_UP_NAME") {
    std::int32_t number = 0;
    if (!(fields >> number)) return true;
    // The number stops at the separator; this consumes it, so that the name is read from the next
    // field.
    fields.get();
    const std::string name = ReadTabField(fields);
    if (!name.empty()) m_setUpNames.emplace(number, name);
  } else if (keyword == "THREE_LEVEL_MAP") {
    // A line with fewer numbers leaves the remaining levels as they were.
    for (std::int32_t& level : m_threeLevelMap) fields >> level;
  } else if (keyword == "LX4748_CLIENT_PANEL") {
    std::int32_t client = 0;
    if (!(fields >> client) || !Params().host) return true;
    CPanelStack& stack = Params().host->Stack();
    const std::vector<StackClient> clients = stack.ClientsOf(Params().panelId);
    const bool known = std::any_of(clients.begin(), clients.end(), [&](const StackClient& c) { return c.clientId == client; });
    // A repeated line for the same client must not add a second dependency.
    if (!known) stack.AddDependency(Params().panelId, {client, 0});
  } else {
    return false;
  }
  return true;
}

void CLx4749::StartFamilyPage(int family, std::istream& fields) {
  std::int32_t number = 0;
  if (!(fields >> number)) return;
  // Set before the duplicate check, so entries after a repeated page line go into the page that
  // already exists, which keeps its first name.
  m_familyPage[family] = number;
  std::string name = ReadTabField(fields);
  if (m_familyPages[family].count(number) != 0) return;
  m_familyPages[family][number] = ButtonPage{std::move(name), std::make_unique<CButtonArray>(kButtons, &m_deviceIds,
                                                                                      &m_categoryIds)};
}

// A category or suffix entry: a category button, or an undefined one when its deciding parameter
// is negative.
void CLx4749::AddFamilyEntry(int family, std::istream& fields) {
  // Entries belong to the page line read last for their family; without such a page they are
  // dropped.
  const auto page = m_familyPages[family].find(m_familyPage[family]);
  if (page == m_familyPages[family].end()) return;
  LxPanelButton button;
  if (!(fields >> button.index) || button.index < 0 || button.index >= kButtons) return;
  for (int p = 0; p < 4; ++p) fields >> button.params[static_cast<std::size_t>(p)];
  ReadButtonTexts(fields, &button);
  // With parameters 5, -1, 0, 0 a source entry becomes a category button, because parameter 0 is
  // 5, while a destination entry becomes undefined, because parameter 1 is -1.
  const bool undefined = button.params[static_cast<std::size_t>(kFamilies[family].deciding)] < 0;
  button.function = undefined ? CConfigAtom::kUserDefined : ConfigTag("BCTG");
  page->second.buttons->AddButton(button);
}

// Start-up ----------------------------------------------------------------------------------------

bool CLx4749::Initialize(const LxPanelStartParams& params) {
  const bool ok = CGraphicXYMDPanel::Initialize(params);
  if (ok) {
    // The lock covers only the loading and is released before RegisterClientPanels, which works on
    // a table with its own lock.
    std::lock_guard guard(PanelLock());
    LoadLevelSets();
  }
  RegisterClientPanels();  // also when the start failed: the clients wait for their events
  return ok;
}

void CLx4749::AfterConfiguration() {
  CGraphicXYMDPanel::AfterConfiguration();
  CreateSetUpFolders();
  ReadCurrentSetUp();
}

// The LCD behaviour uses the base class's start unchanged. The server behaviour starts at the
// destination even with a default one; the 4709 behaviour starts at the source if a default
// destination exists, say 12, and at the destination if it is 0.
void CLx4749::EnterStartState() {
  if (m_behaviour == kLcdBehaviour) {
    CGraphicXYMDPanel::EnterStartState();
    return;
  }
  CRouteBuilder& builder = *RouteBuilder();
  if (DefaultDestination() > 0) builder.SetSingleXYDestinationID(DefaultDestination(), false);
  const std::int32_t state = m_behaviour == kServerBehaviour ? kServerDest
                             : DefaultDestination() >= 1   ? k4709Source
                                                            : k4709Dest;
  SetState(state);
  m_savedState = state;
  ReturnToPageOne();
  SaveOwnButtons();
  if (m_behaviour == kServerBehaviour) ResetServerSelection();
  if (m_behaviour == k4709Behaviour) ResetToAllLevels();
}

void CLx4749::LoadLevelSets() {
  LxIdNameList rows;
  if (CLxDbUtils::ReadIdNameList(LocalDb(),
                                 "select distinct LevelSet_ID, LevelSet_Name from LevelSet order by LevelSet_ID",
                                 &rows) != sLxSuccess) {
    Log(llmLxErrors, "Database read did not happen!");
    return;
  }
  for (auto& [id, name] : rows) {
    // Logged before the insert, because the name is moved away there.
    Log(llmLxAllEvents, "Filling Map with LevelSet ID:  " + std::to_string(id) + " and LevelSetMnemonic:  " + name + ".");
    m_levelSets.emplace(id, std::move(name));
  }
}

// Number 3 gives "Set_Up_Names/Set_Up_3/" below the panel folder. The closing slash matters, since
// file names are appended directly.
std::string CLx4749::SetUpFolder(std::int32_t number) const {
  return PanelFolder() + "Set_Up_Names/Set_Up_" + std::to_string(number) + "/";
}

void CLx4749::CreateSetUpFolders() {
  for (std::int32_t number = 0; number < kSetUps; ++number) CPathCreator().CreatePath(SetUpFolder(number));
}

// The last valid line wins; with no file or no valid line the number stays as it was.
void CLx4749::ReadCurrentSetUp() {
  for (const std::string& line : ReadLines(PanelFolder() + "Set_Up_Names/currentconfig.749")) {
    std::istringstream fields(line);
    std::int32_t number = -1;
    if (ReadTabField(fields) != "CURRENT_SETUP_NUMBER" || !(fields >> number)) continue;
    // The number names a folder: one outside the twelve Set-Ups is not taken.
    if (number >= 0 && number < kSetUps) {
      m_setUpNumber = number;
    } else {
      Log(llmLxErrors, "CURRENT_SETUP_NUMBER " + std::to_string(number) + " is no Set-Up; it is skipped.");
    }
  }
}

// The client panels' start-up events, in the stacked panels' table, which keeps an event already
// made; the table has its own lock.
void CLx4749::RegisterClientPanels() {
  if (!Params().host) return;
  CPanelStack& stack = Params().host->Stack();
  for (const StackClient& client : stack.ClientsOf(Params().panelId)) {
    stack.CreateStartupEvent(client.clientId);
    Log(llmLxSystemEvents, "Adding 4748 client " + std::to_string(client.clientId) + " to 4749 server map of clients for " +
                               std::to_string(Params().panelId));
  }
}

// Expansion panels --------------------------------------------------------------------------------

ExpansionFiles CLx4749::ReadExpansionFiles(std::int32_t panelId) {
  std::int32_t setUp = 0;
  {
    // Only the number is copied under the lock, so the panel isn't blocked while the files are
    // read from disk.
    std::lock_guard guard(PanelLock());
    setUp = m_setUpNumber;
  }
  return {ReadLines(Params().host->GetPanelConfigPath(panelId)),
          ReadLines(SetUpFolder(setUp) + std::to_string(panelId) + ".748")};
}

// Returns the count to grant, or -1 for a refusal, which callers must tell apart from a valid 0.
// An announced -3 is clamped to 0 and logged. The room check uses the clamped count and reserves
// nothing.
std::int32_t CLx4749::ExpansionButtonCount(std::int32_t panelId, std::int32_t announced) {
  const std::int32_t count = std::clamp(announced, 0, kMaxExpansionButtons);
  if (count != announced) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) + " announced " + std::to_string(announced) +
                         " buttons; it gets " + std::to_string(count) + ".");
  }
  if (Buttons().Count() + count > kMaxButtonArray) {
    Log(llmLxErrors, "Expansion panel " + std::to_string(panelId) + " is refused: the master has no room for its " +
                         std::to_string(count) + " buttons.");
    return -1;
  }
  return count;
}

// The order matters: the configuration lays down all buttons first, and the Set-Up file then
// replaces some of them. Without a session the illumination message is skipped, but the buttons
// are still read.
void CLx4749::ConfigureExpansion(const ExpansionFiles& files, const ExpansionPanelRecord& record) {
  ReadExpansionLines(files.config, record, false);
  if (Params().session) SendToPanel(*Params().session, kIllumination, record.ipAddress, ReplyPort(), IlluminationPayload());
  ReadExpansionLines(files.setUp, record, true);
  Redraw();  // the expansion's buttons get their lamps, and so their use
}

// Takes up to three devices and stops at the first missing one. With firstButton 28, "101 102"
// puts 101 at 28 and 102 at 29.
void CLx4749::AssignExpansionDestinations(std::istream& fields, const ExpansionPanelRecord& record) {
  CRouteBuilder& builder = *RouteBuilder();
  for (std::int32_t group = 0; group < 3; ++group) {
    std::int32_t device = 0;
    if (!(fields >> device)) break;
    builder.AddSystemMDDestination(device, record.firstButton + group, true, true);
  }
  builder.UpdateMDTally();
  builder.SetDirty(true);
}

// The expansion's configuration file (every button line), or its Set-Up file (only its source
// and quick-source buttons, which replace those of the configuration), into the master's array.
void CLx4749::ReadExpansionLines(const std::vector<std::string>& lines, const ExpansionPanelRecord& record,
                                 bool setUpFile) {
  Log(llmLxVerboseDebug, "Entering ReadExpansionConfig().");
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    const std::string keyword = ReadTabField(fields);
    if (keyword == "DEFAULT_DESTS_IDS") {
      AssignExpansionDestinations(fields, record);
    } else if (keyword == "PANEL_BUTTON_FUNCTION") {
      // The function is read ahead only to filter the Set-Up file's lines; the stream is then set
      // back, so that ParseButtonLine gets the line from its function field on.
      const std::streampos start = fields.tellg();
      const std::int32_t function = CConfigAtom::GetButtonFunction(ReadTabField(fields));
      if (setUpFile && function != ConfigTag("BSRC") && function != ConfigTag("BQSR")) continue;
      fields.seekg(start);
      ParseButtonLine(fields, &Buttons(), record.firstButton, record.firstButton, record.endButton, !setUpFile);
    }
  }
  Log(llmLxVerboseDebug, "Leaving ReadExpansionConfig().");
}

void RegisterLx4749(PanelModelRegistry& registry) {
  // The key has to match the model number in kShape4749. Each call of the factory makes a new
  // panel, owned by the caller.
  registry.Register("4749", [] { return std::make_unique<CLx4749>(); });
}

}  // namespace lx::panel
