/*
 * Sets the 4754's fixed layout and binds its keys to handlers per state, so one tag can act
 * differently by page. The constructor passes the layout to the shared panel and then fills the
 * state table. Configuration lines set flags that the drawing code later reads to choose list
 * positions and whether labels mirror the screen.
 */
#include "Lx4754.h"

namespace lx::panel {

namespace {

// Six label groups of nine cells cover the 54 buttons, so these three numbers must change
// together.
const GraphicModelShape kShape4754{
    {"4754", "LX4754", "local.742", "Lx4754", CLx4754::kButtons, CGraphicXYMDPanel::kSharedStateCount,
     CGraphicXYMDPanel::kInfo, false, CGraphicXYMDPanel::kDownloadSuspendMs},
    /*lampCount*/ 54, /*entryButtons*/ 52, /*selectionLimit*/ -1, /*listBack*/ 17, /*listTake*/ 52,
    /*listNext*/ 53, /*menuDarkerKey*/ 33, /*startState*/ CGraphicXYMDPanel::kMD, /*infoScrollStep*/ 8,
    /*debouncedPaging*/ false, /*selectionFollowsXY*/ false, /*homePageClearsHistory*/ true,
    /*labelGroups*/ 6, /*labelGroupCells*/ 9, /*labelGroupPadding*/ 0, /*textDisplay*/ false,
    /*labelGroupLength*/ 0, /*shortGroupPadding*/ -1, /*salvoArmedNavigation*/ true,
    /*displayWindow*/ 8, /*pageRuleSets*/ true};

}  // namespace

CLx4754::CLx4754()
    : CGraphicXYMDPanel(kShape4754), m_groupPacer([this] {
        // The deferred call takes the panel lock itself, because a redraw may replace the
        // held-back groups.
        std::lock_guard guard(PanelLock());
        SendNextPacedGroup();
      }) {
  // Virtual calls made from this body reach CLx4754's overrides; during the base constructor they
  // would not.
  FillStateTable();
}

CLx4754::~CLx4754() {
  m_groupPacer.Stop();  // no held-back group goes once the panel shuts down
  FinalDestruct();
}

// Expands to two arguments, the handler's name as text and its member pointer.
#define LX_CELL(handler) #handler, &CLx4754::handler

void CLx4754::BindModelCells() {
  Bind({kXYSourceSuffix, kXYDestSuffix, kMDSourceSuffix, kMDDestSuffix}, "BPUP", LX_CELL(OnPageUpXY));
  Bind({kXYSourceSuffix, kXYDestSuffix, kMDSourceSuffix, kMDDestSuffix}, "BPDN", LX_CELL(OnPageDownXY));
  Bind({kXY, kXYSourceSuffix, kXYDestSuffix, kMD, kMDSourceSuffix, kMDDestSuffix, kLevelAssignSource,
        kLevelAssignDest},
       "BVSP", LX_CELL(OnVfdPagingDivider));
  Bind({kXY, kMDPageNumber, kMD, kInfo}, "BTDS", LX_CELL(OnToggleDisplay));
  Bind({kMD}, "BMPM", LX_CELL(OnMDPagingMode));
  Bind({kInfo}, "BPUP", LX_CELL(OnInfoScrollUp));
  Bind({kInfo}, "BPDN", LX_CELL(OnInfoScrollDown));
}

std::initializer_list<const char*> CLx4754::CatchAllIgnored() const {
  // Static, so the list's backing array outlives the return.
  static constexpr std::initializer_list<const char*> kIgnored{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN",
                                                               "BPVS", "BNXT", "BNSL", "B_CS"};
  return kIgnored;
}

// A known keyword returns true even if its value matches nothing; an unknown model name leaves
// m_displayMode unchanged.
bool CLx4754::ParseOwnLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "PANEL_BEHAVIOR_MODEL") {
    const std::string model = ReadTabField(fields);
    if (model == "ALL_BUTTONS_MODE") m_displayMode = false;
    if (model == "DISPLAY_AND_BUTTONS_MODE") m_displayMode = true;
  } else if (keyword == "PAGE_VFD_ONLY") {
    m_pageVfdOnly = CConfigAtom::GetBool(ReadTabField(fields));
    // A false value leaves the divider as it was.
    if (m_pageVfdOnly) m_pagingDivider = true;
  } else if (keyword == "USE_CATEGORY_COLOR") {
    m_useCategoryColour = CConfigAtom::GetBool(ReadTabField(fields));
  } else {
    return false;
  }
  return true;
}

void RegisterLx4754(PanelModelRegistry& registry) {
  registry.Register("4754", [] { return std::make_unique<CLx4754>(); });
}

}  // namespace lx::panel
