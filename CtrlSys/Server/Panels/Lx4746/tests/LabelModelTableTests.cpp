// The state tables of the 4746, 4747 and 4748, cell by cell. The 4746's shared states are the
// 4754's cells over 46 buttons, with an expansion state of its own; the 4747 differs from both
// where its display pages with the VFD page keys and where its whole-row states leave out more.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "Lx4746.h"
#include "Lx4747.h"
#include "Lx4748.h"
#include "Lx4754.h"

namespace lx::panel {
namespace {

using S = CGraphicXYMDPanel;

// The tag of a four-character text.
std::int32_t Tag(const char* text) {
  // Built unsigned, because bytes are shifted up into the top bit. The first character ends in the
  // highest byte: "BSRC" gives 0x42535243.
  std::uint32_t tag = 0;
  // Exactly four characters are read and the length is not checked, so a shorter text would be
  // read past its end. The cast to uint8_t keeps a character above 0x7F from sign-extending over
  // the bytes already placed.
  for (int i = 0; i < 4; ++i) tag = (tag << 8) | static_cast<std::uint8_t>(text[i]);
  return static_cast<std::int32_t>(tag);
}

// Sweeps every shared state against every button function instead of sampling cells. The 4754 is
// the yardstick, so a cell changed alike in both models still passes; a cell changed in only one
// fails with its state and tag.
TEST(LabelModelTable, The4746SharesEveryCellOfThe4754AndAddsItsExpansionState) {
  const CLx4746 panel;
  const CLx4754 reference;
  EXPECT_EQ(panel.Traits().buttonCount, 46);
  for (std::int32_t state = 0; state < S::kSharedStateCount; ++state) {
    for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
      // The loop counts positions in the function list, while HandlerName takes a tag, so each
      // position is translated first.
      const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
      EXPECT_EQ(panel.HandlerName(state, tag), reference.HandlerName(state, tag))
          << "state " << state << ", " << TagText(tag);
    }
  }
  // In the client state BSRC alone has a handler. Each other function must give the empty name, so
  // a cell added to that state fails here until the expectation is widened.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    EXPECT_EQ(panel.HandlerName(CLabelGraphicModel::kClientState, tag),
              tag == ConfigTag("BSRC") ? "OnExpansionSource" : "")
        << TagText(tag);
  }
  EXPECT_EQ(CLx4747().HandlerName(CLabelGraphicModel::kClientState, ConfigTag("BSRC")), "")
      << "the 4747 is never an expansion";
}

// One expected table cell. The tag must have four characters, since Tag reads that many.
struct Cell {
  std::int32_t state;
  const char* tag;
  const char* handler;  // "" for an ignored cell
};

// Samples the cells where the 4747 has its own layout. The same key can lead to different handlers
// by state: BVPP is OnXYDisplayPageUp in kXY, OnVfdPageUp in kMD and OnInfoScrollUp in kInfo.
// ShowInfoPagingLamps finds the keys to light by the two OnInfoScroll names, so renaming those
// handlers affects the lamps as well as this table.
TEST(LabelModelTable, The4747PagesItsDisplayWithTheVfdKeysAndLeavesMoreOutOfItsWholeRows) {
  const Cell kCells[] = {
      {S::kXY, "BVPP", "OnXYDisplayPageUp"},   {S::kXY, "BVPN", "OnXYDisplayPageDown"},
      {S::kMD, "BVPP", "OnVfdPageUp"},         {S::kLevelAssignSource, "BVPN", "OnVfdPageDown"},
      {S::kLevelAssignDest, "BVPP", "OnVfdPageUp"}, {S::kInfo, "BVPP", "OnInfoScrollUp"},
      {S::kInfo, "BVPN", "OnInfoScrollDown"},  {S::kInfo, "BPUP", ""},
      {S::kInfo, "BPDN", ""},                  {S::kMD, "BMPM", "OnMDPagingMode"},
      {S::kXY, "BVSP", ""},                    {S::kXY, "BTDS", ""},
      {S::kMD, "BTDS", ""},                    {S::kXYSourceSuffix, "BPUP", ""},
      {S::kMDDestSuffix, "BPDN", ""},          {S::kMDPageNumber, "BTDS", ""},
      {S::kMDPageNumber, "BCTG", "OnPageNumberDigitMD"},
      // The whole rows: 47 to 51, 57 and 59 to 66 are left out, 52 to 56 and 58 kept, and a
      // button of no known function acts like any other.
      {S::kXYSourceList, "BVSP", ""},          {S::kXYSourceList, "BLOD", ""},
      {S::kXYSourceList, "BTDS", ""},          {S::kXYSourceList, "B_CS", ""},
      {S::kXYSourceList, "BSPV", ""},          {S::kXYSourceList, "BMPM", "OnSourceCategoryListXY"},
      {S::kXYSourceList, "BLCT", "OnSourceCategoryListXY"},
      {S::kXYSourceList, "BUDF", "OnSourceCategoryListXY"},
      {S::kMenu, "BTAL", ""},                  {S::kMenu, "BGNT", "OnMenuButton"},
      {S::kPanelLocked, "BPLK", "OnPanelLock"}, {S::kPanelLocked, "BSRC", ""},
  };
  const CLx4747 panel;
  EXPECT_EQ(panel.Traits().buttonCount, 32);
  // EXPECT rather than ASSERT lets the loop run on after a mismatch, so one run reports all wrong
  // cells. Cells not listed above are not checked.
  for (const Cell& cell : kCells) {
    EXPECT_EQ(panel.HandlerName(cell.state, Tag(cell.tag)), cell.handler)
        << "state " << cell.state << ", " << cell.tag;
  }
}

