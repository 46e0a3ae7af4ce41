// The process tracker against the fake host agent on a private bus: kinds of image names, the
// registration for all process changes, and what a notification tells the owner.
#include "Utilities/ProcessTracker/LxProcessTracker.h"

#include <gtest/gtest.h>

#include "FakeAgent.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"

namespace {

using lx::testing::FakeAgent;

// Covers upper, lower and mixed case, and both ways to have no kind: "LXD" is one character too
// short, while "LXZZ" is long enough but matches no code. KindName is tried just outside the range
// on both sides, at 8 and -1.
TEST(ProcessKinds, TheFirstFourCharactersInAnyCaseNameTheKind) {
  const struct {
    const char* image;
    std::optional<std::int32_t> kind;
  } cases[] = {{"lxrtrserverco", 0}, {"LXDB", 1}, {"LxDistributorCO", 2}, {"LXTIMECODE", 7}, {"LXD", std::nullopt},
               {"", std::nullopt}, {"sshd", std::nullopt}, {"LXZZ", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(CLxProcessTracker::KindOfImage(c.image), c.kind) << c.image;
  EXPECT_EQ(CLxProcessTracker::KindName(3), "LXMA");
  EXPECT_EQ(CLxProcessTracker::KindName(8), "");
  EXPECT_EQ(CLxProcessTracker::KindName(-1), "");
}

struct OwnerCall {
  std::string what, host;
  std::int32_t kind, processId;
  bool operator==(const OwnerCall&) const = default;
};

// Notes the owner's calls in order. ProcessAppeared is given no process ID, so 0 stands in its
// place; the status is not recorded.
class RecordingOwner final : public ILxProcessTrackerOwner {
 public:
  void ProcessAppeared(const std::string& host, std::int32_t kind, LxProcessStatus) override {
    calls.push_back({"appeared", host, kind, 0});
  }
  void ProcessGone(const LxTrackedProcess& p, std::int32_t kind, LxProcessStatus) override {
    calls.push_back({"gone", p.hostName, kind, p.processId});
  }
  std::vector<OwnerCall> calls;
};

// The bus is shared by the whole suite, while the agent's process list is set again before each
// test, so a test may change the list freely.
class ProcessTracker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_bus = new lx::bus::testing::BusTestEnvironment;
    s_bus->SetUp();
  }
  static void TearDownTestSuite() {
    s_bus->TearDown();
    delete s_bus;
  }
  void SetUp() override {
    ASSERT_EQ(FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
    // One kind appears on two hosts, in different case, and "sshd" has no kind, so matching by
    // host and by image name can be told apart.
    FakeAgent::SetHostProcesses({{"ctl1", "LXDB", 100}, {"ctl1", "LxRtrServerCO", 200}, {"ctl1", "sshd", 300},
                                 {"ctl2", "lxdb", 400}});
  }
  std::size_t JournalCount(const std::string& method) const {
    const auto journal = FakeAgent::Journal();
    return std::count_if(journal.begin(), journal.end(), [&](const auto& c) { return c.method == method; });
  }
  static inline lx::bus::testing::BusTestEnvironment* s_bus = nullptr;
};

TEST_F(ProcessTracker, RegistersForAllChangesWhileStarted) {
  // Counts are compared with those taken beforehand, so entries already in the journal do not
  // matter.
  const std::size_t registered = JournalCount("RegisterAll"), unregistered = JournalCount("UnregisterAll");
  CLxProcessTracker tracker;
  ASSERT_EQ(tracker.Start(), S_OK);
  EXPECT_EQ(JournalCount("RegisterAll"), registered + 1);
  tracker.Stop();
  EXPECT_EQ(JournalCount("UnregisterAll"), unregistered + 1);
  // The first Stop moved the source out, so this one returns before unregistering.
  tracker.Stop();
  EXPECT_EQ(JournalCount("UnregisterAll"), unregistered + 1) << "once only";
}

// The tracker is not started: the test calls NotifyProcessStateChange itself, so the owner's calls
// are complete when it returns and can be compared at once.
TEST_F(ProcessTracker, NotificationsReachTheOwnerForTrackedProcessesOnly) {
  RecordingOwner owner;
  CLxProcessTracker tracker(&owner);
  ASSERT_TRUE(tracker.Track("ctl1", 1));
  ASSERT_TRUE(tracker.Track("ctl1", 0));
  EXPECT_EQ(tracker.Find("ctl1", 1)->processId, 100) << "the agent's current process";
  EXPECT_EQ(tracker.Find("ctl1", 0)->processId, 200);

  // The list changes first because OnRunning asks the agent for the image name of the notified
  // process; 101 must be listed to be known as "LXDB".
  FakeAgent::SetHostProcesses({{"ctl1", "LXDB", 101}, {"ctl1", "sshd", 300}, {"ctl2", "lxdb", 400}});
  tracker.NotifyProcessStateChange(6, {{"ctl1", 999, psLxGone},   // no record holds it
                                       {"ctl2", 100, psLxGone},   // another host's number
                                       {"ctl1", 100, psLxGone},
                                       {"ctl1", 300, psLxOk},     // another program: no kind
                                       {"ctl1", 101, psLxRogue},  // ignored
                                       {"", 101, psLxOk}});
  // Of the three processes gone, only 100 on ctl1 matches both host and ID of a record. The record
  // still shows 100 afterwards, as a process going does not clear it.
  EXPECT_EQ(owner.calls, (std::vector<OwnerCall>{{"gone", "ctl1", 1, 100}}));
  EXPECT_EQ(tracker.Find("ctl1", 1)->processId, 100) << "an image of another program is not the database server";

  // A pending process counts as running, so 101 replaces 100 in the record. Process 400 does have
  // kind 1, but there is no record for ctl2.
  owner.calls.clear();
  tracker.NotifyProcessStateChange(2, {{"ctl1", 101, psLxPending}, {"ctl2", 400, psLxOk}});
  EXPECT_EQ(owner.calls, (std::vector<OwnerCall>{{"appeared", "ctl1", 1, 0}})) << "ctl2 is not tracked";
  EXPECT_EQ(tracker.Find("ctl1", 1)->processId, 101);

  ASSERT_TRUE(tracker.Untrack("ctl1", 1));
  owner.calls.clear();
  // The record held 101 until Untrack, so the same notification would have reached the owner
  // before.
  tracker.NotifyProcessStateChange(1, {{"ctl1", 101, psLxGone}});
  EXPECT_TRUE(owner.calls.empty());
}

// ctl2 has a process in the list from SetUp; ctl9 does not occur there.
TEST_F(ProcessTracker, AHostIsHealthyWhenTheAgentSaysSo) {
  EXPECT_TRUE(CLxProcessTracker::IsHostHealthy("ctl2"));
  EXPECT_FALSE(CLxProcessTracker::IsHostHealthy("ctl9"));
}

// Needs no bus: a tracker that was not started has no source, so its destructor contacts nobody.
TEST(ProcessTrackerInterfaces, OnlyTheSinkAndIUnknown) {
  CLxProcessTracker tracker;
  void* p = nullptr;
  EXPECT_EQ(tracker.QueryInterface(ILxProcessNotifySinkItf::kIid, &p), S_OK);
  EXPECT_EQ(p, static_cast<ILxProcessNotifySinkItf*>(&tracker));
  EXPECT_EQ(tracker.QueryInterface(ILxAgent2Itf::kIid, &p), E_NOINTERFACE);
  // A null result pointer is refused even for an interface the tracker has.
  EXPECT_EQ(tracker.QueryInterface(IUnknown::kIid, nullptr), E_NOINTERFACE);
}

}  // namespace
