// The 4746, 4747 and 4748 side by side: their shapes, the cells they add to the shared states, the
// functions their whole-row states (device lists, menu) leave out, and their client keywords.
#include "LabelGraphicModel.h"
#include "PanelObject.h"

namespace lx::panel {

namespace {

using G = CGraphicXYMDPanel;

constexpr std::initializer_list<const char*> k4746Ignored{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN",
                                                          "BPVS", "BNXT", "BNSL", "B_CS"};
constexpr std::initializer_list<const char*> k4748Ignored{"BSPV", "BSDM", "BLVM", "BVSP", "BTDS",
                                                          "BPVS", "BNXT", "BNSL", "B_CS"};
constexpr std::initializer_list<const char*> k4747Ignored{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN", "BVSP", "BLOD",
                                                          "BTAL", "BDIS", "BTDS", "BPVS", "BNXT", "BNSL", "B_CS"};

}  // namespace

#define LX_CELL(handler) #handler, &CLabelGraphicModel::handler
#define LX_OWN_CELL(handler) #handler, static_cast<Handler>(&CLabelGraphicModel::handler)

const LabelModelProfile& CLabelGraphicModel::Profile(LabelModel model) {
  // 46 buttons; lists: back 22, take 44, next 45; the menu's darker key 39. Its page keys page
  // the selection buttons or, by PAGE_VFD_ONLY and the divider key, its screen's five lines; the
  // display toggle as the 4754; an expansion state for a stacked 4746.
  static const LabelModelProfile k4746{
      LabelModel::k4746,
      {{"4746", "LX4746", "local.742", "Lx4746", 46, CLabelGraphicModel::kClientState + 1, G::kInfo, false},
       /*lampCount*/ 46, /*entryButtons*/ 46, /*selectionLimit*/ -1, /*listBack*/ 22, /*listTake*/ 44,
       /*listNext*/ 45, /*menuDarkerKey*/ 39, /*startState*/ G::kMD, /*infoScrollStep*/ 5,
       /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true,
       /*labelGroups*/ 6, /*labelGroupCells*/ 9, /*labelGroupPadding*/ 0, /*textDisplay*/ false,
       /*labelGroupLength*/ 0, /*shortGroupPadding*/ 8, /*salvoArmedNavigation*/ true, /*displayWindow*/ 5, /*pageRuleSets*/ true,
       /*menuLocalSalvos*/ false, /*entryNamesDestination*/ true,
       /*listKeysPointToCurrent*/ false, /*pageEntryRules*/ true},
      {
          {{G::kXYSourceSuffix, G::kXYDestSuffix, G::kMDSourceSuffix, G::kMDDestSuffix}, "BPUP", LX_CELL(OnPageUpXY)},
          {{G::kXYSourceSuffix, G::kXYDestSuffix, G::kMDSourceSuffix, G::kMDDestSuffix}, "BPDN", LX_CELL(OnPageDownXY)},
          {{G::kXY, G::kXYSourceSuffix, G::kXYDestSuffix, G::kMD, G::kMDSourceSuffix, G::kMDDestSuffix,
            G::kLevelAssignSource, G::kLevelAssignDest},
           "BVSP", LX_CELL(OnVfdPagingDivider)},
          {{G::kXY, G::kMDPageNumber, G::kMD, G::kInfo}, "BTDS", LX_CELL(OnToggleDisplay)},
          {{G::kMD}, "BMPM", LX_CELL(OnMDPagingMode)},
          {{G::kInfo}, "BPUP", LX_CELL(OnInfoScrollUp)},
          {{G::kInfo}, "BPDN", LX_CELL(OnInfoScrollDown)},
          {{kClientState}, "BSRC", "OnExpansionSource", static_cast<Handler>(&CLabelGraphicModel::OnIgnored)},
      },
      {},
      k4746Ignored,
      {"LX4746_MASTER_PANEL", "LX4742_MASTER_PANEL"},
      /*defaultBehaviour*/ 460,
      {{"PANEL_STANDALONE_MODE", 460, kOwnOperation},
       {"STACKING_MASTER_MODE", 461, kStateKept},
       {"STACKING_EXPANSION_MODE", kBehaviour4746Client, kClientState}},
      /*display*/ LabelDisplay::kOnButtons,
      /*threeLevelMap*/ false,
      /*navigateSearchFollows*/ false,
      /*pagingTarget*/ true};

  // 32 buttons; lists: back 0, take 28, next 29; the menu's darker key 25. Its display pages with
  // the VFD page keys (in place of the page keys on the info page; in XY by three levels, or from
  // the three levels of THREE_LEVEL_MAP to the level list); it is never a client. Its 4x21 screen
  // shows the XY destination's levels, four MD entries or the information page.
  static const LabelModelProfile k4747{
      LabelModel::k4747,
      {{"4747", "LX4747", "local.742", "Lx4747", 32, G::kSharedStateCount, G::kInfo, false},
       /*lampCount*/ 32, /*entryButtons*/ 32, /*selectionLimit*/ -1, /*listBack*/ 0, /*listTake*/ 28,
       /*listNext*/ 29, /*menuDarkerKey*/ 25, /*startState*/ G::kMD, /*infoScrollStep*/ 4,
       /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true,
       /*labelGroups*/ 4, /*labelGroupCells*/ 8, /*labelGroupPadding*/ 1, /*textDisplay*/ false,
       /*labelGroupLength*/ 0, /*shortGroupPadding*/ -1, /*salvoArmedNavigation*/ false, /*displayWindow*/ 0, /*pageRuleSets*/ true,
       /*menuLocalSalvos*/ false, /*entryNamesDestination*/ true,
       /*listKeysPointToCurrent*/ true, /*pageEntryRules*/ true},
      {
          {{G::kXY}, "BVPP", LX_OWN_CELL(OnXYDisplayPageUp)},
          {{G::kXY}, "BVPN", LX_OWN_CELL(OnXYDisplayPageDown)},
          {{G::kMD, G::kLevelAssignSource, G::kLevelAssignDest}, "BVPP", LX_CELL(OnVfdPageUp)},
          {{G::kMD, G::kLevelAssignSource, G::kLevelAssignDest}, "BVPN", LX_CELL(OnVfdPageDown)},
          {{G::kMD}, "BMPM", LX_CELL(OnMDPagingMode)},
          {{G::kInfo}, "BVPP", LX_CELL(OnInfoScrollUp)},
          {{G::kInfo}, "BVPN", LX_CELL(OnInfoScrollDown)},
      },
      {},
      k4747Ignored,
      {},
      /*defaultBehaviour*/ 0,
      {},
      /*display*/ LabelDisplay::kScreen,
      /*threeLevelMap*/ true,
      /*navigateSearchFollows*/ true};

  // 27 buttons; lists: back 20, take 25, next 26; the menu's darker key 17. A reduced set of the
  // shared cells: no category pages, page-number entry or info; its client state takes a source
  // at once, dark button or not; its stand-alone state routes the three groups, each on its own
  // slot of the MD list. Its label groups announce 229 bytes; its three-line display shows the
  // route of the page's destination, or in the groups' states their three destinations.
  static const LabelModelProfile k4748{
      LabelModel::k4748,
      {{"4748", "LX4748", "local.748", "Lx4748", 27, 26, -1, false},
       /*lampCount*/ 27, /*entryButtons*/ 27, /*selectionLimit*/ -1, /*listBack*/ 20, /*listTake*/ 25,
       /*listNext*/ 26, /*menuDarkerKey*/ 17, /*startState*/ G::kMD, /*infoScrollStep*/ 3,
       /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true,
       /*labelGroups*/ 3, /*labelGroupCells*/ 9, /*labelGroupPadding*/ 0, /*textDisplay*/ false,
       /*labelGroupLength*/ 229, /*shortGroupPadding*/ -1, /*salvoArmedNavigation*/ false, /*displayWindow*/ 0, /*pageRuleSets*/ true,
       /*menuLocalSalvos*/ false, /*entryNamesDestination*/ true,
       /*listKeysPointToCurrent*/ true},
      {
          {{kClientState}, "BSRC", "OnClientSource", static_cast<Handler>(&CLabelGraphicModel::OnClientSource),
           /*actsWhenDark*/ true},
          // The stand-alone groups; an armed salvo is left, or another armed, by any salvo key.
          {{kStandaloneState}, "BSRC", LX_OWN_CELL(OnStandaloneSource)},
          {{kStandaloneState}, "BQSR", LX_OWN_CELL(OnStandaloneQuickSource)},
          {{kStandaloneState}, "BTKE", LX_OWN_CELL(OnStandaloneTake)},
          {{kStandaloneState}, "BDST", LX_OWN_CELL(OnStandaloneDestination)},
          {{kStandaloneState}, "B_DL", LX_OWN_CELL(OnStandaloneDestLock)},
          {{kStandaloneState}, "B_DP", LX_OWN_CELL(OnStandaloneDestProtect)},
          {{kStandaloneState}, "BSVO", LX_OWN_CELL(OnStandaloneSalvo)},
          {{kStandaloneSalvoState}, "BSVO", LX_CELL(OnSalvoArmed), /*actsWhenDark*/ true},
          {{kStandaloneSalvoState}, "BTKE", LX_CELL(OnTakeSalvo)},
      },
      {
          {{G::kXY, G::kMD},
           {"B_SD", "BCHP", "BDFS", "BSAV", "BCLR", "BPRL", "BINF", "B_FS", "BBCT", "BREV", "BGNT", "BANT"}},
          {{G::kXY}, {"BLVR", "BLCT"}},
          {{G::kXYSourceSuffix, G::kXYDestSuffix, G::kMDSourceSuffix, G::kMDDestSuffix, G::kMDPageNumber, G::kInfo},
           {"BTKE", "BCLR", "BCTG", "BCPS", "BTNB", "BHLD", "BLVR", "BLCT", "BINF", "BNGT", "BGNT", "BPLK"}},
          {{G::kSalvoArmed}, {"BDFS", "BMNU", "BTNB", "BINF", "BNGT", "BGNT", "BPLK"}},
          {{G::kLevelAssignSource, G::kLevelAssignDest}, {"BPLK", "BCPS"}},
          {{G::kMenu}, {"BVPP", "BVPN"}},
      },
      k4748Ignored,
      {"LX4748_SUBPANEL"},
      /*defaultBehaviour*/ 482,
      {{"PANEL_CLIENT_MODE", kBehaviour4748Client, kClientState},
       {"PANEL_STANDALONE_MODE", 481, kStandaloneState},
       {"LCD_MIN_XYMD_MODE", 482, kOwnOperation},
       {"PANEL_LCD_MIN_XYMD_MODE", 482, kOwnOperation}},
      /*display*/ LabelDisplay::kThreeLines,
      /*threeLevelMap*/ true,
      /*navigateSearchFollows*/ true};
  switch (model) {
    case LabelModel::k4746: return k4746;
    case LabelModel::k4747: return k4747;
    case LabelModel::k4748: return k4748;
  }
  return k4746;
}

}  // namespace lx::panel
