// The saved crosspoints and lock/protect states: what is recorded, what the files hold, what a
// restart re-applies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
#include "Model/SavedStateFile.h"
#include "Model/testutils/LevelFixture.h"
#include "Model/testutils/TempUserLocal.h"

namespace {

using rtr_testing::LevelFixture;
using rtr_testing::SavedStatePath;
using rtr_testing::SmallLevel;

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The file as its writer left it once every recorded change is saved.
std::string ReadSaved(const char* fileName) {
  EXPECT_TRUE(rtr_saved_state::WaitUntilAllSaved());
  return Read(SavedStatePath(fileName));
}

// Each save replaces the file by a new one: a file still on its inode was not saved again.
ino_t InodeOf(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A crosspoint set in the server alone, as a restart re-applies one.
void SetInServer(CRtrPhysLvl& level, std::int32_t input, std::int32_t output) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level.GetLevelID();
  take.lSrcPort = input;
  take.lDstPort = output;
  take.oTakeFlags.cSyncTakeFlag = 1;
  ASSERT_EQ(level.PhysXPT(0, take), sLxSuccess) << input << " to " << output;
}

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class SavedStates : public ::testing::Test {
 protected:
  void SetUp() override {
    rtr_testing::TempUserLocalRoot();
    // No save of an earlier test may land in this one.
    ASSERT_TRUE(rtr_saved_state::WaitUntilAllSaved());
    std::filesystem::remove(SavedStatePath(CPersistentRtrPort::kFileName));
    std::filesystem::remove(SavedStatePath(CPersistentLPRData::kFileName));
    CPersistentRtrPort::SetFileEnabled(true);
    CPersistentRtrPort::SetSuspended(false);
    CPersistentLPRData::SetSuspended(false);
    CPersistentRtrPort::LoadSavedXPTs();
    CPersistentLPRData::LoadSavedLPRs();
    CPersistentLPRData::ClearLPRChanges();
  }
  void TearDown() override {
    // The files' writer threads are idle before the program ends: one still writing at exit
    // would read the registry while the program's statics are destroyed.
    EXPECT_TRUE(rtr_saved_state::WaitUntilAllSaved());
    CPersistentRtrPort::SetFileEnabled(false);
    rtr_saved_state::SetLog(nullptr);  // a test's log goes with its fixture
  }
};

TEST_F(SavedStates, OutputLocksAreWrittenOnEveryChangeAndReleasesAreNot) {
  LevelFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxLock, 7}, 2), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxProtect, 8}, 5), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxLock, 9}, 3), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxRelease, 9}, 3), sLxSuccess);
  EXPECT_EQ(ReadSaved(CPersistentLPRData::kFileName), "DSTLPR\t101\t2\t0\t7\r\nDSTLPR\t101\t5\t1\t8\r\n");
  EXPECT_EQ(CPersistentLPRData::DestinationTable().at({101, 3}).state, lprLxRelease);
}

TEST_F(SavedStates, ARestartReappliesTheSavedLocksAndQueuesThemForThePartner) {
  Write(SavedStatePath(CPersistentLPRData::kFileName),
        "DSTLPR\t101\t2\t0\t7\r\n"
        "SRCLPR\t101\t4\t1\t3\r\n"
        "DSTLPR\t101\tx\t0\t7\r\n"      // not a number
        "DSTLPR\t101\t6\t9\t7\r\n"      // not a saved state
        "DSTLPR\t101\t6\t0\r\n"         // too short
        "DSTLPR\t101\t6\t0\t7\t1\r\n"   // too long
        "SOMETHING\t1\t2\t3\t4\r\n");
  CPersistentLPRData::LoadSavedLPRs();
  EXPECT_EQ(CPersistentLPRData::DestinationTable().size(), 1u);
  EXPECT_EQ(CPersistentLPRData::SourceTable().size(), 1u);
  LevelFixture f(SmallLevel(1, 1, 8));
  CPersistentLPRData::SetSuspended(true);
  CPersistentLPRData::SetLPRsToSavedState(f.Level(), true);
  CPersistentLPRData::SetSuspended(false);
  EXPECT_EQ(f.Level().GetOutputPort(2)->StoredLPR().eState, lprLxLock);
  EXPECT_EQ(f.Level().GetOutputPort(2)->StoredLPR().lUserID, 7);
  EXPECT_EQ(f.Level().GetInputPort(4)->StoredLPR().eState, lprLxProtect);
  EXPECT_EQ(f.Level().GetInputPort(4)->StoredLPR().lUserID, 3);
  EXPECT_TRUE(f.Queue().IsEmpty()) << "states kept in the server are in force at once, queued behind nothing";
  CPersistentLPRData::Record change;
  ASSERT_TRUE(CPersistentLPRData::PopLPRChange(change));
  EXPECT_EQ(change.port, 2);
  EXPECT_FALSE(CPersistentLPRData::PopLPRChange(change));
}

