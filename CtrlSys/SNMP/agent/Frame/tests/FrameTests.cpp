// The subagent frame's rules: which notification a health change sends, how the polling period
// is shared out, how a region answers GET, GETNEXT and SET checks, where the store lies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Frame/AgentSettings.h"
#include "Frame/Health.h"
#include "Frame/MibRegion.h"
#include "Frame/Poller.h"

namespace lx::snmp {
namespace {

TEST(SubagentHealth, ThresholdDecidesTheNotification) {
  struct Case {
    std::int32_t health, threshold;
    Severity sent;
  };
  const Case cases[] = {
      {1, 1, Severity::kInformation}, {1, 2, Severity::kNone},     {2, 2, Severity::kWarning},
      {2, 5, Severity::kNone},        {5, 5, Severity::kCritical}, {5, 6, Severity::kNone},
      {5, 1, Severity::kCritical},    {3, 1, Severity::kNone},     {0, 1, Severity::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotificationFor(c.health, c.threshold), c.sent) << c.health << "/" << c.threshold;
  }
  for (int value : {1, 2, 5, 6}) EXPECT_TRUE(IsValidThreshold(value));
  for (int value : {0, 3, 4, 7, -1}) EXPECT_FALSE(IsValidThreshold(value));
}

TEST(SubagentPoller, PeriodIsSharedOutAndNeverBecomesSeconds) {
  EXPECT_EQ(Poller::SliceMs(3800, 4), 950u);
  EXPECT_EQ(Poller::SliceMs(3800, 1), 3800u);
  // More sources than milliseconds: 1 ms apart, not a multi-second pause per source.
  EXPECT_EQ(Poller::SliceMs(10, 50), 1u);
}

class CountingSource : public PollingSource {
 public:
  explicit CountingSource(bool keep) : m_keep(keep) {}
  bool Poll() override {
    ++polls;
    return m_keep;
  }
  std::atomic<int> polls{0};

 private:
  bool m_keep;
};

TEST(SubagentPoller, PollsEverySourceAndDropsOneThatAsks) {
  Poller poller;
  poller.SetPeriod(40);
  CountingSource kept(true), dropped(false);
  poller.Register(&kept);
  poller.Register(&dropped);
  poller.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  poller.Stop();
  EXPECT_GE(kept.polls, 3);
  EXPECT_EQ(dropped.polls, 1);
}

TEST(SubagentRegion, AnswersGetNextInOrderAndChecksSets) {
  const Oid root{1, 3, 6, 1, 4, 1, 99, 1};
  MibRegion region(root);
  std::int64_t threshold = 2;
  region.AddScalar({Append(root, {2, 1, 0}), [&] { return MibValue::Integer(threshold); }, IsValidThreshold,
                    [&](std::int64_t v) { threshold = v; }, "threshold"});
  region.AddScalar({Append(root, {1, 1, 0}), [] { return MibValue::Gauge(7); }, {}, {}, ""});
  auto rows = std::make_shared<MibRows>();
  (*rows)[Append(root, {3, 1, 2, 1})] = MibValue::String("Studio A");
  (*rows)[Append(root, {3, 1, 2, 2})] = MibValue::String("Studio B");
  (*rows)[{1, 3, 6, 1, 4, 1, 99, 2}] = MibValue::Integer(1);  // outside the region
  region.PublishRows(rows);

  std::vector<Oid> walked;
  Oid at = root;
  bool inclusive = true;
  while (auto next = region.Next(at, inclusive)) {
    walked.push_back(next->first);
    at = next->first;
    inclusive = false;
  }
  const std::vector<Oid> expected{Append(root, {1, 1, 0}), Append(root, {2, 1, 0}), Append(root, {3, 1, 2, 1}),
                                  Append(root, {3, 1, 2, 2})};
  EXPECT_EQ(walked, expected);
  EXPECT_EQ(region.Get(Append(root, {3, 1, 2, 2}))->text, "Studio B");
  EXPECT_FALSE(region.Get(Append(root, {3, 1, 2, 3})));

  const Oid thresholdOid = Append(root, {2, 1, 0});
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kInteger, 5), SetCheck::kOk);
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kInteger, 3), SetCheck::kWrongValue);
  EXPECT_EQ(region.CheckSet(thresholdOid, MibValue::Kind::kString, 5), SetCheck::kWrongType);
  EXPECT_EQ(region.CheckSet(Append(root, {1, 1, 0}), MibValue::Kind::kGauge, 5), SetCheck::kNotWritable);
  EXPECT_EQ(region.CheckSet(Append(root, {3, 1, 2, 1}), MibValue::Kind::kString, 0), SetCheck::kNotWritable);
  EXPECT_EQ(region.CheckSet(Append(root, {3, 1, 2, 9}), MibValue::Kind::kString, 0), SetCheck::kNoCreation);
}

TEST(SubagentRegion, ChecksTextSetsByTheScalarsOwnRule) {
  const Oid root{1, 3, 6, 1, 4, 1, 99, 1};
  MibRegion region(root);
  std::string location = "Unknown";
  MibRegion::Scalar text{Append(root, {1, 4, 0}), [&] { return MibValue::String(location); }, {}, {}, "location"};
  text.acceptsText = [](const std::string& t) { return t.size() <= 4; };
  text.writeText = [&](const std::string& t) { location = t; };
  region.AddScalar(std::move(text));
  region.AddScalar({Append(root, {2, 1, 0}), [] { return MibValue::Integer(2); }, IsValidThreshold,
                    [](std::int64_t) {}, ""});
  region.AddScalar({Append(root, {1, 1, 0}), [] { return MibValue::String("LX"); }, {}, {}, ""});
  struct Case {
    Oid oid;
    std::string text;
    SetCheck expected;
  };
  const Case cases[] = {
      {Append(root, {1, 4, 0}), "Bay4", SetCheck::kOk},
      {Append(root, {1, 4, 0}), "Bay 12", SetCheck::kWrongValue},
      {Append(root, {2, 1, 0}), "2", SetCheck::kWrongType},
      {Append(root, {1, 1, 0}), "LX", SetCheck::kNotWritable},
      {Append(root, {9, 0}), "x", SetCheck::kNoCreation},
  };
  for (const Case& c : cases) EXPECT_EQ(region.CheckTextSet(c.oid, c.text), c.expected) << ToText(c.oid) << " " << c.text;
  EXPECT_EQ(region.CheckSet(Append(root, {1, 4, 0}), MibValue::Kind::kString, 0), SetCheck::kWrongType);
}

TEST(SubagentStore, LiesBesideTheProgramFolder) {
  EXPECT_EQ(StoreFolderOf("/opt/quorvex/ardo/bin/LxSNMPMasterAgent"), "/opt/quorvex/ardo/config/");
  EXPECT_EQ(StoreFolderOf("agent"), "");
  EXPECT_EQ(StoreFolderOf("/agent"), "");
}

}  // namespace
}  // namespace lx::snmp
