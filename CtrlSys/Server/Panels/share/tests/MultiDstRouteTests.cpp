// The multi-destination list on the demo site (destinations 33 to 60 with three levels).
#include <gtest/gtest.h>

#include "MultiDstRoute.h"
#include "RouteTestSite.h"

namespace lx::panel {
namespace {

// Each test builds its own list through MakeList, so slots and selections made in one test do not
// reach the next. The destinations and their three levels come from the base fixture.
class MultiDstRouteTest : public testing::RouteTestSite {
 protected:
  std::unique_ptr<CMultiDstRoute> MakeList() { return std::make_unique<CMultiDstRoute>(Context(), 2, 0); }
};

TEST_F(MultiDstRouteTest, TheLimitSizesTheDisplayRules) {
  auto list = MakeList();
  EXPECT_EQ(list->MultiDestLimit(), 8);
  // With a limit of 8 the valid slots are 0 to 7, so slot 8 is the first one outside and no entry
  // may come of it.
  list->AddEntry(33, 8, true, true, true);  // slot = limit: ignored
  EXPECT_EQ(list->FindEntry(33), nullptr);
  list->AddEntry(34, 6, false, true, true);
  // Shrinking to 4 also drops the rule of slot 6, which the entry above set to not definable. A
  // slot beyond the limit answers false.
  list->SetMultiDestLimit(4);
  EXPECT_EQ(list->MultiDestLimit(), 4);
  EXPECT_FALSE(list->IsSlotUserDefinable(6));
  // The limit is cut to 512, which makes 511 the last slot. Slot 6 gets a fresh rule here: were
  // the old one kept through the shrinking, it would still answer false.
  list->SetMultiDestLimit(600);
  EXPECT_EQ(list->MultiDestLimit(), 512);
  EXPECT_TRUE(list->IsSlotUserDefinable(6)) << "a rule appended again starts as the default";
  EXPECT_TRUE(list->IsSlotSelectable(511));
  EXPECT_FALSE(list->IsSlotLocal(511));
}

TEST_F(MultiDstRouteTest, SlotsShowingOneDeviceShareItsEntry) {
  auto list = MakeList();
  list->AddEntry(33, 1, true, true, true);
  list->AddEntry(33, 5, true, true, false);
  ASSERT_EQ(list->FindEntryAtSlot(1), list->FindEntryAtSlot(5));
  EXPECT_EQ(list->FindEntryAtSlot(1)->DestinationDevice(), 33);
  // The count goes by entry, while GetNthSelectedEntry walks the slots and numbers them from 1.
  // Slots 1 and 5 thus give numbers 1 and 2 for the same entry, and number 3 finds nothing.
  EXPECT_EQ(list->CountSelectedEntries(), 1);
  EXPECT_EQ(list->GetNthSelectedEntry(2), list->FindEntry(33)) << "shown twice, counted twice";
  EXPECT_EQ(list->GetNthSelectedEntry(3), nullptr);
  // Emptying one slot frees only that slot. The entry lives until the last slot showing it, here
  // slot 5, is emptied.
  list->RemoveEntryAtSlot(1);
  EXPECT_NE(list->FindEntry(33), nullptr);
  list->RemoveEntryAtSlot(5);
  EXPECT_EQ(list->FindEntry(33), nullptr);
  EXPECT_FALSE(list->HasAnyDestination());
}

TEST_F(MultiDstRouteTest, SelectableDestinationsBecomeTheOnlySelectedOne) {
  auto list = MakeList();
  list->AddEntry(33, 0, true, true, false);
  list->AddEntry(34, 1, true, false, false);  // not selectable: 33 stays selected
  EXPECT_TRUE(list->FindEntry(33)->IsSelected());
  EXPECT_FALSE(list->FindEntry(34)->IsSelected());
  // Selecting by slot obeys the same rule as adding: slot 1 was added as not selectable, so the
  // call changes nothing.
  list->SelectEntryAtSlot(1);
  EXPECT_FALSE(list->FindEntry(34)->IsSelected());
  list->AddEntry(34, 2, true, true, false);  // the first slot showing 34 decides: still not selectable
  EXPECT_FALSE(list->FindEntry(34)->IsSelected());
  EXPECT_FALSE(list->IsSlotSelectable(2));
  // A new selectable destination takes the selection over from 33 and starts with its three levels
  // selected.
  list->AddEntry(35, 3, true, true, false);
  EXPECT_EQ(list->GetFirstSelectedEntry(), list->FindEntry(35));
  EXPECT_FALSE(list->FindEntry(33)->IsSelected());
  EXPECT_EQ(list->FindEntry(35)->CountSelectedLevels(), 3);
}

TEST_F(MultiDstRouteTest, EmptyingTheSlotOfAnUnknownDeviceLeavesThePlaceholderAlone) {
  auto list = MakeList();
  list->AddEntry(0, 0, true, true, true);
  list->AddEntry(9999, 1, true, true, true);  // not in the database: reports destination 0
  // Both entries report destination 0, so a removal that looked the entry up by its reported
  // destination would hit the placeholder in slot 0 instead.
  list->RemoveEntryAtSlot(1);
  ASSERT_NE(list->FindEntryAtSlot(0), nullptr);
  EXPECT_EQ(list->FindEntryAtSlot(0), list->FindEntry(0));
  EXPECT_EQ(list->FindEntry(9999), nullptr);
  list->AddEntry(9999, 2, true, true, true);
  // Destination 0 moves to the newest placeholder: slot 0 is left without an entry, while slot 2
  // must keep 9999 although that one reports 0 as well.
  list->AddEntry(0, 3, true, true, true);  // a new placeholder keeps the unknown device shown
  EXPECT_EQ(list->FindEntryAtSlot(2), list->FindEntry(9999));
  EXPECT_EQ(list->FindEntryAtSlot(0), nullptr);
}

TEST_F(MultiDstRouteTest, ASlotThePanelMayNotProgramKeepsItsEntry) {
  auto list = MakeList();
  // The third argument, false here, makes the slot not definable by the user, and the removal then
  // returns without touching the entry.
  list->AddEntry(33, 0, false, true, false);
  list->RemoveEntryAtSlot(0);
  EXPECT_EQ(list->FindEntryAtSlot(0)->DestinationDevice(), 33);
}

TEST_F(MultiDstRouteTest, ATakeGoesToEverySelectedDestination) {
  auto list = MakeList();
  list->AddEntry(33, 0, true, true, false);
  list->AddEntry(34, 1, true, true, false);
  // Adding 34 left it as the only selected destination, so 33 has to be selected again before the
  // take. Without this the lists would hold one destination.
  list->SelectEntry(33);  // both selected now
  list->SetPresetDevice(5);
  std::vector<std::int32_t> devices;
  std::vector<TakeEntryList> takes;
  list->BuildTakeLists(&devices, &takes);
  EXPECT_EQ(devices, (std::vector<std::int32_t>{33, 34}));
  ASSERT_EQ(takes.size(), 2u);
  // One take entry is built for each selected level, which gives three per destination.
  EXPECT_EQ(takes[1].size(), 3u);
  EXPECT_EQ(takes[1][0].lSrcDevID, 5);
  // Each destination gets its own slice; the second's last level was not answered.
  list->ApplyTakeResults({sLxSuccess, sLxSuccess, sLxSuccess, sLxSuccess, sLxDstLocked});
  EXPECT_EQ(list->FindEntry(33)->FindLevelAtSlot(2)->ErrorNumber(), sLxSuccess);
  // The results are one flat row in the order of the take lists: indexes 0 to 2 belong to 33 and 3
  // to 5 to 34. Index 4 is therefore the second level of 34, and the absent index 5 is reported as
  // sLxFailed.
  EXPECT_EQ(list->FindEntry(34)->FindLevelAtSlot(1)->ErrorNumber(), sLxDstLocked);
  EXPECT_EQ(list->FindEntry(34)->FindLevelAtSlot(2)->ErrorNumber(), sLxFailed);
  EXPECT_EQ(*list->FindEntry(34)->GetDestDeviceNameText(), "DST02");
  EXPECT_EQ(list->FindEntry(34)->GetPresetDevice(), 5);
}

TEST_F(MultiDstRouteTest, QueryAnswersReachTheEntryOfTheirDestination) {
  auto list = MakeList();
  list->AddEntry(33, 0, true, true, false);
  list->AddEntry(34, 1, true, true, false);
  // An answer belongs to the query at the same position. The queries name 34 before 33, the
  // reverse of the slots, so handing the answers out in slot order would fail here.
  list->ApplyXptAndLprInfo({{34, 2}, {33, 1}}, {{7, 2, {}, sLxSuccess, {}}, {8, 1, {}, sLxSuccess, {}}});
  EXPECT_EQ(list->FindEntry(34)->GetSourceDevice(2), 7);
  EXPECT_EQ(list->FindEntry(33)->GetSourceDevice(1), 8);
  EXPECT_EQ(list->FindEntry(33)->GetSourceDevice(2), 0);
  EXPECT_EQ(list->CountSources(), 2);
}

}  // namespace
}  // namespace lx::panel