TEST_F(SavedStates, AStateFromThePartnerIsRecordedButNotSentBack) {
  LevelFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 4}, 6, ddLxDestination), sLxSuccess);
  EXPECT_EQ(CPersistentLPRData::DestinationTable().at({101, 6}).state, lprLxProtect);
  CPersistentLPRData::Record change;
  EXPECT_FALSE(CPersistentLPRData::PopLPRChange(change));
  EXPECT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 4}, 6, static_cast<LxDevDirection>(3)), sLxInvalidDevice);
}

TEST_F(SavedStates, AStateThePartnerSendsAgainUnchangedDoesNotSaveTheFileAgain) {
  LevelFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 4}, 6, ddLxDestination), sLxSuccess);
  ASSERT_EQ(ReadSaved(CPersistentLPRData::kFileName), "DSTLPR\t101\t6\t1\t4\r\n");
  const ino_t saved = InodeOf(SavedStatePath(CPersistentLPRData::kFileName));
  for (int again = 0; again < 3; ++again)
    ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 4}, 6, ddLxDestination), sLxSuccess);
  ASSERT_TRUE(CPersistentLPRData::WaitSaved(rtr_saved_state::kSaveWait));
  EXPECT_EQ(InodeOf(SavedStatePath(CPersistentLPRData::kFileName)), saved);
  // Another owner of the same state is a change.
  ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 5}, 6, ddLxDestination), sLxSuccess);
  EXPECT_EQ(ReadSaved(CPersistentLPRData::kFileName), "DSTLPR\t101\t6\t1\t5\r\n");
}

TEST_F(SavedStates, OnlyTheCrosspointsTheServerHoldsAreSavedAndOneTheRouterHoldsAgainIsForgotten) {
  LevelFixture f(SmallLevel(1, 1, 8, 2));  // virtual pairs 9 and 10, both on input 1 at first
  SetInServer(f.Level(), 3, 9);   // a virtual output
  SetInServer(f.Level(), 10, 2);  // a physical output on a virtual input
  SetInServer(f.Level(), 5, 4);   // the router holds this one
  EXPECT_EQ(ReadSaved(CPersistentRtrPort::kFileName),
            "OUTPUT\t101\t10\t-1\t2\r\nOUTPUT\t101\t3\t-1\t9\r\nOUTPUT\t101\t1\t-1\t10\r\n");
  // The router reports output 2 on a physical input, and virtual output 10 loses its source.
  f.Level().UpdateOutputXPT(2, {6, sLxSuccess}, false);
  f.Level().UpdateOutputXPT(10, {0, sLxInvalidSrc}, false);
  EXPECT_EQ(ReadSaved(CPersistentRtrPort::kFileName), "OUTPUT\t101\t3\t-1\t9\r\n");
  EXPECT_EQ(CPersistentRtrPort::LiveTable().count({101, 2}), 0u);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().count({101, 4}), 0u);
}

TEST_F(SavedStates, ASaveThatFailsIsLoggedWithTheFileAndTheReasonAndDoneOnceItCanBe) {
  LevelFixture f(SmallLevel(1, 1, 8, 2));
  rtr_saved_state::SetLog(&f.Log());
  // A folder where the file should be: it cannot be replaced.
  const std::string path = SavedStatePath(CPersistentRtrPort::kFileName);
  std::filesystem::create_directories(std::filesystem::path(path) / "in-the-way");
  SetInServer(f.Level(), 3, 9);
  const std::string expected = "Failed to write and replace " + path + ": ";
  std::string log;
  for (int i = 0; i < 500 && log.find(expected) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    log = f.LogText();
  }
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  std::filesystem::remove_all(path);
  EXPECT_TRUE(rtr_saved_state::WaitUntilAllSaved()) << "tried again until it could be saved";
  EXPECT_NE(ReadSaved(CPersistentRtrPort::kFileName).find("OUTPUT\t101\t3\t-1\t9\r\n"), std::string::npos);
}

