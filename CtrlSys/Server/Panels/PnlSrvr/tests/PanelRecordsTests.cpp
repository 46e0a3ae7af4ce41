// The panel records and the system PIN, on real files: configuration checksums across reloads,
// the PIN file's round trip and its refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ArdoPin.h"
#include "ConfigFileSynchronizer.h"
#include "Platform/Sys/TickCount.h"
#include "testutils/PanelServerFixture.h"

namespace lx::panel::testing {
namespace {

// Loads panel records from the fixture's database and configuration folder, and runs the PIN file,
// the file filter and the partner rule on their own. The reload test needs one context object
// loaded twice, because a change state compares a file with the checksum of the load before. The
// PIN round trip writes through one object and reads through another, so the value must come from
// the file.
class PanelRecordsTest : public PanelServerFixture {};

TEST_F(PanelRecordsTest, RecordsComeAsTheDatabaseHoldsThemAndChecksumsTellChangedFiles) {
  CPanelServerDBContext db;
  ASSERT_TRUE(db.Load(&m_log));
  const auto studio = db.Find(kStudioPanel);
  ASSERT_TRUE(studio);
  EXPECT_EQ(studio->panelName, "STUDIO A");
  EXPECT_EQ(studio->changeState, ConfigChange::kFirstChecksum);
  EXPECT_EQ(db.Find(kMissingFilePanel)->panelName, "        ");
  EXPECT_EQ(db.Find(kNewsPanel)->configPath, "\\quorvex\\ardo\\usersys\\live\\panels\\p9.cfg");
  // The record keeps the stored path, while ConfigFile gives the file of that name in the local
  // configuration folder.
  EXPECT_EQ(db.Find(kNewsPanel)->ConfigFile(), m_configFolder + "p9.cfg");
  EXPECT_EQ(db.PresetTimeout(), 30);

  // Loaded again into the same db, p9.cfg differs from its earlier checksum, while p8.cfg has none
  // to differ from and so counts as a first checksum, not a change.
  WriteConfig("p9.cfg", "BUTTONS 39\n");
  WriteConfig("p7.cfg", "BUTTONS 38\n");  // rewritten, same content
  WriteConfig("p8.cfg", "BUTTONS 12\n");  // did not exist at the first load
  ASSERT_TRUE(db.Load(&m_log));
  EXPECT_EQ(db.Find(kStudioPanel)->changeState, ConfigChange::kUnchanged);
  EXPECT_EQ(db.Find(kNewsPanel)->changeState, ConfigChange::kChanged);
  EXPECT_EQ(db.Find(kMissingFilePanel)->changeState, ConfigChange::kFirstChecksum);
}

TEST_F(PanelRecordsTest, ChecksumSumsEachByteXorItsPosition) {
  // Positions count from 1 and bytes are signed, so 0xFF enters as -1 and the sum is -4.
  WriteConfig("sum.cfg", std::string("\x01\x02\xFF", 3));
  // (1 ^ 1) + (2 ^ 2) + (-1 ^ 3)
  EXPECT_EQ(ConfigFileChecksum(m_configFolder + "sum.cfg"), 0 + 0 + (-1 ^ 3));
  EXPECT_FALSE(ConfigFileChecksum(m_configFolder + "none.cfg"));
}

TEST(ArdoPinTest, PinReadsBackAndEachWriteLooksDifferent) {
  const std::string path = ::testing::TempDir() + "ArdoPin.dat";
  CArdoPIN writer(path);
  // A stored 0 reads back like any other PIN; ReadPinFile's result tells whether a file was read.
  ASSERT_TRUE(writer.SetPIN(0));
  CArdoPIN reader(path);
  ASSERT_TRUE(reader.ReadPinFile());
  EXPECT_EQ(reader.GetPIN(), 0u);

  std::ifstream in(path, std::ios::binary);
  const std::string first((std::istreambuf_iterator<char>(in)), {});
  lx::SetTickCountForTest(::GetTickCount() + 12345);
  ASSERT_TRUE(writer.SetPIN(4711));
  std::ifstream again(path, std::ios::binary);
  const std::string second((std::istreambuf_iterator<char>(again)), {});
  EXPECT_NE(first, second);
  ASSERT_TRUE(reader.ReadPinFile());
  EXPECT_EQ(reader.GetPIN(), 4711u);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the PIN's file is the owner's alone
}

TEST(ArdoPinTest, ShortOrMissingFileIsNotRead) {
  const std::string path = ::testing::TempDir() + "ShortPin.dat";
  std::ofstream(path, std::ios::binary) << std::string(11, '\x11');
  EXPECT_FALSE(CArdoPIN(path).ReadPinFile());
  EXPECT_FALSE(CArdoPIN(path + ".none").ReadPinFile());
}

TEST(ConfigFileSynchronizerTest, LogFilesStayBehind) {
  for (const char* name : {"local.701", "mdlist.701", "3.svo", "log", "PanelServer.LOG"}) {
    EXPECT_TRUE(ShouldSynchronize(name)) << name;
  }
  // The match is case-sensitive and needs the dot: log and PanelServer.LOG are synchronised,
  // PanelServer.log is not.
  EXPECT_FALSE(ShouldSynchronize("PanelServer.log"));
}

TEST(ConfigFileSynchronizerTest, SynchronisesAfterFiveEqualStandbyReadingsAndStopsAfterFiveActive) {
  CPartnerSyncRule rule;
  using A = CPartnerSyncRule::Action;
  std::vector<A> actions;
  // The fifth false gives kStart, but kStop comes with the sixth true, not the fifth; the other
  // readings give kNone.
  for (bool active : {false, false, false, false, false, true, true, true, true, true, true}) {
    actions.push_back(rule.Reading(active));
  }
  EXPECT_EQ(actions, (std::vector<A>{A::kNone, A::kNone, A::kNone, A::kNone, A::kStart, A::kNone, A::kNone,
                                     A::kNone, A::kNone, A::kNone, A::kStop}));
}

}  // namespace
}  // namespace lx::panel::testing
