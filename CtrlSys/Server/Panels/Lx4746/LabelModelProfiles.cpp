// The 4746 and 4747 side by side: their shapes, the cells they add to the shared states, the
// functions their whole-row states (device lists, menu) leave out, and their client keywords.
#include "LabelGraphicModel.h"
#include "PanelObject.h"

namespace lx::panel {

namespace {

using G = CGraphicXYMDPanel;

constexpr std::initializer_list<const char*> k4746Ignored{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN",
                                                          "BPVS", "BNXT", "BNSL", "B_CS"};
constexpr std::initializer_list<const char*> k4747Ignored{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN", "BVSP", "BLOD",
                                                          "BTAL", "BDIS", "BTDS", "BPVS", "BNXT", "BNSL", "B_CS"};

}  // namespace

#define LX_CELL(handler) #handler, &CLabelGraphicModel::handler

const LabelModelProfile& CLabelGraphicModel::Profile(LabelModel model) {
  // 46 buttons; lists: back 22, take 44, next 45; the menu's darker key 39. Paging of the display
  // window and the display toggle as the 4754; an expansion state for a stacked 4746.
  static const LabelModelProfile k4746{
      LabelModel::k4746,
      {{"4746", "LX4746", "local.742", "Lx4746", 46, CLabelGraphicModel::kExpansion + 1, G::kInfo, false},
       /*lampCount*/ 46, /*entryButtons*/ 46, /*selectionLimit*/ -1, /*listBack*/ 22, /*listTake*/ 44,
       /*listNext*/ 45, /*menuDarkerKey*/ 39, /*startState*/ G::kMD, /*infoScrollStep*/ 8,
       /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true},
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
      },
      k4746Ignored,
      {"LX4746_MASTER_PANEL", "LX4742_MASTER_PANEL"},
      /*defaultBehaviour*/ 460,
      /*clientBehaviour*/ kBehaviour4746Client};

  // 32 buttons; lists: back 0, take 28, next 29; the menu's darker key 25. Its display pages with
  // the VFD page keys (in place of the page keys on the info page); it is never a client.
  static const LabelModelProfile k4747{
      LabelModel::k4747,
      {{"4747", "LX4747", "local.742", "Lx4747", 32, G::kSharedStateCount, G::kInfo, false},
       /*lampCount*/ 32, /*entryButtons*/ 32, /*selectionLimit*/ -1, /*listBack*/ 0, /*listTake*/ 28,
       /*listNext*/ 29, /*menuDarkerKey*/ 25, /*startState*/ G::kMD, /*infoScrollStep*/ 4,
       /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true},
      {
          {{G::kXY, G::kMD, G::kLevelAssignSource, G::kLevelAssignDest}, "BVPP", LX_CELL(OnVfdPageUp)},
          {{G::kXY, G::kMD, G::kLevelAssignSource, G::kLevelAssignDest}, "BVPN", LX_CELL(OnVfdPageDown)},
          {{G::kMD}, "BMPM", LX_CELL(OnMDPagingMode)},
          {{G::kInfo}, "BVPP", LX_CELL(OnInfoScrollUp)},
          {{G::kInfo}, "BVPN", LX_CELL(OnInfoScrollDown)},
      },
      k4747Ignored,
      {},
      /*defaultBehaviour*/ 0,
      /*clientBehaviour*/ 0};
  return model == LabelModel::k4746 ? k4746 : k4747;
}

}  // namespace lx::panel
