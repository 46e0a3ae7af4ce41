// The records of the configuration model on their own: device level lists, level sets and the
// category selection lists.
#include <gtest/gtest.h>

#include "LxLocalDBObj/Category.h"
#include "LxLocalDBObj/LevelRecords.h"

namespace {

std::vector<std::int32_t> Ids(const LxLevelInfoList& list) {
  std::vector<std::int32_t> ids;
  for (const auto& l : list) ids.push_back(l.fLevelID);
  return ids;
}

TEST(DeviceLevels, DirectionsFillTheThreeLists) {
  CDeviceLevels levels(7);
  levels.AddLevel({1, 0}, kPortSource);
  levels.AddLevel({1, 0}, kPortDestination);  // same level on a second connection row
  levels.AddLevel({2, 1}, kPortBoth);
  levels.AddLevel({3, -1}, 9);  // a direction of neither kind
  struct Case {
    std::int32_t kind;
    std::vector<std::int32_t> ids;
  } cases[] = {{kLevelKindSource, {1, 2}}, {kLevelKindDestination, {1, 2}}, {kLevelKindAll, {1, 1, 2, 3}}};
  for (const Case& c : cases) {
    std::int32_t count = -1;
    LxLevelInfoList list;
    levels.GetLevels(c.kind, &count, &list);
    EXPECT_EQ(Ids(list), c.ids) << c.kind;
    EXPECT_EQ(count, static_cast<std::int32_t>(c.ids.size()));
  }
  for (std::int32_t kind : {0, 4}) {
    std::int32_t count = 42;
    LxLevelInfoList list{{9, 9}};
    levels.GetLevels(kind, &count, &list);
    EXPECT_EQ(count, 42) << "kind " << kind << " leaves the outputs as they were";
    EXPECT_EQ(list.size(), 1u);
  }
}

TEST(DeviceLevels, DeviceWithoutLevelRecordHasNoLevels) {
  Device::CDevice device(5, "CAM5");
  std::int32_t count = 3;
  LxLevelInfoList list{{1, 1}};
  device.GetLevels(kLevelKindAll, &count, &list);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(device.HasSourceLevels());
  EXPECT_FALSE(device.HasDestinationLevels());
  EXPECT_EQ(device.GetLevelSetID(), -1);
}

TEST(LevelSet, SelectionIndexIsDisplayIndexLessTheBaseAtThatMoment) {
  LevelSet::CLevelSet set;
  set.AddLevel(1, 1, 32);
  set.AddLevel(2, 2, 32);
  set.AddLevel(2, 9, 99);  // a second row for a level changes nothing
  set.SetDisplayIndexBase(0);
  set.AddLevel(3, 3, 31);
  std::int32_t count = 0;
  LxLevelInfoList levels;
  ASSERT_EQ(set.GetLevels(&count, &levels), S_OK);
  EXPECT_EQ(levels, (LxLevelInfoList{{1, 0}, {2, 1}, {3, 3}}));
  std::vector<LxFreeSrcInfo> sources;
  ASSERT_EQ(set.GetFreeSources(&count, &sources), S_OK);
  EXPECT_EQ(sources, (std::vector<LxFreeSrcInfo>{{1, 32}, {2, 32}, {3, 31}}));
  EXPECT_EQ(set.GetSelectionIndex(4), -1);

  LevelSet::CLevelSet empty;
  count = 5;
  EXPECT_EQ(empty.GetLevels(&count, &levels), S_OK);
  EXPECT_EQ(count, 0);
}

TEST(Category, DescriptorKeysAreRightAlignedInThirtyTwo) {
  EXPECT_EQ(Category::MakeDescriptorKey("12"), std::string(30, ' ') + "12");
  EXPECT_EQ(Category::MakeDescriptorKey(std::string(40, 'x')), std::string(40, 'x'));
  EXPECT_EQ(Category::RemoveWhiteSpace(" C D\t1 "), "CD1");
}

// Devices 1 source, 2 destination, 3 both, 4 neither; 9 is not in the device map.
std::unordered_map<std::int32_t, Device::CDevice> Devices() {
  std::unordered_map<std::int32_t, Device::CDevice> devices;
  const std::int32_t directions[] = {0, kPortSource, kPortDestination, kPortBoth, 7};
  for (std::int32_t id = 1; id <= 4; ++id) {
    Device::CDevice d(id, "D" + std::to_string(id));
    auto levels = std::make_unique<CDeviceLevels>(1);
    levels->AddLevel({1, 0}, directions[id]);
    d.SetLevels(std::move(levels));
    devices.emplace(id, std::move(d));
  }
  return devices;
}

TEST(Category, NumericCategoryFollowsTheNumbers) {
  Category::CCategory c(1, "CAM");
  for (auto [device, number] : {std::pair{3, 30}, {1, 10}, {2, 20}, {4, 5}, {9, 1}, {1, 20}}) {
    c.AddDevice(device, Category::MakeDescriptorKey(std::to_string(number)));
  }
  c.BuildSelectionLists(Devices());
  ASSERT_TRUE(c.IsNumeric());
  using K = Category::ListKind;
  EXPECT_EQ(c.GetListCount(K::All), 4);  // 9 is no device; the second 20 stays with 2
  const std::int32_t all[] = {4, 1, 2, 3};
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_EQ(c.GetListDevice(K::All, i), all[i]);
  EXPECT_EQ(c.GetListDevice(K::All, 4), -1);
  EXPECT_EQ(c.GetListCount(K::Source), 2);  // devices 1 and 3
  EXPECT_EQ(c.GetListIndex(K::Source, 3), 1);
  EXPECT_EQ(c.GetListIndex(K::Destination, 2), 0);
  EXPECT_EQ(c.GetListIndex(K::Destination, 1), -1);
  EXPECT_EQ(c.GetSelectionIndex(2), 20);
  EXPECT_EQ(c.GetSelectionIndex(8), 0);
  EXPECT_EQ(c.FindDeviceByDescriptor(Category::MakeDescriptorKey("20")), 2);
  EXPECT_EQ(c.GetDescriptor(1), Category::MakeDescriptorKey("10"));
}

TEST(Category, TextDescriptorsSortByKeyAndSelectByPosition) {
  Category::CCategory c(2, "VTR");
  c.AddDevice(1, Category::MakeDescriptorKey("AB"));
  c.AddDevice(2, Category::MakeDescriptorKey("B"));
  c.AddDevice(3, Category::MakeDescriptorKey("7"));
  c.BuildSelectionLists(Devices());
  ASSERT_FALSE(c.IsNumeric());
  // Right-aligned keys: the shorter descriptor sorts first, then by code unit.
  EXPECT_EQ(c.GetListDevice(Category::ListKind::All, 0), 3);
  EXPECT_EQ(c.GetListDevice(Category::ListKind::All, 1), 2);
  EXPECT_EQ(c.GetListDevice(Category::ListKind::All, 2), 1);
  EXPECT_EQ(c.GetSelectionIndex(1), 2);
  EXPECT_EQ(c.GetSelectionIndex(4), -1);
}

}  // namespace
