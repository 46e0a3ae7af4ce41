// One frame watched through a scripted control card on a real socket: the rows its status makes,
// the events its changes send, and what a card that misbehaves does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LxRouterSubagent/FrameMonitor.h"
#include "LxRouterSubagent/RouterFrames.h"
#include "LxRouterSubagent/testutils/ScriptedControlCard.h"

namespace lx::snmp::router {
namespace {

using testing::ScriptedControlCard;

class FrameMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1); }

  std::unique_ptr<FrameMonitor> Watch(const std::string& secondary = "0") {
    const RouterList list = ParseRouterList("Studio A,Frame 1,127.0.0.1," + secondary + "\n");
    const FrameLog log{[](const std::string&) {}, [this](const std::string& line) { logged.push_back(line); }};
    return std::make_unique<FrameMonitor>("Studio A", list.routers.at(0).frames.at(0), card.Port(), log);
  }
  std::vector<HealthEvent> Poll(FrameMonitor& frame) {
    std::vector<HealthEvent> events;
    frame.Poll(2, events);
    return events;
  }
  static std::size_t Count(const std::vector<HealthEvent>& events, HealthEvent::Kind kind) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const HealthEvent& e) { return e.kind == kind; }));
  }

  ScriptedControlCard card{ScriptedControlCard::HealthyLx2075()};
  std::vector<std::string> logged;
};

TEST_F(FrameMonitorTest, FirstStatusMakesRowsAndReportsEveryElementOnce) {
  auto frame = Watch();
  const std::vector<HealthEvent> first = Poll(*frame);
  const FrameView view = frame->View();
  EXPECT_EQ(view.model, "LX2075");
  ASSERT_EQ(view.attributes.size(), 7u + 2 * 2 + 3 + 1);
  EXPECT_EQ(view.attributes[0].name, "Major Alarm");
  EXPECT_EQ(view.attributes[7].text, "Left side: Present");
  EXPECT_EQ(view.attributes[11].text, "Top tray, fan on left: Present");
  EXPECT_EQ(view.connectedCards, 1u);
  EXPECT_EQ(view.connectionHealth, 1);
  ASSERT_EQ(view.modules.size(), 1u);  // "0" names no second card
  EXPECT_EQ(view.modules[0].attributes[0].text, "Active");
  EXPECT_EQ(view.modules[0].attributes[1].text, "Connected");
  EXPECT_EQ(Count(first, HealthEvent::Kind::kFrameAttribute), view.attributes.size());
  EXPECT_EQ(Count(first, HealthEvent::Kind::kFrame), 1u);
  EXPECT_EQ(Count(first, HealthEvent::Kind::kModule), 1u);
  EXPECT_EQ(Count(first, HealthEvent::Kind::kModuleAttribute), 2u);

  // The same status again changes nothing.
  EXPECT_TRUE(Poll(*frame).empty());

  FrameStatus status = ScriptedControlCard::HealthyLx2075();
  status.powerSupplies[1].presence = 2;  // right-hand supply missing
  card.SetStatus(status);
  const std::vector<HealthEvent> changed = Poll(*frame);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].name, "Power Supply 2");
  EXPECT_EQ(changed[0].text, "Right side: Missing");
  EXPECT_EQ(changed[0].health, 2);  // its partner is present
  EXPECT_FALSE(logged.empty());
}

TEST_F(FrameMonitorTest, AStatusReplyPastAMessagesLengthIsCutNotTakenForALostCard) {
  std::vector<std::uint32_t> words = EncodeFrameStatus(ScriptedControlCard::HealthyLx2075());
  words.resize(2100, 0);  // 8424 bytes with the header
  card.SetRawReply(words);
  auto frame = Watch();
  Poll(*frame);
  EXPECT_EQ(frame->View().connectedCards, 1u);
  EXPECT_EQ(frame->View().attributes.size(), 15u);
  EXPECT_EQ(frame->View().modules.at(0).attributes.at(1).text, "Connected");
}

TEST_F(FrameMonitorTest, SecondCardThatNeverAnswersLeavesTheFrameHalfConnected) {
  auto frame = Watch("127.0.0.2");  // nothing listens there
  Poll(*frame);
  const FrameView view = frame->View();
  EXPECT_EQ(view.connectedCards, 1u);
  EXPECT_EQ(view.connectionHealth, 2);
  ASSERT_EQ(view.modules.size(), 2u);
  EXPECT_EQ(view.modules[1].attributes[1].text, "Not Connected");
}

