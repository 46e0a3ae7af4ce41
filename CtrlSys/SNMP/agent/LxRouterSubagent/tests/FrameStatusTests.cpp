// Frame status records from the wire, the fan-alarm debounce and the tables of frame models.
#include <gtest/gtest.h>

#include "LxRouterSubagent/FrameStatus.h"
#include "LxRouterSubagent/FrameTables.h"
#include "LxRouterSubagent/testutils/ScriptedControlCard.h"

namespace lx::snmp::router {
namespace {

using testing::ScriptedControlCard;

TEST(FrameStatusRecord, DecodesWhatItEncodesAndRefusesShortRecords) {
  FrameStatus status = ScriptedControlCard::HealthyLx2075();
  status.fans.assign(12, 1);  // more fans than any model has
  std::string problem;
  const std::vector<std::uint32_t> words = EncodeFrameStatus(status);
  EXPECT_EQ(DecodeFrameStatus(words, problem), status);

  struct Case {
    const char* what;
    std::vector<std::uint32_t> words;
  };
  std::vector<std::uint32_t> hugeCount = words;
  hugeCount[12] = 0xFFFFFFFFu;  // a fan count far beyond the reply
  std::vector<std::uint32_t> oneShort(words.begin(), words.end() - 1);
  const Case cases[] = {{"fewer than 16 words", std::vector<std::uint32_t>(15, 0)},
                        {"counts beyond the reply", hugeCount},
                        {"the last element missing", oneShort}};
  for (const Case& c : cases) {
    problem.clear();
    EXPECT_FALSE(DecodeFrameStatus(c.words, problem)) << c.what;
    EXPECT_FALSE(problem.empty()) << c.what;
  }
}

// Fan 2 fails while the fan alarm (code 6) is on; the threshold is 2.
TEST(FrameStatusRecord, FanFailureIsHeldBackUntilItLastsPastTheThreshold) {
  FanDebounce debounce;
  std::vector<std::string> lines;
  const auto failing = [] {
    FrameStatus status = ScriptedControlCard::HealthyLx2075();
    // The alarms in another order than their codes: the debounce finds them by code.
    std::reverse(status.alarms.begin(), status.alarms.end());
    for (Alarm& alarm : status.alarms) {
      if (alarm.code == 6 || alarm.code == 1 || alarm.code == 2) alarm.on = 1;
    }
    status.fans[1] = 2;
    return status;
  };
  const auto alarmOn = [](const FrameStatus& s, std::uint32_t code) {
    for (const Alarm& alarm : s.alarms) {
      if (alarm.code == code) return alarm.on;
    }
    return 99u;
  };
  for (int reply = 1; reply <= 2; ++reply) {
    FrameStatus status = failing();
    DebounceFanAlarm(status, debounce, 2, lines);
    EXPECT_EQ(status.fans[1], 1u) << reply;
    EXPECT_EQ(alarmOn(status, 6), 0u) << reply;
    EXPECT_EQ(alarmOn(status, 1), 0u) << reply;
  }
  FrameStatus third = failing();
  DebounceFanAlarm(third, debounce, 2, lines);
  EXPECT_EQ(third.fans[1], 2u);
  EXPECT_EQ(alarmOn(third, 6), 1u);

  // A record without alarms is left as it came, whatever its fans say.
  FrameStatus noAlarms = failing();
  noAlarms.alarms.clear();
  const FrameStatus before = noAlarms;
  DebounceFanAlarm(noAlarms, debounce, 2, lines);
  EXPECT_EQ(noAlarms, before);
}

TEST(FrameTablesLookup, ModelNamesAndPowerSupplyHealth) {
  EXPECT_STREQ(DeviceModelName(0), "Unknown");
  EXPECT_STREQ(DeviceModelName(0x4E), "LX2075");
  EXPECT_STREQ(DeviceModelName(0x20), DeviceModelName(0x22));
  EXPECT_STREQ(DeviceModelName(0x1000004E), "Unknown");
  EXPECT_STREQ(DeviceModelName(0x100010F5), "LX3675-AA->MADI");
  EXPECT_EQ(FrameModelName(99, 16), "LX1192 Plus");
  EXPECT_EQ(FindFrameModel(99, 12), nullptr);
  EXPECT_EQ(FanPosition(FindFrameModel(75, 0), 7), "No Fan Description");

  const FrameModel& lx1384 = *FindFrameModel(100, 0);  // four supplies
  struct Case {
    std::vector<bool> present;
    std::vector<std::int32_t> health;
  };
  const Case cases[] = {{{true, true, true, true}, {1, 1, 1, 1}},
                        {{false, false, true, false}, {5, 5, 1, 2}},
                        {{true, true, true}, {}},  // not the model's count
                        {{true}, {}}};
  for (const Case& c : cases) EXPECT_EQ(PowerSupplyHealth(lx1384, c.present), c.health);
}

}  // namespace
}  // namespace lx::snmp::router
