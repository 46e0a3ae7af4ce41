// The state tables of the 4749 and the 4754, cell by cell, against the cells of the shared XY/MD
// states written out here as the panels' documentation lists them: every (state, function) pair
// of states 0 to 18 names its handler or is ignored, and the two models differ only in the cells
// marked for one of them.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Lx4749.h"
#include "Lx4754.h"

namespace lx::panel {
namespace {

// Spells out as text which handler each panel model should run in each state, and compares that
// with the names the panels report. ExpectedCells turns the rows of kRows that apply to a model
// into a map keyed by state and function code, then fills the catch-all states on top. ExpectTable
// walks each pair of state and button function and expects an empty name wherever the map has no
// cell, so a handler too many fails just as a missing one does. The panels are only constructed
// and asked for names; no button is pressed.
enum Model { kBoth, k4749, k4754 };

// A state may have several rows, and their cells add up: 19, 20 and 25 each have two for the 4749.
// Should two rows that apply to one model name the same function in the same state, the later one
// replaces the earlier without a message. States 3 and 10 are neither here nor in kCatchAlls, so
// every function is expected to be ignored there.
struct Row {
  std::int32_t state;
  Model model;
  // "TAG Handler" pairs, blank-separated.
  const char* cells;
};

// The listed cells of each state; anything not listed is ignored.
const Row kRows[] = {
    {0, kBoth,
     "BSRC OnSourceXY BDST OnDestinationXY B_SD OnSourceDestXY B_DP OnDestProtectXY B_DL OnDestLockXY "
     "BSVO OnSalvo BCHP OnChop BPSC OnPreviousSourceXY BDFS OnDefaultState BHLD OnHoldPresetXY "
     "BSAV OnSavePresetXY BMDE OnXYMDMode BTKE OnTakeXY BMNU OnMenu BCLR OnBack BCTG OnCategoryXY "
     "BSEL OnSelectionXY BPUP OnPageUpXY BPDN OnPageDownXY BPRL OnPresetReleaseXY BINF OnInfo "
     "BCPS OnClearPresetXY B_LA OnLevelAssign B_FS OnFreeSourceXY BBCT OnBroadcast BREV OnReverse "
     "BPLK OnPanelLock BNGT OnNavigate BQSR OnQuickSourceXY BGNT OnNavigate BTNB OnBack "
     "BANT OnAliasNamesToggle BLVR OnLevelExpander BLCT OnLevelsContract"},
    // The 4749's BVPP and BVPN of state 0 do nothing, and are left ignored so that they stay dark.
    {0, k4749, "BPVS OnPageUpXY BNXT OnPageDownXY"},
    {0, k4754, "BVSP OnVfdPagingDivider BTDS OnToggleDisplay"},
    {2, kBoth,
     "BHLD OnHoldPresetXY BTKE OnTakeXYCategory BCLR OnClearSourceSuffixXY BCTG OnSourceSuffixXY "
     "BCPS OnClearPresetXYCategory BTNB OnBackCategoryXY BLVR OnLevelExpander BLCT OnLevelsContract"},
    {2, k4754, "BPUP OnPageUpXY BPDN OnPageDownXY BVSP OnVfdPagingDivider"},
    {5, kBoth,
     "BHLD OnHoldPresetXY BCLR OnClearDestSuffixXY BCTG OnDestSuffixXY BCPS OnClearPresetXYCategory "
     "BTNB OnBackCategoryXY"},
    {5, k4754, "BPUP OnPageUpXY BPDN OnPageDownXY BVSP OnVfdPagingDivider"},
    {6, kBoth, "BCLR OnClearPageNumberMD BCTG OnPageNumberDigitMD BTNB OnBackPageNumber"},
    {6, k4754, "BTDS OnToggleDisplay"},
    {7, kBoth,
     "BSRC OnSourceMD BDST OnDestinationMD B_SD OnSourceDestMD B_DP OnDestProtectMD B_DL OnDestLockMD "
     "BSVO OnSalvo BCHP OnChop BPSC OnPreviousSourceMD BDFS OnDefaultState BHLD OnHoldPresetMD "
     "BSAV OnSavePresetMD BMDE OnXYMDMode BTKE OnTakeMD BMNU OnMenu BCLR OnBack BCTG OnCategoryMD "
     "BSEL OnSelectionMD BPUP OnPageUpMD BPDN OnPageDownMD BPRL OnPresetReleaseMD BINF OnInfo "
     "BCPS OnClearPresetMD B_FS OnFreeSourceMD BBCT OnBroadcast BREV OnReverse BPLK OnPanelLock "
     "BNGT OnNavigate BQSR OnQuickSourceMD BGNT OnNavigate BTNB OnBack BANT OnAliasNamesToggle"},
    {7, k4749, "BVPP OnVfdPageUp BVPN OnVfdPageDown BPVS OnPageUpMD BNXT OnPageDownMD"},
    {7, k4754, "BVSP OnVfdPagingDivider BMPM OnMDPagingMode BTDS OnToggleDisplay"},
    {9, kBoth,
     "BHLD OnHoldPresetMD BTKE OnTakeMDCategory BCLR OnClearSourceSuffixMD BCTG OnSourceSuffixMD "
     "BCPS OnClearPresetMDCategory BTNB OnBackCategoryMD"},
    {9, k4754, "BPUP OnPageUpXY BPDN OnPageDownXY BVSP OnVfdPagingDivider"},
    {12, kBoth,
     "BHLD OnHoldPresetMD BCLR OnClearDestSuffixMD BCTG OnDestSuffixMD BCPS OnClearPresetMDCategory "
     "BTNB OnBackCategoryMD"},
    {12, k4754, "BPUP OnPageUpXY BPDN OnPageDownXY BVSP OnVfdPagingDivider"},
    {14, kBoth,
     "BSVO OnSalvoArmed BDFS OnDefaultState BTKE OnTakeSalvo BMNU OnMenu BCLR OnBack BINF OnInfo "
     "BPLK OnPanelLock BNGT OnNavigate BGNT OnNavigate BTNB OnBack"},
    {15, kBoth,
     "BSEL OnSelectionLevelAssign BPUP OnPageUpXY BPDN OnPageDownXY BCPS OnCancelLevelAssign "
     "B_LA OnLevelAssign BPLK OnPanelLock"},
    {15, k4749, "BVPP OnVfdPageUp BVPN OnVfdPageDown BPVS OnPageUpXY BNXT OnPageDownXY"},
    {15, k4754, "BVSP OnVfdPagingDivider"},
    {16, kBoth,
     "BSEL OnSelectionLevelAssign BPUP OnPageUpXY BPDN OnPageDownXY BCPS OnCancelLevelAssign "
     "B_LA OnLevelAssign BPLK OnPanelLock"},
    {16, k4749, "BVPP OnVfdPageUp BVPN OnVfdPageDown BPVS OnPageUpXY BNXT OnPageDownXY"},
    {16, k4754, "BVSP OnVfdPagingDivider"},
    {17, kBoth, "BINF OnInfoClose BPLK OnPanelLock BNGT OnNavigate BGNT OnNavigate"},
    {17, k4749, "BVPP OnInfoScrollUp BVPN OnInfoScrollDown"},
    {17, k4754, "BPUP OnInfoScrollUp BPDN OnInfoScrollDown BTDS OnToggleDisplay"},
    {18, kBoth, "BPLK OnPanelLock"},
    // The take options of the 4749's server and 4709 behaviours.
    {19, k4749,
     "BCHP OnChop BBCT OnBroadcast BSRC OnSourceServer BDST OnDestinationServer B_DL OnDestLockServer "
     "B_DP OnDestProtectServer BQSR OnQuickSourceServer BTKE OnTakeServer BTAL OnTakeAllServer BLOD OnAssignServer "
     "BNSL OnShowLevelSetServer BSVO OnSalvoServer BSDM OnSrcDstModeServer BMNU OnMenuServer BDMD OnDestModeServer"},
    {19, k4749,
     "BCTG OnCategoryServer BCLR OnClearServer BPUP OnPageUpServer BPVS OnPageUpServer BPDN OnPageDownServer "
     "BNXT OnPageDownServer"},
    {20, k4749,
     "BCTG OnCategoryServer BCLR OnClearServer BPUP OnPageUpServer BPVS OnPageUpServer BPDN OnPageDownServer "
     "BNXT OnPageDownServer"},
    {22, k4749,
     "BSRC OnSourceServer BDST OnDestinationServer B_DP OnDestProtectServer B_DL OnDestLockServer "
     "BSVO OnSalvoServer BTKE OnTakeServer BMNU OnMenuServer BCLR OnClearCategoryPages BCTG OnCategoryServer "
     "BSMD OnSourceModeServer BDMD OnDestModeServer BSEL OnSelectionCategoryPages BPUP OnPageUpCategoryPages "
     "BPVS OnPageUpCategoryPages BPDN OnPageDownCategoryPages BNXT OnPageDownCategoryPages "
     "BQSR OnQuickSourceServer BSDM OnSrcDstModeServer BLOD OnAssignServer BTAL OnTakeAllServer "
     "BNSL OnShowLevelSetServer"},
    {21, k4749, "BSRC OnAssignButtonServer BQSR OnAssignButtonServer BLOD OnAssignEndServer"},
    {23, k4749,
     "BSVO OnSalvoServer BSDM OnSrcDstModeServer BDMD OnDestModeServer BSMD OnSourceModeServer "
     "BTKE OnTakeSalvoServer BCLR OnClearSalvoServer BPUP OnPageUpSalvoServer BPVS OnPageUpSalvoServer "
     "BPDN OnPageDownSalvoServer BNXT OnPageDownSalvoServer"},
    {20, k4749,
     "BCHP OnChop BBCT OnBroadcast BSRC OnSourceServer BDST OnDestinationServer B_DL OnDestLockServer "
     "B_DP OnDestProtectServer BQSR OnQuickSourceServer BTKE OnTakeServer BTAL OnTakeAllServer BLOD OnAssignServer "
     "BNSL OnShowLevelSetServer BSVO OnSalvoServer BSDM OnSrcDstModeServer BMNU OnMenuServer BSMD OnSourceModeServer"},
    {25, k4749,
     "BCHP OnChop BBCT OnBroadcast BSRC OnSource4709 BDST OnDestination4709 B_DL OnDestLock4709 "
     "B_DP OnDestProtect4709 BLVL OnLevel4709 BPSC OnPreviousSource4709 BTKE OnTake4709 BQSR OnQuickSource4709 "
     "BPLK OnPanelLock4709 BCTG OnCategory4709 BSVO OnSalvo4709 BCLR OnClear4709 BSDM OnSrcDstMode4709 "
     "BDMD OnDestMode4709 BLVM OnLevelMode4709 BPUP OnPageUpSource4709 BPVS OnPageUpSource4709 "
     "BPDN OnPageDownSource4709 BNXT OnPageDownSource4709"},
    {26, k4749,
     "BCHP OnChop BBCT OnBroadcast BSRC OnSource4709 BDST OnDestination4709 B_DL OnDestLock4709 "
     "B_DP OnDestProtect4709 BLVL OnLevel4709 BPSC OnPreviousSource4709 BTKE OnTake4709 BQSR OnQuickSource4709 "
     "BPLK OnPanelLock4709 BCTG OnCategory4709 BSVO OnSalvo4709 BCLR OnClear4709 BSDM OnSrcDstMode4709 "
     "BSMD OnSourceMode4709 BPUP OnPageUpDest4709 BPVS OnPageUpDest4709 BPDN OnPageDownDest4709 "
     "BNXT OnPageDownDest4709"},
    {27, k4749,
     "BSVO OnSalvo4709 BCLR OnClear4709 BSDM OnSrcDstMode4709 BDMD OnDestMode4709 BSMD OnSourceMode4709 "
     "BTKE OnTakeSalvo4709 BPUP OnPageUpSalvo4709 BPVS OnPageUpSalvo4709 BPDN OnPageDownSalvo4709 "
     "BNXT OnPageDownSalvo4709"},
    {29, k4749,
     "BCTG OnCategory4709 BSMD OnSourceMode4709 BCLR OnClear4709 BLVM OnClear4709 BSDM OnSourceMode4709 "
     "BPUP OnPageUpLevel4709 BPVS OnPageUpLevel4709 BPDN OnPageDownLevel4709 BNXT OnPageDownLevel4709"},
    {30, k4749, "BPLK OnPanelLock4709"},
    {25, k4749, "BMNU OnMenu4709"},
    {26, k4749, "BMNU OnMenu4709"},
    {28, k4749, "BMNU OnMenu4709"},
};

// The states whose every function goes to one handler, but those the model ignores.
struct CatchAll {
  std::int32_t state;
  const char* handler;
};
// Used for both models. An entry stands for one cell per button function, less those in the
// model's ignored set below, so the same state can differ between the models without a row of its
// own.
const CatchAll kCatchAlls[] = {{1, "OnSourceCategoryListXY"}, {4, "OnDestCategoryListXY"},
                               {8, "OnSourceCategoryListMD"}, {11, "OnDestCategoryListMD"},
                               {13, "OnMenuButton"}};
// Holds for the kCatchAlls states only: BVPP and BVPN are ignored in state 1, yet have handlers in
// the 4749's rows for states 7, 15, 16 and 17.
const std::set<std::string> kCatchAllIgnored4749{"BSPV", "BVPP", "BVPN", "BVSP", "BTDS", "B_CS"};
// Differs from the 4749's set in both directions. In state 1, BVSP is expected to run
// OnSourceCategoryListXY here and nothing on the 4749, while BPVS is expected to run it on the
// 4749 and nothing here.
const std::set<std::string> kCatchAllIgnored4754{"BSPV", "BSDM", "BLVM", "BVPP", "BVPN",
                                                 "BPVS", "BNXT", "BNSL", "B_CS"};

// Cells by (state, function code): tags that share a code (BXYD and BQSR) share its cell.
using Cells = std::map<std::pair<std::int32_t, std::int32_t>, std::string>;

// Finds the tag by comparing its text with each button function in turn, and returns the
// function's code, not its position, because the cells are keyed by code.
std::int32_t CodeOf(const std::string& tag) {
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t candidate = CConfigAtom::ButtonFunctionTagAt(order);
    if (TagText(candidate) == tag) return CConfigAtom::ButtonFunctionCode(candidate);
  }
  // A non-fatal failure, since gtest's fatal ones need a function returning void. The test runs
  // on, so one run names all the misspelled tags in the rows.
  ADD_FAILURE() << tag << " is no button function";
  return -1;
}

Cells ExpectedCells(Model model) {
  Cells cells;
  for (const Row& row : kRows) {
    if (row.model != kBoth && row.model != model) continue;
    std::istringstream words(row.cells);
    // Takes two words at a time and stops at the first incomplete pair. The pieces of a row's text
    // are joined by the compiler with nothing between them, so each piece but the last must end in
    // a blank: without it, "OnDestLockXY" and "BSVO" in state 0 would become one handler name and
    // the pairs after it would shift by a word.
    for (std::string tag, handler; words >> tag >> handler;) cells[{row.state, CodeOf(tag)}] = handler;
  }
  const std::set<std::string>& ignored = model == k4749 ? kCatchAllIgnored4749 : kCatchAllIgnored4754;
  // `left` holds the tags that get no cell from this call. Where two tags share a code, the cell
  // stays empty only if both are in it, as either one alone would fill it.
  const auto catchAll = [&](std::int32_t state, const char* handler, const std::set<std::string>& left) {
    for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
      const std::string tag = TagText(CConfigAtom::ButtonFunctionTagAt(order));
      if (left.count(tag) == 0) cells[{state, CodeOf(tag)}] = handler;
    }
  };
  // Runs after the rows and overwrites cells they have set, so a row for a catch-all state
  // survives only for functions the fill leaves out.
  for (const CatchAll& all : kCatchAlls) catchAll(all.state, all.handler, ignored);
  // The 4749 server's setup menu takes every key but the page keys.
  if (model == k4749) catchAll(24, "OnSetupMenuButton", {"BPUP", "BPDN", "BVSP", "B_CS"});
  // BMNU is left out because kRows gives state 28 its own cell for it, OnMenu4709, which this fill
  // would otherwise replace with OnMenuButton4709.
  if (model == k4749) catchAll(28, "OnMenuButton4709", {"BMNU", "BVSP", "B_CS"});
  return cells;
}

