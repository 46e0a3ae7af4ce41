// The device-logic processor over a scripted local database object and the preset mapper with
// no tables loaded (which maps a level to itself when both devices share the level set).
#include <gtest/gtest.h>

#include "Utilities/DeviceLogic/LxDeviceLogicProcessor.h"
#include "ScriptedLocalDb.h"
#include "Utilities/Routing/PresetMapper.h"

namespace {

constexpr std::int32_t kCamera = 40;    // source levels 1, 2
constexpr std::int32_t kMonitor = 50;   // destination levels 1, 2, 5; same level set as the camera
constexpr std::int32_t kRecorder = 60;  // destination levels 3 (selection 4) and 7 (selection 2)
constexpr std::int32_t kPrinter = 70;   // destination level 8, which its level set does not list
// Left out of the script, so every lookup for it fails with E_INVALIDARG.
constexpr std::int32_t kUnknown = 99;

LocalDbScript Script() {
  LocalDbScript s;
  s.devices[kCamera] = {10, {1, 2}, {}};
  s.devices[kMonitor] = {10, {}, {1, 2, 5}};
  s.devices[kRecorder] = {20, {}, {3, 7}};
  s.devices[kPrinter] = {20, {}, {8}};
  s.levelSets[10] = {{1, 0}, {2, 1}, {5, 2}};
  // Each pair is a level and its selection index. Level 9 has the lowest index of this set but
  // belongs to no device here, so a selection that forgot to check the device's own levels would
  // wrongly give 9.
  s.levelSets[20] = {{3, 4}, {7, 2}, {9, 1}};
  return s;
}

LxDevTakeData2 Take(std::int32_t dstLevel, std::int32_t src, std::int32_t srcLevel) {
  LxDevTakeData2 t;
  t.lDstVLID = dstLevel;
  t.lSrcDevID = src;
  t.lSrcVLID = srcLevel;
  t.eTakeMode = tmLxAutomatic;
  return t;
}

class DeviceLogic : public ::testing::Test {
 protected:
  // Declared before the processor, which keeps plain pointers to the database and the mapper:
  // members are destroyed in reverse order, so both outlive it.
  ComPtr<ILxLocalDB6Itf> m_db = MakeScriptedLocalDb(Script());
  CPresetMapper m_mapper;
  CLxDeviceLogicProcessor m_processor{m_db.Get(), &m_mapper};
};

TEST_F(DeviceLogic, ADeviceTakeGivesOneTakePerDestinationLevelThatASourceLevelFeeds) {
  std::vector<LxDevTakeData2> takes;
  EXPECT_TRUE(m_processor.BuildTakeList(kCamera, kMonitor, takes));
  EXPECT_EQ(takes, (std::vector<LxDevTakeData2>{Take(1, kCamera, 1), Take(2, kCamera, 2)})) << "level 5 has no source";

  std::vector<LxLevelMapEntry> map;
  EXPECT_TRUE(m_processor.BuildTakeMap(kCamera, kMonitor, map));
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[1].srcVLID, 2);
  EXPECT_EQ(map[1].dstVLID, 2);
  // No tables are loaded, so the level maps to itself without tielines.
  EXPECT_EQ(map[1].mapperFlag, 0);
}

TEST_F(DeviceLogic, LevelListsOfADestinationDevice) {
  struct Case {
    const char* what;
    std::int32_t device;
    bool withSelection;
    std::vector<LxDevIDAndVLID> levels;
  };
  const Case cases[] = {
      {"the lowest selection index among its levels", kRecorder, true, {{kRecorder, 7}}},
      {"every destination level, ascending", kRecorder, false, {{kRecorder, 3}, {kRecorder, 7}}},
      {"level 0 when its level set lists none of its levels", kPrinter, true, {{kPrinter, 0}}},
      {"nothing for an unknown device", kUnknown, true, {}},
      {"nothing for an unknown device without selection", kUnknown, false, {}},
  };
  for (const Case& c : cases) {
    // A new vector for each case, because the answer also counts entries that were there before
    // the call.
    std::vector<LxDevIDAndVLID> levels;
    EXPECT_EQ(m_processor.BuildLevelListForDevice(c.device, levels, c.withSelection), !c.levels.empty()) << c.what;
    EXPECT_EQ(levels, c.levels) << c.what;
  }
}

TEST_F(DeviceLogic, AnUnknownDeviceAddsNothingAndTheAnswerCountsWhatTheCallerHad) {
  std::vector<LxDevTakeData2> takes;
  // The two calls stop at different lookups: the destination's level set is read first, so the
  // unknown source fails at the second lookup and the unknown destination at the first.
  EXPECT_FALSE(m_processor.BuildTakeList(kUnknown, kMonitor, takes));
  EXPECT_FALSE(m_processor.BuildTakeList(kCamera, kUnknown, takes));
  EXPECT_TRUE(takes.empty());
  // The entry put in beforehand turns the answer of the same failing call to true while the size
  // stays 1, so true alone does not prove that a take was added.
  takes.push_back(Take(9, 1, 9));
  EXPECT_TRUE(m_processor.BuildTakeList(kUnknown, kMonitor, takes));
  EXPECT_EQ(takes.size(), 1u);
  // The same rule for the set: the failed lookup leaves level 4 in place, and that one level makes
  // the answer true.
  std::set<std::int32_t> levels{4};
  EXPECT_TRUE(m_processor.GetDeviceLevels(kUnknown, true, levels));
  EXPECT_EQ(levels, std::set<std::int32_t>{4});
}

}  // namespace
