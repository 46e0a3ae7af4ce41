// The router model table: lookups by product id.
#include <gtest/gtest.h>

#include <set>

#include "OmniConfig/Core/RouterModels.h"

namespace {

using namespace lx::omniconfig;

// The physical counts are what the model's own frame has, the controller counts the range it can
// be addressed in: id 12 has 512 of 2048 inputs, id 64 has 64 of 64.
TEST(RouterModels, LookupByProductId) {
  struct Case {
    std::uint32_t id, physicalInputs, controllerInputs, physicalOutputs, controllerOutputs,
        monitors, levels, machineControlPorts;
    bool mono, machineControl;
  };
  // The last three ids have no entry. The lookup still returns a model, with every count 0 and
  // both flags false, so callers need no check for a missing result.
  const Case cases[] = {
      {64, 64, 64, 64, 64, 0, 4, 0, false, false},
      {12, 512, 2048, 512, 2048, 6, 4, 0, false, false},
      {69, 1024, 1024, 128, 1024, 8, 4, 0, false, false},
      {73, 576, 576, 1152, 1152, 4, 4, 0, false, false},
      {65, 128, 128, 128, 128, 0, 8, 64, true, true},
      {99, 256, 1024, 256, 1024, 4, 4, 0, true, false},
      {102, 1024, 1024, 1024, 1024, 0, 1, 0, true, false},
      {79, 144, 144, 288, 288, 0, 4, 0, false, false},
      {255, 0, 0, 0, 0, 0, 0, 0, false, false},  // no product id read
      {0, 0, 0, 0, 0, 0, 0, 0, false, false},
      {4172, 0, 0, 0, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    const RouterModel& m = FindRouterModel(c.id);
    EXPECT_EQ(m.physicalInputs, c.physicalInputs) << c.id;
    EXPECT_EQ(m.controllerInputs, c.controllerInputs) << c.id;
    EXPECT_EQ(m.physicalOutputs, c.physicalOutputs) << c.id;
    EXPECT_EQ(m.controllerOutputs, c.controllerOutputs) << c.id;
    // The table keeps input and output monitors apart; only their sum is compared here.
    EXPECT_EQ(m.inputMonitors + m.outputMonitors, c.monitors) << c.id;
    EXPECT_EQ(m.levels, c.levels) << c.id;
    EXPECT_EQ(m.machineControlPorts, c.machineControlPorts) << c.id;
    EXPECT_EQ(m.mono, c.mono) << c.id;
    EXPECT_EQ(m.machineControl, c.machineControl) << c.id;
  }
}

// The set drops repeated ids, so 24 entries and 24 ids together prove that no id occurs twice.
TEST(RouterModels, TwentyFourModelsOnceEachAndTheCombinedGroup) {
  std::set<std::uint32_t> ids;
  for (const RouterModel& m : RouterModels()) ids.insert(m.productId);
  EXPECT_EQ(RouterModels().size(), 24u);
  EXPECT_EQ(ids.size(), 24u);
  // 0 must stay free, since a lookup of 0 is expected to give the empty model.
  EXPECT_EQ(ids.count(0), 0u);
  for (std::uint32_t id : {65u, 78u, 102u}) EXPECT_TRUE(IsCombinedRouter(id)) << id;
  for (std::uint32_t id : {28u, 56u, 66u, 64u, 0u}) EXPECT_FALSE(IsCombinedRouter(id)) << id;
  // The two groups are separate: 78 lies between the family members 77 and 79 but belongs to the
  // combined group only.
  for (std::uint32_t id : {71u, 73u, 77u, 79u}) EXPECT_TRUE(IsLx32Family(id)) << id;
  for (std::uint32_t id : {70u, 78u, 80u, 63u}) EXPECT_FALSE(IsLx32Family(id)) << id;
}

}  // namespace