// What the announcements wait for: a lock/protect file the disk refuses holds nothing back beyond
// the write that failed, and a change the failed write did not include waits for its own try.
TEST_F(SavedStates, AFileThatCannotBeWrittenHoldsTheAnnouncementsOnlyUntilItsWriteFailed) {
  LevelFixture f(SmallLevel(1, 1, 8));
  const std::string path = SavedStatePath(CPersistentLPRData::kFileName);
  std::filesystem::create_directories(std::filesystem::path(path) / "in-the-way");
  ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxLock, 4}, 6, ddLxDestination), sLxSuccess);
  const rtr_saved_state::LevelSet level{{101}};
  const auto waited = [&] {
    const auto start = std::chrono::steady_clock::now();
    rtr_saved_state::AwaitSavesOrFailures(level);
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_LT(waited(), rtr_saved_state::kSaveWait / 2) << "held until the failed write only";
  EXPECT_TRUE(rtr_saved_state::SavedOrFailed(level));
  EXPECT_FALSE(rtr_saved_state::AwaitLockStatesSaved());
  EXPECT_LT(waited(), std::chrono::milliseconds(100)) << "nothing new to wait for";
  std::filesystem::remove_all(path);
  ASSERT_EQ(f.Level().SetPhysLPRDirect({lprLxProtect, 4}, 7, ddLxDestination), sLxSuccess);
  EXPECT_TRUE(rtr_saved_state::AwaitLockStatesSaved()) << "its own try, not the earlier failure";
}

// A file's save under way holds back only the levels whose changes it carries: a wait for another
// level, whose changes are all on disk, or that never changed, ends at once.
TEST_F(SavedStates, ASaveUnderWayIsAwaitedOnlyForTheLevelsItCarries) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> writes{0};
  rtr_saved_state::SavedFile file("Levels.dat", [&] {
    if (writes++ == 1) released.wait();  // the second write stays under way
    return std::string();
  });
  using Outcome = lx::CoalescedFile::Outcome;
  constexpr std::chrono::milliseconds kNow{0};
  file.MarkChanged(1);
  ASSERT_EQ(file.WaitOutcome({{1}}, rtr_saved_state::kSaveWait), Outcome::kWritten);
  file.MarkChanged(2);
  EXPECT_EQ(file.WaitOutcome({{2}}, kNow), Outcome::kPending) << "level 2's save is under way";
  EXPECT_EQ(file.WaitOutcome({.all = true}, kNow), Outcome::kPending);
  EXPECT_EQ(file.WaitOutcome({{1}}, kNow), Outcome::kWritten) << "level 1's change is on disk";
  EXPECT_EQ(file.WaitOutcome({{3}}, kNow), Outcome::kWritten) << "level 3 never changed";
  release.set_value();
  EXPECT_EQ(file.WaitOutcome({{1, 2}}, rtr_saved_state::kSaveWait), Outcome::kWritten);
}

TEST_F(SavedStates, NothingIsRecordedWhileSuspendedOrWrittenWhileTheParameterIsOff) {
  LevelFixture f(SmallLevel(1, 1, 8, 2));
  CPersistentRtrPort::SetSuspended(true);
  SetInServer(f.Level(), 2, 9);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().at({101, 9}).input, 1);  // the level's first source
  CPersistentRtrPort::SetSuspended(false);
  CPersistentRtrPort::SetFileEnabled(false);
  SetInServer(f.Level(), 3, 9);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().at({101, 9}).input, 3);
  EXPECT_TRUE(CPersistentRtrPort::WriteSavedXPTs());
  EXPECT_FALSE(std::filesystem::exists(SavedStatePath(CPersistentRtrPort::kFileName)));
}

TEST_F(SavedStates, SavedVirtualCrosspointsAreSetInTheServerOnly) {
  Write(SavedStatePath(CPersistentRtrPort::kFileName),
        "OUTPUT\t101\t3\t4\t9\r\n"   // virtual output 9 on input 3, the router using 4
        "INPUT\t101\t2\t-1\t5\r\n"
        "INPUT\t101\t2\t-1\t6\r\n");
  CPersistentRtrPort::LoadSavedXPTs();
  // As at start-up: nothing the levels do while they are made and re-applied is recorded.
  CPersistentRtrPort::SetSuspended(true);
  LevelFixture f(SmallLevel(1, 1, 8, 2));
  CPersistentRtrPort::SetVirtualXPTsToSavedState(f.Level());
  CPersistentRtrPort::SetSuspended(false);
  EXPECT_EQ(f.Level().GetOutputPort(9)->GetSourcePort()->GetPort(), 3);
  EXPECT_EQ(f.Level().GetOutputPort(9)->GetActualInput(), 4);
  EXPECT_EQ(f.Level().GetOutputPort(5)->GetSourcePort()->GetPort(), 2);
  EXPECT_EQ(f.Level().GetOutputPort(6)->GetSourcePort()->GetPort(), 2);
  EXPECT_TRUE(f.Queue().IsEmpty());
}

}  // namespace