TEST_F(FrameMonitorTest, MisbehavingCardsNeverMakeRowsFromBadData) {
  auto frame = Watch();
  std::vector<std::uint32_t> lying = EncodeFrameStatus(ScriptedControlCard::HealthyLx2075());
  lying[12] = 500;  // fans announced that are not in the reply
  card.SetRawReply(lying);
  Poll(*frame);
  EXPECT_TRUE(frame->View().attributes.empty());
  EXPECT_EQ(frame->View().connectedCards, 0u);

  card.SetStatus(ScriptedControlCard::HealthyLx2075());
  Poll(*frame);
  EXPECT_EQ(frame->View().attributes.size(), 15u);

  // One more fan than before: the frame's rows are made again from the new status.
  FrameStatus more = ScriptedControlCard::HealthyLx2075();
  more.fans.push_back(1);
  card.SetStatus(more);
  const std::vector<HealthEvent> rebuilt = Poll(*frame);
  EXPECT_EQ(frame->View().attributes.size(), 16u);
  EXPECT_EQ(Count(rebuilt, HealthEvent::Kind::kFrameAttribute), 16u) << "every element is reported again";
}

// Two frames, each with its card; frame A changes its number of elements every other cycle while
// a fan of frame B fails: B's failure shows once it outlasts the threshold, whatever A does.
TEST_F(FrameMonitorTest, AFrameThatChangesIsRebuiltAloneAndTheOthersKeepTheirFanDebounce) {
  ScriptedControlCard second{ScriptedControlCard::HealthyLx2075(), card.Port(), 0x7F000002};
  const std::filesystem::path list = std::filesystem::temp_directory_path() /
                                     ("lxRouters-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(list) << "Studio A,Frame A,127.0.0.1\nStudio A,Frame B,127.0.0.2\nFATval,3\n";
  std::shared_ptr<const RouterSnapshot> snapshot;
  RouterFrames frames(list.string(), card.Port(), FrameLog{[](const std::string&) {}, [](const std::string&) {}},
                      [&](std::shared_ptr<const RouterSnapshot> s, std::vector<RoutedEvent>) { snapshot = std::move(s); });
  ASSERT_TRUE(frames.Poll());
  FrameStatus failing = ScriptedControlCard::HealthyLx2075();
  failing.alarms[5].on = 1;  // fans
  failing.fans[2] = 2;
  second.SetStatus(failing);
  FrameStatus more = ScriptedControlCard::HealthyLx2075();
  more.fans.push_back(1);
  const auto fanOfB = [&] { return snapshot->routers.at(0).frames.at(1).attributes.at(13).text; };
  for (int cycle = 0; cycle < 6; ++cycle) {
    card.SetStatus(cycle % 2 ? ScriptedControlCard::HealthyLx2075() : more);
    ASSERT_TRUE(frames.Poll());
    EXPECT_EQ(snapshot->routers.at(0).frames.at(0).attributes.size(), cycle % 2 ? 15u : 16u) << cycle;
  }
  std::filesystem::remove(list);
  EXPECT_EQ(fanOfB(), "Top tray, fan on right: Problem");
}

// A missing list is read again at every cycle; its problem is logged once, and again after the
// list was readable for a while.
TEST_F(FrameMonitorTest, AnUnreadableRouterListIsLoggedOnceAndAgainOnlyAfterAChange) {
  const std::filesystem::path list = std::filesystem::temp_directory_path() /
                                     ("lxRouters-missing-" + std::to_string(::getpid()) + ".csv");
  std::filesystem::remove(list);
  std::vector<std::string> printed;
  RouterFrames frames(list.string(), card.Port(),
                      FrameLog{[&](const std::string& line) { printed.push_back(line); }, [](const std::string&) {}},
                      [](std::shared_ptr<const RouterSnapshot>, std::vector<RoutedEvent>) {});
  const auto cannotBeRead = [&] {
    return std::count_if(printed.begin(), printed.end(),
                         [](const std::string& line) { return line.find("cannot be read") != std::string::npos; });
  };
  for (int cycle = 0; cycle < 5; ++cycle) ASSERT_TRUE(frames.Poll());
  EXPECT_EQ(cannotBeRead(), 1);
  std::ofstream(list) << "FATval,3\n";  // readable, still without frames
  for (int cycle = 0; cycle < 3; ++cycle) ASSERT_TRUE(frames.Poll());
  std::filesystem::remove(list);
  for (int cycle = 0; cycle < 3; ++cycle) ASSERT_TRUE(frames.Poll());
  EXPECT_EQ(cannotBeRead(), 2);
  EXPECT_EQ(printed.size(), 2u);
}

}  // namespace
}  // namespace lx::snmp::router