// `states` is a count, so the last state checked is states - 1. Rows for higher states are not
// compared, so the count must grow with the table.
void ExpectTable(const CGraphicXYMDPanel& panel, Model model, std::int32_t states) {
  const Cells expected = ExpectedCells(model);
  int checked = 0;
  for (std::int32_t state = 0; state < states; ++state) {
    for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
      const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
      // The map is searched by code while the panel is asked by tag. BXYD is therefore expected to
      // run OnQuickSourceXY in state 0, though the row there names only BQSR.
      const auto found = expected.find({state, CConfigAtom::ButtonFunctionCode(tag)});
      // EXPECT rather than ASSERT, so that one run lists every wrong cell with its state and tag.
      EXPECT_EQ(panel.HandlerName(state, tag), found == expected.end() ? "" : found->second)
          << "state " << state << ", " << TagText(tag);
      ++checked;
    }
  }
  // Shows that no pair was passed over, for instance by a `continue` added to the loops above.
  EXPECT_EQ(checked, states * CConfigAtom::kButtonFunctionCount);
}

TEST(GraphicStateTables, The4749RunsEveryListedCellAndIgnoresTheRest) {
  CLx4749 panel;
  // The bound is the 4749's own state count, so its server and 4709 states from 19 up are compared
  // as well.
  ExpectTable(panel, k4749, CLx4749::kStates);
}

TEST(GraphicStateTables, The4754IsTheSharedTablePlusItsOwnCells) {
  CLx4754 panel;
  // Stops at the end of the shared states. The rows from 19 up are marked k4749, so ExpectedCells
  // has already dropped them for this model.
  ExpectTable(panel, k4754, CGraphicXYMDPanel::kSharedStateCount);
  // Asks for the first state past the shared ones, which must give an empty name. BPLK has a
  // handler in state 18, so a lookup that fell back to the last state would answer OnPanelLock and
  // fail here.
  EXPECT_EQ(panel.HandlerName(CGraphicXYMDPanel::kSharedStateCount, ConfigTag("BPLK")), "") << "no state 19";
}

}  // namespace
}  // namespace lx::panel
