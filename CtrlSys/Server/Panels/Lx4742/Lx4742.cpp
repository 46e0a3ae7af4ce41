// The 4742's object: start-up and shut-down on the frame, and its state table as data.
#include "Lx4742.h"

#include <algorithm>
#include <string_view>

namespace lx::panel {

namespace {

// A press's refresh follows its handler after 75 ms, the panel lock free in between.
constexpr PanelModelTraits kTraits{"4742", "LX4742", "local.742", "Lx4742", CLx4742::kButtonCount,
                                   CLx4742::kStateCount, CLx4742::kInfo, true, 0, 75};

// The functions a list state or the menu leaves alone; every other press is a list or menu press.
constexpr const char* kNoListFunctions[] = {"BSPV", "BSDM", "BLVM", "BVPP", "BVPN", "BVSP", "BLOD",
                                            "BTAL", "BDIS", "BTDS", "BPVS", "BNXT", "BNSL", "B_CS"};

// Packs the first four characters into one number, the first in the highest byte: BSRC becomes
// 0x42535243. A shorter text is filled with spaces and a longer one is cut. The cast to unsigned
// char keeps a character above 127 from spreading its sign bits over the bytes already packed.
std::int32_t TagOf(std::string_view text) {
  std::uint32_t tag = 0;
  for (std::size_t i = 0; i < 4; ++i) tag = (tag << 8) | static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
  return static_cast<std::int32_t>(tag);
}

}  // namespace

// The other constructor sets the members first and the table is filled afterwards. An object made
// with WithoutStateTable gets none of these bindings, so it can read a configuration but has no
// handlers for presses.
CLx4742::CLx4742() : CLx4742(WithoutStateTable{}) { BuildStateTable(); }

CLx4742::CLx4742(WithoutStateTable) : CLxPanelModel(kTraits) {
  m_layouts.fill(kLayoutThreeLines);
  m_expansionLayouts.fill(kLayoutThreeLines);
  m_behaviourModel = kStandalone;
  // The start state and the display mode below both name MD; a change to one needs the same change
  // to the other.
  SetState(kMDSelection);
  MutableSettings().displayMode = ConfigTag("D_MD");
}

// Shutdown runs here, while this class's members still exist, since the refresh and the handlers
// use them. If it was called before, its flag makes this call return early.
CLx4742::~CLx4742() { Shutdown(); }

void CLx4742::Register(PanelModelRegistry& registry) {
  // The factory captures nothing and makes a new panel at each call, with the model tag from
  // kTraits as its key.
  registry.Register(kTraits.modelTag, [] { return std::make_unique<CLx4742>(); });
}

bool CLx4742::Initialize(const LxPanelStartParams& params) {
  const bool ok = CLxPanelModel::Initialize(params);
  // Failed or not, the expansion panels this master names may start: they wait for their events.
  RegisterStackClients();
  // The base's result is returned unchanged, so a caller can see a failed start although the
  // expansion panels were registered.
  return ok;
}

// May be called more than once: the flag is tested and set under the panel lock, so the clearing
// and FinalDestruct happen a single time. The lock is released at the end of the inner block,
// before FinalDestruct is called.
void CLx4742::Shutdown() {
  StopRefreshTimer();  // before the panel lock, which a refresh that runs now takes
  {
    std::lock_guard guard(PanelLock());
    if (m_shutDown) return;
    // Once this is set, a press that still arrives ends in BindCell's check and does not reach a
    // handler that would use the emptied lists or the missing display.
    m_shutDown = true;
    m_pages.clear();
    m_pageNames.clear();
    m_subPanels.clear();
    ExpansionRecords().clear();
    m_display.reset();
  }
  FinalDestruct();
}

void CLx4742::CreateDisplay() {
  m_display = std::make_unique<CPanelDisplay4742>(RouteBuilder());
  m_localSalvos.SetLocalSalvoPath(PanelFolder());
  // The builder is given the address of a member, so the panel remains the owner of the salvo
  // manager. Its path is set first, so the builder never gets it without a folder.
  RouteBuilder()->SetLocalSalvoManager(&m_localSalvos);
}

void CLx4742::AfterConfiguration() {
  CRouteBuilder* builder = RouteBuilder();
  builder->SetUserID(Params().userId);
  // The user ID is set before the local MD devices are loaded. The selection is cleared after
  // loading, as doing it earlier would not reach the loaded entries; the operator thus starts with
  // no destination selected.
  builder->LoadLocalMDDevices();
  builder->MDRoute().DeselectAllMDDests();
}

bool CLx4742::InMultiDestinationState() const {
  // Base() is compared, not State(), because the cases are standalone numbers and the stacking
  // states lie kStackingOffset above them. The MD name and page entry states are not among the
  // cases and give false.
  switch (Base()) {
    case kMDSelection:
    case kMDSourceList:
    case kMDSelection2:
    case kMDDestList: return true;
    default: return false;
  }
}

void CLx4742::SaveStateAndEnter(std::int32_t standalone) {
  // State() must be saved before EnterState replaces it. The saved value is the full current
  // state, while the argument is a standalone number.
  m_previousState = State();
  EnterState(standalone);
}

// Binds one function in one state. The handler and lamp rule are copied because the closure
// outlives the cell. The tag text is turned into a number at once and not kept, which lets
// BindEveryFunction pass a pointer into a local string.
void CLx4742::BindCell(std::int32_t state, const Cell4742& cell) {
  const Member handler = cell.handler;
  const Lamps lamps = cell.lamps;
  StateTable().Bind(state, TagOf(cell.tag),
                    [this, handler, lamps](LxPanelButton* button) {
                      if (!button) return kNoButton;
                      if (m_shutDown) return kHandled;  // nothing is left to act on
                      // For a lit-only cell, a press on a dark button ends here, with neither
                      // handler nor refresh. Cells marked kAny skip the test. This is why a redraw
                      // that leaves a lamp lit or dark also decides what can be pressed.
                      if (lamps == Lamps::kLitOnly && CheckLitButton(button) != kHandled) return kDarkButton;
                      (this->*handler)(*button);
                      // Comes after the handler so that the refresh shows the state the handler
                      // left.
                      RefreshAfterPress();
                      return kHandled;
                    });
}

// Binds a row apart from the tags in except, which get no handler from this call. Tags are
// compared as text through string_view; comparing the two char pointers would compare addresses.
void CLx4742::BindRow(std::int32_t state, std::initializer_list<Cell4742> cells,
                      const std::vector<const char*>& except) {
  for (const Cell4742& cell : cells) {
    const bool left = std::any_of(except.begin(), except.end(),
                                  [&](const char* tag) { return std::string_view(tag) == cell.tag; });
    if (!left) BindCell(state, cell);
  }
}

// Gives one handler to every known function except those in kNoListFunctions. The handler is not
// told which function was bound, so it has to work from the button it receives.
void CLx4742::BindEveryFunction(std::int32_t state, Member handler) {
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::string text = TagText(CConfigAtom::ButtonFunctionTagAt(order));
    const bool left = std::any_of(std::begin(kNoListFunctions), std::end(kNoListFunctions),
                                  [&](const char* excluded) { return text == excluded; });
    if (!left) BindCell(state, {text.c_str(), handler});
  }
}

