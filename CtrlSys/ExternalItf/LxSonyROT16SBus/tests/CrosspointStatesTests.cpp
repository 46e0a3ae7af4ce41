/*
 * Drives the controller side of the S-Bus link against an in-process fake controller: the merging
 * of pending switches, opening, change messages, takes, rebuilds and the change queues. One set of
 * tests derives from the state class and records its callbacks; the other runs the full model on a
 * demo database and counts how often its R80 side is started and stopped. Callbacks and server
 * traffic arrive outside the test's own thread, so recorded data is locked or atomic and results
 * are polled for. A test must see the side open, or started, before it pushes changes, because
 * they are judged against the tables learned while opening.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/LxSonyROT16SBus/CrosspointModel.h"
#include "ExternalItf/LxSonyROT16SBus/CrosspointStates.h"
#include "Utilities/Db/LxDbUtils.h"
#include "ExternalItf/LxSonyROT16SBus/tests/FakeController.h"

namespace lx::sbus {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// The first octet stands in the highest byte, unlike the R80 addresses further down, which carry
// it in the lowest.
constexpr std::uint32_t kLoopback = 0x7F000001;

// Polls every 10 ms for at most 500 rounds, about 5 s. The predicate runs once more for the
// result, so it must be repeatable and must not consume what it looks at.
template <class Pred>
bool WaitFor(Pred pred) {
  for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(10ms);
  return pred();
}

// The controller side with tables of its own; what the controller tells it is recorded.
class TestStates final : public CLX4000CrosspointStates {
 public:
  // The role answer is fixed for the object's life. The sink drops the log level and keeps the
  // text alone, which HasLine compares as a whole line.
  TestStates(std::uint16_t port, bool active)
      : CLX4000CrosspointStates({kLoopback, port, [active] { return active; }, 0},
                                [this](LxLocalLogMode, const std::string& text) {
                                  const std::lock_guard lock(m_lock);
                                  lines.push_back(text);
                                }) {}
  // Closes while this class's overrides and vectors still exist; by the time the base destructor
  // runs they are gone, and a late callback would have nowhere to go.
  ~TestStates() override { Close(); }

  bool HasLine(const std::string& text) {
    const std::lock_guard lock(m_lock);
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  // Returns a copy, so the caller can compare it while further callbacks append.
  std::vector<std::string> Events() {
    const std::lock_guard lock(m_lock);
    return events;
  }
  int Rebuilds() {
    const std::lock_guard lock(m_lock);
    return rebuilds;
  }
  // Set it before Open: it is read without the lock. It may block, which holds the opening at that
  // point.
  std::function<void()> onLookup;  // while the tables are read

 protected:
  // Device number to name. Only device 7 gets one, so a port that leads to any other device has no
  // mnemonic.
  bool CreateMnemonicLookup(Mnemonics& mnemonics) override {
    if (onLookup) onLookup();
    mnemonics[7] = "CAM 7";
    return true;
  }
  // The key is level and port, the value a device. Port 3 of level 1 is device 7 as a source but
  // device 8 as a destination, so a mix-up of the directions shows in the name.
  bool CreatePortLookup(PortLookup& sources, PortLookup& destinations) override {
    sources[{1, 3}] = 7;
    destinations[{1, 3}] = 8;
    return true;
  }
  // Reports the settling as done without waiting, so Open goes straight on.
  bool Settle(std::chrono::milliseconds) override { return true; }
  // Counts the request and rebuilds nothing, so the tables stay as they were and a test can count
  // several requests in a row.
  void SignalStartThread() override {
    const std::lock_guard lock(m_lock);
    ++rebuilds;
  }
  void CrosspointChangeAlert(std::int32_t level, std::int32_t dst, std::int32_t src) override {
    const std::lock_guard lock(m_lock);
    events.push_back("change " + std::to_string(level) + "/" + std::to_string(dst) + "<-" + std::to_string(src));
  }
  void BeginCrosspointUpdate() override {
    const std::lock_guard lock(m_lock);
    events.push_back("begin");
  }
  void EndCrosspointUpdate() override {
    const std::lock_guard lock(m_lock);
    events.push_back("end");
  }

 private:
  // Guards the three members below it, which callbacks write while the test reads them.
  std::mutex m_lock;
  std::vector<std::string> lines;
  std::vector<std::string> events;
  int rebuilds = 0;
};

// A controller with level 1 (destinations 1 to 300, source = destination + 1000) and level 2
// (one destination, 5), whose registration it refuses; takes answer 0 unless from source 99.
class ControllerSide : public ::testing::Test {
 protected:
  // Source 99 is answered with the non-zero result 42, any other source with 0. With answerTakes
  // false no reply goes out at all, which the caller sees as a missing answer and not as a
  // refusal.
  void SetUp() override {
    server.SetHandler(test::FakeController({{1, 1, 300}, {2, 5, 5, true}}, [this](FakeEECPServer& s, const CEECPBuffer& req) {
      if (!answerTakes) return;
      RtrTakeReply reply;
      reply.items = {Decode<RtrTakeRequest>(req).items.at(0).srcPort == 99 ? 42u : 0u};
      s.Reply(req, reply);
    }));
  }
  // In each record the second, third and fourth values are level, destination and source: {0, 1,
  // 11, 5, 0, 0, 0} feeds destination 11 of level 1 from source 5. All records travel in one
  // message.
  void PushChanges(std::vector<RtrNotifyRecord> records) {
    CEECPBuffer frame;
    frame.StartRequest(kRtrStatusChange, 900);
    AppendFields(frame, RtrStatusChangeMessage{kRtrStatusChange, std::move(records)});
    server.Send(frame);
  }

  FakeEECPServer server;
  std::atomic<bool> answerTakes{true};
};

// The notice has no fields, so its length is sealed directly after the header.
void PushDatabaseChange(FakeEECPServer& server) {
  CEECPBuffer notice;
  notice.StartRequest(kNotifyDatabaseChange, 901);
  notice.SealLength();
  server.Send(notice);
}

// Merging takes a level's bit out of the destination's earlier switches before it is added to the
// new source. 0x03 from source 2 followed by 0x01 from source 3 leaves 0x02 for source 2; a switch
// left without bits by this disappears. A change that arrives with bitmap 0x00 is still kept.
TEST(PendingSwitches, ChangesOfOneDestinationMergeByTheirSource) {
  const struct {
    const char* what;
    std::vector<PendingSwitch> changes;  // bit, destination, source, in arrival order
    // Ordered by destination, and within one destination by arrival.
    std::vector<PendingSwitch> sent;
  } cases[] = {
      {"same source on two levels", {{0x01, 7, 2}, {0x04, 7, 2}}, {{0x05, 7, 2}}},
      {"another level's source is a switch of its own", {{0x01, 7, 2}, {0x02, 7, 3}}, {{0x01, 7, 2}, {0x02, 7, 3}}},
      {"a later source of the same level overtakes it", {{0x03, 7, 2}, {0x01, 7, 3}}, {{0x02, 7, 2}, {0x01, 7, 3}}},
      {"the level's earlier switch goes", {{0x01, 7, 2}, {0x01, 7, 3}, {0x01, 7, 4}}, {{0x01, 7, 4}}},
      {"destinations in ascending order", {{0x01, 9, 1}, {0x01, 3, 1}, {0x00, 5, 4}}, {{0x01, 3, 1}, {0x00, 5, 4}, {0x01, 9, 1}}},
  };
  for (const auto& c : cases) {
    PendingSwitches pending;
    for (const PendingSwitch& change : c.changes) MergeSwitch(pending, change.levelBitmap, change.dstPort, change.srcPort);
    std::vector<PendingSwitch> sent;
    for (const auto& [destination, change] : pending) sent.push_back(change);
    EXPECT_EQ(sent, c.sent) << c.what;
  }
}

// With the role function answering false, Open fails before a single request reaches the
// controller.
TEST_F(ControllerSide, StandbyControllerIsNotOpened) {
  TestStates states(server.Port(), false);
  EXPECT_FALSE(states.Open());
  EXPECT_FALSE(states.IsOpen());
  EXPECT_TRUE(server.Received().empty());
}

// The only level refuses its registration, so there is nothing left to follow and Open fails as a
// whole. One accepted level is enough to open, as the fixture's pair of levels shows.
TEST(ControllerSideWithoutRegistrations, IsNotOpened) {
  FakeEECPServer server;
  server.SetHandler(test::FakeController({{1, 1, 4, true}}, nullptr));
  TestStates states(server.Port(), true);
  EXPECT_FALSE(states.Open());
  EXPECT_FALSE(states.IsOpen());
  EXPECT_TRUE(states.HasLine("Unable to create OutputStateTable"));
}

// Destinations are asked for in blocks of at most 256, so the second request starts at 257.
// Exactly two requests also show that the second Open asks nothing and that the refused level's
// destination is not queried.
TEST_F(ControllerSide, OpenLearnsLevelsAndTheSourceOfEveryDestination) {
  TestStates states(server.Port(), true);
  ASSERT_TRUE(states.Open());
  EXPECT_TRUE(states.Open());  // already open: nothing more is asked
  const auto status = server.Received(kRtrXPTStatus);
  ASSERT_EQ(status.size(), 2u);  // 300 destinations: 256, then 44
  EXPECT_EQ(Decode<RtrXPTStatusRequest>(status[0]).items.size(), 256u);
  EXPECT_EQ(Decode<RtrXPTStatusRequest>(status[1]).items.size(), 44u);
  EXPECT_EQ(Decode<RtrXPTStatusRequest>(status[1]).items.front().sub, 257u);
  EXPECT_EQ(states.CurrentSource(1, 300), 1300);
  EXPECT_FALSE(states.CurrentSource(1, 301));
  // The refused level is not followed: its destination has no state, and its refusal is told.
  EXPECT_EQ(server.Received(kRtrRegisterEx).size(), 1u + 3u);
  EXPECT_FALSE(states.CurrentSource(2, 5));
  // The line comes after three refused tries for level 2; with the single registration of level 1
  // that makes the four requests counted above.
  EXPECT_TRUE(states.HasLine("Timed Out Registering for Crosspoint Changes for Level - 2"));
  ASSERT_TRUE(states.LevelDimensions(1));
  EXPECT_EQ(states.LevelDimensions(1)->outputEnd, 300);
  EXPECT_FALSE(states.LevelDimensions(0));
  EXPECT_EQ(states.MnemonicForPort(false, 1, 3), "CAM 7");
  // The port is known, but its device is missing from the mnemonics: the lookup gives no value
  // instead of an empty name.
  EXPECT_FALSE(states.MnemonicForPort(true, 1, 3));  // device 8 has no name
}

// The tables of an opening (read from the control database) are read without the state's lock:
// its readers, the R80 links' sends on the network loop, do not wait for the database.
TEST_F(ControllerSide, ReadingTheTablesHoldsNoReaderOfTheState) {
  // The hook parks Open inside the table reading while a second thread asks for a level's
  // dimensions. That the answer holds a value also shows that the dimensions are in place before
  // the tables are read.
  TestStates states(server.Port(), true);
  std::promise<void> entered;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  states.onLookup = [&] {
    // A promise can be set only once, so this hook serves a single opening.
    entered.set_value();
    released.wait();
  };
  auto opened = std::async(std::launch::async, [&] { return states.Open(); });
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);
  auto read = std::async(std::launch::async, [&] { return states.LevelDimensions(1).has_value(); });
  // A failed expectation must not leave the test here: the futures' destructors wait for their
  // threads, and Open would wait for a release that never comes.
  EXPECT_EQ(read.wait_for(2s), std::future_status::ready);
  release.set_value();
  EXPECT_TRUE(read.get());
  EXPECT_TRUE(opened.get());
}

// Begin and end enclose the changes of one message. Destination 10 already has source 1010 (10 +
// 1000) and 999 lies past the level's 300, so two of the four records give an alert.
TEST_F(ControllerSide, ChangesReachTheDerivedClassOnlyWhereASourceChanged) {
  TestStates states(server.Port(), true);
  ASSERT_TRUE(states.Open());
  PushChanges({{0, 1, 10, 1010, 0, 0, 0},   // unchanged
               {0, 1, 11, 5, 0, 0, 0},      // changed
               {0, 1, 999, 5, 0, 0, 0},     // not a destination of the table
               {0, 1, 12, 6, 0, 0, 0}});    // changed
  // Four events include the closing one, so the whole message has been handled before the order is
  // compared.
  ASSERT_TRUE(WaitFor([&] { return states.Events().size() == 4; }));
  EXPECT_EQ(states.Events(), (std::vector<std::string>{"begin", "change 1/11<-5", "change 1/12<-6", "end"}));
  EXPECT_EQ(states.CurrentSource(1, 11), 5);
  EXPECT_FALSE(states.CurrentSource(1, 999));
}

// Destinations whose status the controller did not know yet when the side opened (the router not
// yet polled, or offline) join the table with their first change.
TEST(ControllerSideWithUnknownDestinations, LearnsThemFromTheirFirstChange) {
  // Level 3 has destinations 1 to 4, all answered as unknown. They have no source after opening,
  // yet the level's range is known and still decides which changes may enter the table.
  FakeEECPServer server;
  server.SetHandler(test::FakeController({{3, 1, 4, false, true}}, nullptr));
  TestStates states(server.Port(), true);
  ASSERT_TRUE(states.Open());
  EXPECT_FALSE(states.CurrentSource(3, 2));
  CEECPBuffer frame;
  frame.StartRequest(kRtrStatusChange, 900);
  AppendFields(frame, RtrStatusChangeMessage{kRtrStatusChange, {{0, 3, 2, 7, 0, 0, 0}, {0, 3, 5, 7, 0, 0, 0}}});
  server.Send(frame);
  ASSERT_TRUE(WaitFor([&] { return states.Events().size() == 3; }));
  EXPECT_EQ(states.Events(), (std::vector<std::string>{"begin", "change 3/2<-7", "end"}));  // 5 is past the level
  EXPECT_EQ(states.CurrentSource(3, 2), 7);
  EXPECT_FALSE(states.CurrentSource(3, 5));
}

// The arguments are destination, source and level. Both a refusal (42) and a missing answer come
// back as 1, but only the missing answer asks for a rebuild, as it puts the link itself in doubt.
TEST_F(ControllerSide, TakesReportTheirOutcomeAndAnUnansweredOneAsksForARebuild) {
  TestStates states(server.Port(), true);
  ASSERT_TRUE(states.Open());
  EXPECT_EQ(states.Take(5, 3, 1), 0);
  const auto takes = server.Received(kRtrTake);
  ASSERT_EQ(takes.size(), 1u);
  const RtrTakeItem sent = Decode<RtrTakeRequest>(takes[0]).items.at(0);
  EXPECT_EQ(sent.srcPort, 3u);
  EXPECT_EQ(sent.physLevel, 1u);
  EXPECT_EQ(sent.dstPort, 5u);
  EXPECT_EQ(states.Take(5, 99, 1), 1);
  EXPECT_EQ(states.Rebuilds(), 0);
  answerTakes = false;
  EXPECT_EQ(states.Take(5, 3, 1), 1);
  EXPECT_TRUE(states.HasLine("Could not perform take"));
  EXPECT_EQ(states.Rebuilds(), 1);
}

TEST_F(ControllerSide, ConfigurationChangeOrLostLinkAsksForARebuildWhileOpen) {
  TestStates states(server.Port(), true);
  ASSERT_TRUE(states.Open());
  PushDatabaseChange(server);
  ASSERT_TRUE(WaitFor([&] { return states.Rebuilds() == 1; }));
  server.Disconnect();
  // At least two, so a lost link that is signalled more than once passes as well.
  ASSERT_TRUE(WaitFor([&] { return states.Rebuilds() >= 2; }));
  states.Close();
  EXPECT_FALSE(states.CurrentSource(1, 1));
  EXPECT_EQ(states.Take(5, 3, 1), 1);  // closed: refused without a controller
}

// The model on the demo site's database, its R80 side counted.
class Model : public ControllerSide {
 protected:
  // The fake controller's handler must be in place before a test makes the model, which begins to
  // open by itself.
  void SetUp() override {
    ControllerSide::SetUp();
    std::string skip;
    site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
    ASSERT_TRUE(site) << skip;
  }
  // The callbacks write to the fixture's counters, so the model must be gone before the fixture
  // is; each test holds it in a local variable.
  std::unique_ptr<CLX4000Crosspoints> Make() {
    return std::make_unique<CLX4000Crosspoints>(
        ControllerSettings{kLoopback, server.Port(), [] { return true; }, 0}, SbusLogSink{},
        SonySide{[this](CLX4000Crosspoints&) { ++starts; }, [this] { ++stops; }}, CLX4000Crosspoints::Timing{50ms, 100ms});
  }
  // The map goes from physical level to slot. Only the address and this map are filled in.
  static SonyR80Params R80(std::uint32_t address, std::map<std::int32_t, std::int32_t> levels) {
    SonyR80Params r80;
    r80.r80Addr = address;
    r80.physLevelToSlot = std::move(levels);
    return r80;
  }

  std::unique_ptr<demo::testing::TestSite> site;
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
};

// Each start is matched by one stop: the rebuild stops the R80 side before starting it again, and
// destroying the model adds the last stop.
TEST_F(Model, StartsTheR80SideOnceOpenAndRebuildsOnAConfigurationChange) {
  auto model = Make();
  ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
  EXPECT_EQ(model->GetName(), "LX4000");
  EXPECT_EQ(stops, 0);
  PushDatabaseChange(server);
  ASSERT_TRUE(WaitFor([&] { return starts == 2; }));
  EXPECT_EQ(stops, 1);
  model.reset();  // stops the loop and waits for it
  EXPECT_EQ(stops, 2);
}

TEST_F(Model, NamesAndPortsComeFromTheDatabaseWithDirectionOneAsSource) {
  auto model = Make();
  ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
  std::string source, destination;
  ASSERT_EQ(CLxDbUtils::ReadString(nullptr, "SELECT Device_Mnemonic FROM Device WHERE Device_ID = 1", &source), sLxSuccess);
  // The demo site's first destination device sits on output 1 of physical level 1.
  ASSERT_EQ(CLxDbUtils::ReadString(nullptr,
                                   "SELECT Device_Mnemonic FROM Device JOIN PhysConn ON PhysConn_Device = Device_ID "
                                   "WHERE PhysConn_PhysLevelPortDir = 2 AND PhysConn_PhysLevelPort = 1 AND PhysConn_VirtualLevel = 1",
                                   &destination),
            sLxSuccess);
  // False asks for the source side and true for the destination side of the same level and port;
  // the check below that the names differ keeps a mix-up from passing unseen.
  EXPECT_EQ(model->MnemonicForPort(false, 1, 1), source);
  EXPECT_EQ(model->MnemonicForPort(true, 1, 1), destination);
  EXPECT_NE(source, destination);
}

// A port of direction 3 carries its device both ways.
TEST_F(Model, APortOfBothDirectionsNamesItsDeviceAsSourceAndDestination) {
  std::string error;
  // The row has to be there before the model is made, because the names are read while it opens.
  ASSERT_EQ(demo::testing::TestSite::InsertRows(*site->OpenOwner(), {{"PhysConn", {{9000, "", 1, 1, 3, 40}}}}, &error), S_OK)
      << error;
  auto model = Make();
  ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
  std::string name;
  ASSERT_EQ(CLxDbUtils::ReadString(nullptr, "SELECT Device_Mnemonic FROM Device WHERE Device_ID = 1", &name), sLxSuccess);
  EXPECT_EQ(model->MnemonicForPort(false, 1, 40), name);
  EXPECT_EQ(model->MnemonicForPort(true, 1, 40), name);
}

TEST_F(Model, ChangesAreQueuedForEachR80ListingTheLevel) {
  auto model = Make();
  ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
  // The third record repeats the first one's address with level 2 and is ignored. Had it replaced
  // the first, that R80 would get none of the level 1 changes below.
  model->ResetChangeQueues({R80(0x0100000A, {{1, 0}}), R80(0x0200000A, {{1, 1}, {2, 0}}), R80(0x0100000A, {{2, 0}})});
  for (const std::uint32_t r80 : {0x0100000AU, 0x0200000AU}) model->FollowChanges(r80, true);
  PushChanges({{0, 1, 10, 7, 0, 0, 0}, {0, 1, 11, 8, 0, 0, 0}});
  PushChanges({{0, 1, 10, 9, 0, 0, 0}});
  // Counts the replies to the pushed messages, since looking into a queue would empty it.
  ASSERT_TRUE(WaitFor([&] { return server.Received(ReplyCode(kRtrStatusChange)).size() == 2; }));
  for (const std::uint32_t r80 : {0x0100000AU, 0x0200000AU}) {  // the first record of an address gives its levels
    std::vector<XptChangeData> got;
    while (const auto change = model->TakeQueuedChange(r80)) got.push_back(*change);
    EXPECT_EQ(got, (std::vector<XptChangeData>{{1, 10, 7}, {1, 11, 8}, {1, 10, 9}})) << std::hex << r80;
  }
  // Neither address 0 nor an address outside the configuration has a queue, and asking for one
  // yields nothing.
  EXPECT_FALSE(model->TakeQueuedChange(0));
  EXPECT_FALSE(model->TakeQueuedChange(0x0300000A));
  PushChanges({{0, 1, 12, 1, 0, 0, 0}});
  ASSERT_TRUE(WaitFor([&] { return server.Received(ReplyCode(kRtrStatusChange)).size() == 3; }));
  // The change to destination 12 was waiting in the queue. Throwing it away here does not count as
  // an overflow, so the dropped count stays 0.
  model->ResetChangeQueues({R80(0x0100000A, {{1, 0}})});  // a new configuration drops what was queued
  EXPECT_FALSE(model->TakeQueuedChange(0x0100000A));
  EXPECT_EQ(model->DroppedChanges(), 0u);
}

// A queue of an R80 that no connection follows takes nothing (its next connection begins with
// the whole state); one that overflows is emptied, its R80 marked to be sent the whole state
// again, and the overflow logged once, not per change.
TEST_F(Model, AnOverflowingChangeQueueAsksForTheWholeStateAgainAndAClosedOneTakesNothing) {
  // The lock and the lines are declared before the model so that they outlive it; its sink writes
  // to them until it is destroyed.
  std::mutex linesLock;
  std::vector<std::string> lines;
  auto model = std::make_unique<CLX4000Crosspoints>(
      ControllerSettings{kLoopback, server.Port(), [] { return true; }, 0},
      [&](LxLocalLogMode, const std::string& text) {
        const std::lock_guard lock(linesLock);
        lines.push_back(text);
      },
      SonySide{[this](CLX4000Crosspoints&) { ++starts; }, [this] { ++stops; }}, CLX4000Crosspoints::Timing{50ms, 100ms});
  ASSERT_TRUE(WaitFor([&] { return starts == 1; }));
  constexpr std::uint32_t kFollowed = 0x0100000A, kUnfollowed = 0x0200000A;
  model->ResetChangeQueues({R80(kFollowed, {{1, 0}}), R80(kUnfollowed, {{1, 0}})});
  model->FollowChanges(kFollowed, true);
  // Two messages more than the queue holds. The count of replies expected below comes out exactly
  // only while the queue limit is a multiple of 512.
  constexpr std::size_t kPerMessage = 512, kPushed = kMaxQueuedChanges + 2 * kPerMessage;
  // Each change moves one of 30 destinations to the other of two sources.
  for (std::uint32_t change = 0; change < kPushed;) {
    std::vector<RtrNotifyRecord> records;
    // Every record has to alter a source, or it would not be queued. Change 31 sets destination 2
    // to source 2, change 61 sets it back to source 1, and the sources learned at opening start at
    // 1001.
    for (std::size_t i = 0; i < kPerMessage; ++i, ++change) records.push_back({0, 1, 1 + change % 30, 1 + (change / 30) % 2, 0, 0, 0});
    PushChanges(std::move(records));
  }
  // Allows about 60 s instead of WaitFor's 5, for the many messages.
  for (int i = 0; i < 6000 && server.Received(ReplyCode(kRtrStatusChange)).size() < kPushed / kPerMessage; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(server.Received(ReplyCode(kRtrStatusChange)).size(), kPushed / kPerMessage);
  EXPECT_TRUE(model->TakeStateLost(kFollowed));
  EXPECT_FALSE(model->TakeStateLost(kFollowed)) << "told once";
  EXPECT_FALSE(model->TakeQueuedChange(kFollowed)) << "the changes since the overflow are in the state sent again";
  // Counts what the queue held when it was emptied; the 1024 changes pushed beyond the limit add
  // nothing.
  EXPECT_EQ(model->DroppedChanges(), kMaxQueuedChanges);
  EXPECT_FALSE(model->TakeStateLost(kUnfollowed));
  EXPECT_FALSE(model->TakeQueuedChange(kUnfollowed)) << "no connection follows it";
  // The model is still alive here and may log, so the lines are read under the lock.
  const std::lock_guard lock(linesLock);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.find("overflowed") != std::string::npos; }),
            1);
}

// A stop while the controller side waits between its two role questions ends at once: the
// interface's stop, and with it the whole controller's, no longer waits the settling out.
TEST(ControllerSideOpening, AStopWhileItSettlesEndsAtOnce) {
  // Once the role has first been asked, the model is in its settling time of 60000, far beyond the
  // 5 s allowed for the stop. The role may be asked again, and setting the promise twice would
  // throw, hence the once flag.
  std::promise<void> asked;
  std::once_flag once;
  const auto active = [&] {
    std::call_once(once, [&] { asked.set_value(); });
    return true;
  };
  auto model = std::make_unique<CLX4000Crosspoints>(ControllerSettings{kLoopback, 1, active, 60000},
                                                    [](LxLocalLogMode, const std::string&) {}, SonySide{});
  ASSERT_EQ(asked.get_future().wait_for(10s), std::future_status::ready);
  const auto begin = std::chrono::steady_clock::now();
  model.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);
}

}  // namespace
}  // namespace lx::sbus
