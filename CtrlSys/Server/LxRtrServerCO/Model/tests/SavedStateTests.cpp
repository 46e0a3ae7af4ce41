// The saved crosspoints and lock/protect states: what is recorded, what the files hold, what a
// restart re-applies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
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

void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class SavedStates : public ::testing::Test {
 protected:
  void SetUp() override {
    rtr_testing::TempUserLocalRoot();
    std::filesystem::remove(SavedStatePath(CPersistentRtrPort::kFileName));
    std::filesystem::remove(SavedStatePath(CPersistentLPRData::kFileName));
    CPersistentRtrPort::SetFileEnabled(true);
    CPersistentRtrPort::SetSuspended(false);
    CPersistentLPRData::SetSuspended(false);
    CPersistentRtrPort::LoadSavedXPTs();
    CPersistentLPRData::LoadSavedLPRs();
    CPersistentLPRData::ClearLPRChanges();
  }
  void TearDown() override { CPersistentRtrPort::SetFileEnabled(false); }
};

TEST_F(SavedStates, OutputLocksAreWrittenOnEveryChangeAndReleasesAreNot) {
  LevelFixture f(SmallLevel(1, 1, 8));
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxLock, 7}, 2), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxProtect, 8}, 5), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxLock, 9}, 3), sLxSuccess);
  ASSERT_EQ(f.Level().SetOutputLPR({lprLxRelease, 9}, 3), sLxSuccess);
  EXPECT_EQ(Read(SavedStatePath(CPersistentLPRData::kFileName)), "DSTLPR\t101\t2\t0\t7\r\nDSTLPR\t101\t5\t1\t8\r\n");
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
  EXPECT_EQ(f.Queue().GetCount(), 2);  // the lock commands of both sides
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

TEST_F(SavedStates, ACrosspointWhoseSourceWentAwayIsForgotten) {
  LevelFixture f(SmallLevel(1, 1, 8));
  f.Level().UpdateOutputXPT(3, {5, sLxSuccess}, false);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().at({101, 3}).input, 5);
  EXPECT_EQ(Read(SavedStatePath(CPersistentRtrPort::kFileName)), "OUTPUT\t101\t5\t-1\t3\r\n");
  // The router reports the output without a source.
  f.Level().UpdateOutputXPT(3, {0, sLxInvalidSrc}, false);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().count({101, 3}), 0u);
  EXPECT_EQ(Read(SavedStatePath(CPersistentRtrPort::kFileName)), "");
}

TEST_F(SavedStates, NothingIsRecordedWhileSuspendedOrWrittenWhileTheParameterIsOff) {
  LevelFixture f(SmallLevel(1, 1, 8));
  CPersistentRtrPort::SetSuspended(true);
  f.Level().UpdateOutputXPT(1, {2, sLxSuccess}, false);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().count({101, 1}), 0u);
  CPersistentRtrPort::SetSuspended(false);
  CPersistentRtrPort::SetFileEnabled(false);
  f.Level().UpdateOutputXPT(1, {3, sLxSuccess}, false);
  EXPECT_EQ(CPersistentRtrPort::LiveTable().count({101, 1}), 1u);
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