// Fills the table in two passes, first for the standalone states and then for the same states
// raised by kStackingOffset. A new state or function has to be considered for both: the stacking
// pass uses the same cells with some left out.
void CLx4742::BuildStateTable() {
  const auto kAny = Lamps::kAny;
  for (std::int32_t offset : {0, static_cast<std::int32_t>(kStackingOffset)}) {
    const bool stacking = offset != 0;
    // Functions that mean the same in XY and MD, such as OnSalvo, OnMenu and OnPanelLock, share a
    // handler with the MD row; the others have one for each mode.
    const std::initializer_list<Cell4742> xySelection = {
        {"BSRC", &CLx4742::OnXYSource},           {"BDST", &CLx4742::OnXYDestination},
        {"B_SD", &CLx4742::OnXYSourceDest},       {"B_DP", &CLx4742::OnXYDestProtect},
        {"B_DL", &CLx4742::OnXYDestLock},         {"BSVO", &CLx4742::OnSalvo},
        {"BCHP", &CLx4742::OnChop, kAny},         {"BPSC", &CLx4742::OnXYPreviousSource},
        {"BDFS", &CLx4742::OnDefaultState},       {"BHLD", &CLx4742::OnXYHold},
        {"BSAV", &CLx4742::OnXYSavePreset},       {"BMDE", &CLx4742::OnModeToggle},
        {"BTKE", &CLx4742::OnXYTake},             {"BMNU", &CLx4742::OnMenu},
        {"BCLR", &CLx4742::OnBack},               {"BTNB", &CLx4742::OnBack},
        {"BCTG", &CLx4742::OnXYCategory},         {"BSEL", &CLx4742::OnXYSelect},
        {"BPUP", &CLx4742::OnXYPageUp},           {"BPDN", &CLx4742::OnXYPageDown},
        {"BPRL", &CLx4742::OnXYPresetRelease},    {"BINF", &CLx4742::OnInfo},
        {"BCPS", &CLx4742::OnXYClearPreset},      {"B_LA", &CLx4742::OnLevelAssign, kAny},
        {"B_FS", &CLx4742::OnXYFreeSource},       {"BBCT", &CLx4742::OnBroadcast, kAny},
        {"BREV", &CLx4742::OnReverse, kAny},      {"BPLK", &CLx4742::OnPanelLock},
        {"BNGT", &CLx4742::OnNavigate},           {"BGNT", &CLx4742::OnNavigate},
        {"BQSR", &CLx4742::OnXYQuickSource},      {"BVPP", &CLx4742::OnLevelDisplayPageUp},
        {"BVPN", &CLx4742::OnLevelDisplayPageDown}, {"BANT", &CLx4742::OnAliasToggle},
        {"BLVR", &CLx4742::OnLevelExpander},      {"BLCT", &CLx4742::OnLevelsContract}};
    // Unlike the XY row it has no B_LA, BLVR or BLCT, so level assignment cannot be started from
    // an MD selection; BMPM is found only here.
    const std::initializer_list<Cell4742> mdSelection = {
        {"BSRC", &CLx4742::OnMDSource},           {"BDST", &CLx4742::OnMDDestination},
        {"B_SD", &CLx4742::OnMDSourceDest},       {"B_DP", &CLx4742::OnMDDestProtect},
        {"B_DL", &CLx4742::OnMDDestLock},         {"BSVO", &CLx4742::OnSalvo},
        {"BCHP", &CLx4742::OnChop, kAny},         {"BPSC", &CLx4742::OnMDPreviousSource},
        {"BDFS", &CLx4742::OnDefaultState},       {"BHLD", &CLx4742::OnMDHold},
        {"BSAV", &CLx4742::OnMDSavePreset},       {"BMDE", &CLx4742::OnModeToggle},
        {"BTKE", &CLx4742::OnMDTake},             {"BMNU", &CLx4742::OnMenu},
        {"BCLR", &CLx4742::OnBack},               {"BTNB", &CLx4742::OnBack},
        {"BCTG", &CLx4742::OnMDCategory},         {"BSEL", &CLx4742::OnMDSelect},
        {"BPUP", &CLx4742::OnMDPageUp},           {"BPDN", &CLx4742::OnMDPageDown},
        {"BPRL", &CLx4742::OnMDPresetRelease},    {"BINF", &CLx4742::OnInfo},
        {"BCPS", &CLx4742::OnMDClearPreset},      {"B_FS", &CLx4742::OnMDFreeSource},
        {"BBCT", &CLx4742::OnBroadcast, kAny},    {"BREV", &CLx4742::OnReverse, kAny},
        {"BPLK", &CLx4742::OnPanelLock},          {"BNGT", &CLx4742::OnNavigate},
        {"BGNT", &CLx4742::OnNavigate},           {"BQSR", &CLx4742::OnMDQuickSource},
        {"BVPP", &CLx4742::OnMDDisplayPageUp},    {"BVPN", &CLx4742::OnMDDisplayPageDown},
        {"BANT", &CLx4742::OnAliasToggle},        {"BMPM", &CLx4742::OnMDPagingMode}};
    // The stacking master's rows lack BACK on the clear key and a few functions of each row.
    if (stacking) {
      // Only the clear key loses BACK; BTNB is still bound to it in this state.
      BindRow(offset + kXYSelection, xySelection, {"BCLR"});
      BindRow(offset + kXYSelection2, xySelection, {"BCLR", "BANT", "BLVR", "BLCT"});
      BindRow(offset + kMDSelection, mdSelection, {"BCLR", "B_SD"});
      BindRow(offset + kMDSelection2, mdSelection, {"BCLR", "B_SD", "BSAV", "BPRL", "BANT", "BMPM"});
    } else {
      BindRow(kXYSelection, xySelection);
      BindRow(kXYSelection2, xySelection, {"BANT", "BLVR", "BLCT"});
      BindRow(kMDSelection, mdSelection);
      // The two kMDSelection2 rows differ in both directions: this one leaves out BHLD and BTKE,
      // which the stacking row keeps, so they cannot share one list of exceptions.
      BindRow(kMDSelection2, mdSelection, {"BHLD", "BSAV", "BTKE", "BPRL", "BANT", "BMPM"});
    }
    using Tags = std::vector<const char*>;
    // An empty list binds the whole row. With holdAndClear, for example, the stacking
    // kMDSourceName keeps four of its six cells: BTKE, BCLR, BCTG and BTNB.
    const Tags hold = stacking ? Tags{"BHLD"} : Tags{};
    const Tags holdAndClear = stacking ? Tags{"BHLD", "BCPS"} : Tags{};
    // While a name is being entered, the clear key removes from the name and the category buttons
    // add to it; BTNB is the way back. The source rows also bind BTKE, the destination rows do
    // not.
    BindRow(offset + kXYSourceName,
            {{"BHLD", &CLx4742::OnXYHold}, {"BTKE", &CLx4742::OnXYNameTake},
             {"BCLR", &CLx4742::OnXYSourceNameBackspace}, {"BCTG", &CLx4742::OnXYSourceSuffix},
             {"BCPS", &CLx4742::OnXYNameClearPreset}, {"BTNB", &CLx4742::OnXYNameBack},
             {"BLVR", &CLx4742::OnLevelExpander}, {"BLCT", &CLx4742::OnLevelsContract}},
            hold);
    BindRow(offset + kXYDestName,
            {{"BHLD", &CLx4742::OnXYHold}, {"BCLR", &CLx4742::OnXYDestNameBackspace},
             {"BCTG", &CLx4742::OnXYDestSuffix}, {"BCPS", &CLx4742::OnXYNameClearPreset},
             {"BTNB", &CLx4742::OnXYNameBack}},
            hold);
    BindRow(offset + kMDSourceName,
            {{"BHLD", &CLx4742::OnMDHold}, {"BTKE", &CLx4742::OnMDNameTake},
             {"BCLR", &CLx4742::OnMDSourceNameBackspace}, {"BCTG", &CLx4742::OnMDSourceSuffix},
             {"BCPS", &CLx4742::OnMDNameClearPreset}, {"BTNB", &CLx4742::OnMDNameBack}},
            holdAndClear);
    BindRow(offset + kMDDestName,
            {{"BHLD", &CLx4742::OnMDHold}, {"BCLR", &CLx4742::OnMDDestNameBackspace},
             {"BCTG", &CLx4742::OnMDDestSuffix}, {"BCPS", &CLx4742::OnMDNameClearPreset},
             {"BTNB", &CLx4742::OnMDNameBack}},
            holdAndClear);
    // The category buttons serve as digits here. All three cells are bound in both passes.
    BindRow(offset + kMDPageEntry, {{"BCLR", &CLx4742::OnPageNumberClear},
                                    {"BCTG", &CLx4742::OnPageNumberDigit},
                                    {"BTNB", &CLx4742::OnPageNumberBack}});
    // In the list and menu states a button stands for an entry, whatever its configured function.
    // Even BPLK is bound to the list handler here, so the panel cannot be locked from a list.
    BindEveryFunction(offset + kXYSourceList, &CLx4742::OnXYSourceList);
    BindEveryFunction(offset + kXYDestList, &CLx4742::OnXYDestinationList);
    BindEveryFunction(offset + kMDSourceList, &CLx4742::OnMDSourceList);
    BindEveryFunction(offset + kMDDestList, &CLx4742::OnMDDestinationList);
    BindEveryFunction(offset + kMenu, &CLx4742::OnMenuButton);
    // BSVO accepts a dark button, so another salvo can be chosen while one awaits confirmation.
    // The stacking row comes down to BSVO, BDFS, BTKE and BCLR; here BCLR is its way back, as BTNB
    // is left out.
    BindRow(offset + kSalvoConfirmation,
            {{"BSVO", &CLx4742::OnSalvoSelect, kAny}, {"BDFS", &CLx4742::OnDefaultState},
             {"BTKE", &CLx4742::OnSalvoTake}, {"BMNU", &CLx4742::OnMenu}, {"BCLR", &CLx4742::OnBack},
             {"BTNB", &CLx4742::OnBack}, {"BINF", &CLx4742::OnInfo}, {"BPLK", &CLx4742::OnPanelLock},
             {"BNGT", &CLx4742::OnNavigate}, {"BGNT", &CLx4742::OnNavigate}},
            stacking ? Tags{"BMNU", "BTNB", "BINF", "BPLK", "BNGT", "BGNT"} : Tags{});
    // Both steps of the assignment bind the same handlers, which therefore have to tell source
    // from destination by the current state.
    for (std::int32_t assign : {kAssignSourceLevel, kAssignDestLevel}) {
      BindRow(offset + assign,
              {{"BSEL", &CLx4742::OnLevelAssignSelect}, {"BPUP", &CLx4742::OnXYPageUp},
               {"BPDN", &CLx4742::OnXYPageDown}, {"BCPS", &CLx4742::OnLevelAssignClear},
               {"B_LA", &CLx4742::OnLevelAssign, kAny}, {"BPLK", &CLx4742::OnPanelLock},
               {"BVPP", &CLx4742::OnMDDisplayPageUp}, {"BVPN", &CLx4742::OnMDDisplayPageDown}},
              stacking ? Tags{"BPLK"} : Tags{});
    }
    // BINF leaves the state it opened. The stacking row keeps that key and the two page keys, so
    // there is still a way out.
    BindRow(offset + kInfo,
            {{"BINF", &CLx4742::OnInfoExit}, {"BPLK", &CLx4742::OnPanelLock}, {"BNGT", &CLx4742::OnNavigate},
             {"BGNT", &CLx4742::OnNavigate}, {"BVPP", &CLx4742::OnInfoPageUp}, {"BVPN", &CLx4742::OnInfoPageDown}},
            stacking ? Tags{"BPLK", "BNGT", "BGNT"} : Tags{});
    // The lock key is the sole binding of this state, in both passes; no other function has a
    // handler until it is pressed again.
    BindRow(offset + kLocked, {{"BPLK", &CLx4742::OnPanelLock}});
  }
}

}  // namespace lx::panel
