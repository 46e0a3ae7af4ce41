// Crosspoint levels: default crosspoints, the crosspoint file, range checks.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"
#include "VirtualTestEnvironment.h"

namespace {

using virtual_test::Level;

// The vector is sized before the call because the level fills the span it is given, so `count`
// sets how many outputs are asked for. A wrong status is recorded with EXPECT, so the caller still
// gets the entries and the test goes on.
std::vector<LxOutputXPT> Read(VirtualRtrLvl& level, std::int32_t start, std::size_t count, LxStatus expected = sLxSuccess) {
  std::vector<LxOutputXPT> xpts(count);
  EXPECT_EQ(level.GetOutputXPTs(start, xpts), expected);
  return xpts;
}

std::vector<std::int32_t> Inputs(const std::vector<LxOutputXPT>& xpts) {
  std::vector<std::int32_t> inputs;
  for (const LxOutputXPT& x : xpts) inputs.push_back(x.lInput);
  return inputs;
}

TEST(VirtualXYLevel, WithoutAFileTheOutputsTakeTheInputsInTurnAndTheFileIsWritten) {
  // The install roots are shared by the whole test program, so each test takes a level ID of its
  // own and sets up that level's file before constructing the level.
  virtual_test::RemoveXptFile(101);
  VirtualXYRtrLvl level(Level(101, 1, 1, 3, 5));
  EXPECT_FALSE(level.IsLoaded());
  // Five outputs over three inputs wrap round: output 3 takes input 3, output 4 starts again at
  // input 1.
  EXPECT_EQ(Inputs(Read(level, 1, 5)), (std::vector<std::int32_t>{1, 2, 3, 1, 2}));
  // The file is read after the pending save is done; reading earlier could find it absent.
  ASSERT_TRUE(level.WaitSaved());
  EXPECT_EQ(virtual_test::ReadXptFile(101), "1\t1\r\n2\t2\r\n3\t3\r\n4\t1\r\n5\t2\r\n");
}

TEST(VirtualXYLevel, AFileOfSomeOutputsLoadsThemAndLeavesTheOthersWithoutACrosspoint) {
  const std::string stored = "1\t3\r\n2\t2\r\n9\t1\r\n";  // output 9 is beyond the level: ignored
  virtual_test::WriteXptFile(102, stored);
  VirtualXYRtrLvl level(Level(102, 1, 1, 3, 4));
  EXPECT_TRUE(level.IsLoaded());
  // Outputs 3 and 4 have no line in the file, so they report input -1 rather than a default.
  const auto xpts = Read(level, 1, 4);
  EXPECT_EQ(Inputs(xpts), (std::vector<std::int32_t>{3, 2, -1, -1}));
  EXPECT_EQ(xpts[2].eOutputStatus, sLxInvalidSrc);
  EXPECT_EQ(virtual_test::ReadXptFile(102), stored) << "a loaded level is not saved at construction";
}

TEST(VirtualXYLevel, AStoredInputOutsideTheRangeIsReplacedByTheFirstInput) {
  // With inputs 1 to 3, both -1 and 77 become 1, and the line that doesn't parse does not stop the
  // load.
  virtual_test::WriteXptFile(103, "1\t-1\r\n2\t77\r\nnot a line\r\n");
  VirtualXYRtrLvl level(Level(103, 1, 1, 3, 2));
  EXPECT_TRUE(level.IsLoaded());
  EXPECT_EQ(Inputs(Read(level, 1, 2)), (std::vector<std::int32_t>{1, 1}));
}

TEST(VirtualXYLevel, AFileCutShortByACrashIsNotLoaded) {
  // A write that died in the middle of a line: the file does not end with its line end.
  virtual_test::WriteXptFile(104, "1\t3\r\n2\t3\r\n3\t");
  VirtualXYRtrLvl level(Level(104, 1, 1, 3, 3));
  EXPECT_FALSE(level.IsLoaded());
  // The two whole lines are dropped along with the cut one: output 1 reads 1, not the stored 3.
  EXPECT_EQ(Inputs(Read(level, 1, 3)), (std::vector<std::int32_t>{1, 2, 3})) << "the default crosspoints";
  ASSERT_TRUE(level.WaitSaved());
  EXPECT_EQ(virtual_test::ReadXptFile(104), "1\t1\r\n2\t2\r\n3\t3\r\n") << "written again whole";
}

TEST(VirtualXYLevel, ALevelThatIsNotPersistentNeitherReadsNorWritesAFile) {
  virtual_test::WriteXptFile(105, "1\t2\r\n");
  // Signal type 7 is what makes this level not persistent; the other tests use 1.
  VirtualXYRtrLvl level(Level(105, 1, 7, 2, 1));
  EXPECT_FALSE(level.IsLoaded());
  EXPECT_EQ(Inputs(Read(level, 1, 1)), std::vector<std::int32_t>{1});
  level.SaveXPTsToFile();
  ASSERT_TRUE(level.WaitSaved());
  EXPECT_EQ(virtual_test::ReadXptFile(105), "1\t2\r\n");
}

TEST(VirtualXYLevel, ASaveThatFailsIsLoggedWithTheFileAndTheReason) {
  // A folder where the file should be: it cannot be replaced.
  virtual_test::RemoveXptFile(107);
  // The inner folder keeps the path from being an empty directory, which a plain remove could
  // delete.
  std::filesystem::create_directories(virtual_test::XptFile(107) / "in-the-way");
  CLogFileManager2 log;
  ASSERT_EQ(log.InitLogFile(CModuleVersionInfo(), "Virtual", "XptSave.log", "", llmLxErrors), sLxSuccess);
  std::string text;
  {
    VirtualXYRtrLvl level(Level(107, 1, 1, 2, 2), &log);  // not loaded: saved at once
    const std::string expected = "Failed to write and replace " + virtual_test::XptFile(107).string() + ": ";
    // The save's failure may reach the log late, so this polls for up to 500 x 20 ms, about 10
    // seconds, flushing before each read.
    for (int i = 0; i < 500 && text.find(expected) == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      log.FlushLogFile();
      text = lx::testing::TempInstallRoots::ReadFile(virtual_test::LogsDir() / "XptSave.log");
    }
    EXPECT_NE(text.find(expected), std::string::npos) << text;
  }
  std::filesystem::remove_all(virtual_test::XptFile(107));
}

TEST(VirtualXYLevel, ReadsAndTakesOutsideTheRangesAnswerAStatus) {
  virtual_test::RemoveXptFile(106);
  VirtualXYRtrLvl level(Level(106, 1, 1, 4, 4));
  struct ReadCase {
    std::int32_t start;
    std::size_t count;
    LxStatus status;
  };
  // The start is judged before the length: start 5 is an invalid source, while start 3 with 3
  // entries runs to output 5 and is an invalid destination. Zero entries from a valid start
  // succeed.
  for (const ReadCase& c : {ReadCase{0, 1, sLxInvalidSrc}, ReadCase{5, 1, sLxInvalidSrc}, ReadCase{-3, 1, sLxInvalidSrc},
                            ReadCase{3, 3, sLxInvalidDst}, ReadCase{1, 4, sLxSuccess}, ReadCase{4, 0, sLxSuccess}}) {
    Read(level, c.start, c.count, c.status);
  }
  struct ChopCase {
    std::int32_t input1, input2, output;
    LxStatus status;
  };
  for (const ChopCase& c : {ChopCase{1, 2, -1, sLxInvalidDst}, ChopCase{-1, 2, 1, sLxInvalidSrc},
                            ChopCase{1, -7, 1, sLxInvalidSrc}, ChopCase{1, 5, 1, sLxInvalidSrc},
                            ChopCase{1, 2, 5, sLxInvalidDst}, ChopCase{1, 3, 2, sLxSuccess}}) {
    EXPECT_EQ(level.SetChop(1, c.input1, c.input2, c.output, 100), c.status)
        << c.input1 << "," << c.input2 << "->" << c.output;
  }
  // Output 2 had input 2 by default; the last chop case, the one accepted, leaves it reporting its
  // second input, 3.
  const auto chopped = Read(level, 2, 1);
  EXPECT_EQ(chopped[0].lInput, 3);
  EXPECT_EQ(chopped[0].eOutputStatus, sLxSrcChop);
  EXPECT_EQ(level.ValidateAndSetXPT(1, 0, 1), sLxInvalidSrc);
  EXPECT_EQ(level.ValidateAndSetXPT(1, 1, 0), sLxInvalidDst);
}

}  // namespace