// One list state, kMDDestList, is sampled from both sides: functions left out of the row, then
// functions kept in it.
TEST(LabelModelTable, The4746WholeRowsLeaveOutOnlyTheVfdAndLevelSetFunctions) {
  const CLx4746 panel;
  for (const char* tag : {"BSPV", "BSDM", "BLVM", "BVPP", "BVPN", "BPVS", "BNXT", "BNSL", "B_CS"}) {
    EXPECT_EQ(panel.HandlerName(S::kMDDestList, Tag(tag)), "") << tag;
  }
  // BVSP, BLOD and BTDS are kept here but empty in the 4747's kXYSourceList, so the two models'
  // rows cannot be swapped. BSRC shows that an ordinary source key also picks a list entry in this
  // state.
  for (const char* tag : {"BVSP", "BLOD", "BTDS", "BUDF", "BSRC"}) {
    EXPECT_EQ(panel.HandlerName(S::kMDDestList, Tag(tag)), "OnDestCategoryListMD") << tag;
  }
}

// Checks empty cells as much as filled ones, since the reduced set is defined by what it leaves
// out. In kClientState BSRC leads to OnClientSource, where the 4746 has OnExpansionSource, and
// BTKE has no handler.
TEST(LabelModelTable, The4748KeepsAReducedSetOfTheSharedCellsAndTakesAtOnceAsAClient) {
  const Cell kCells[] = {
      {S::kXY, "BSRC", "OnSourceXY"},        {S::kXY, "BQSR", "OnQuickSourceXY"},
      {S::kXY, "BTNB", "OnBack"},            {S::kXY, "BLVR", ""},
      {S::kXY, "B_SD", ""},                  {S::kXY, "BCHP", ""},
      {S::kXY, "BDFS", ""},                  {S::kXY, "BINF", ""},
      {S::kMD, "BSEL", "OnSelectionMD"},     {S::kMD, "BANT", ""},
      {S::kMD, "BGNT", ""},                  {S::kMD, "BMPM", ""},
      {S::kXYSourceSuffix, "BTKE", ""},      {S::kMDDestSuffix, "BCTG", ""},
      {S::kMDPageNumber, "BCTG", ""},        {S::kInfo, "BINF", ""},
      {S::kSalvoArmed, "BSVO", "OnSalvoArmed"}, {S::kSalvoArmed, "BCLR", "OnBack"},
      {S::kSalvoArmed, "BMNU", ""},          {S::kLevelAssignSource, "BCPS", ""},
      {S::kLevelAssignDest, "BPUP", "OnPageUpXY"}, {S::kPanelLocked, "BPLK", "OnPanelLock"},
      // Its list rows leave out 47 to 49, 57 and 62 to 66; its menu also 50 and 51.
      {S::kXYSourceList, "BVPP", "OnSourceCategoryListXY"}, {S::kXYSourceList, "BLVM", ""},
      {S::kXYSourceList, "BVSP", ""},        {S::kXYSourceList, "BDIS", "OnSourceCategoryListXY"},
      {S::kMenu, "BVPP", ""},                {S::kMenu, "BDIS", "OnMenuButton"},
      {CLabelGraphicModel::kClientState, "BSRC", "OnClientSource"},
      {CLabelGraphicModel::kClientState, "BTKE", ""},
      // Its stand-alone groups: no selection, category, take-option or menu keys there; an armed
      // salvo only its salvo keys and TAKE.
      {CLabelGraphicModel::kStandaloneState, "BSRC", "OnStandaloneSource"},
      {CLabelGraphicModel::kStandaloneState, "B_DP", "OnStandaloneDestProtect"},
      {CLabelGraphicModel::kStandaloneState, "BSEL", ""},
      {CLabelGraphicModel::kStandaloneState, "BCTG", ""},
      {CLabelGraphicModel::kStandaloneState, "BCHP", ""},
      {CLabelGraphicModel::kStandaloneState, "BMNU", ""},
      {CLabelGraphicModel::kStandaloneSalvoState, "BSVO", "OnSalvoArmed"},
      {CLabelGraphicModel::kStandaloneSalvoState, "BTKE", "OnTakeSalvo"},
      {CLabelGraphicModel::kStandaloneSalvoState, "BSRC", ""},
  };
  const CLx4748 panel;
  EXPECT_EQ(panel.Traits().buttonCount, 27);
  // A state added to or removed from the 4748's table changes this count, so it must be updated
  // together with the table.
  EXPECT_EQ(panel.Traits().stateCount, 26);
  for (const Cell& cell : kCells) {
    EXPECT_EQ(panel.HandlerName(cell.state, Tag(cell.tag)), cell.handler)
        << "state " << cell.state << ", " << cell.tag;
  }
}

}  // namespace
}  // namespace lx::panel
