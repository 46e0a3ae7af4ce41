// The journal of a persistent level: its records, replay at start, folding into the crosspoint
// file, and what a record cut short leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <numeric>
#include <thread>

#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"
#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Platform/Sys/AppendFile.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Log/LogFileManager2.h"
#include "VirtualTestEnvironment.h"

namespace {

using lx::virtualrtr::FormatJournalRecord;
using lx::virtualrtr::JournalRecord;
using lx::virtualrtr::ParseJournal;
using virtual_test::Level;

std::vector<std::int32_t> Inputs(VirtualRtrLvl& level, std::int32_t outputs) {
  std::vector<LxOutputXPT> xpts(static_cast<std::size_t>(outputs));
  EXPECT_EQ(level.GetOutputXPTs(1, xpts), sLxSuccess);
  std::vector<std::int32_t> inputs;
  for (const LxOutputXPT& x : xpts) inputs.push_back(x.lInput);
  return inputs;
}

// Takes each (output, input) and journals them as one batch.
std::uint64_t Take(VirtualRtrLvl& level, const std::vector<JournalRecord>& takes) {
  std::vector<std::int32_t> outputs;
  for (const JournalRecord& take : takes) {
    EXPECT_EQ(level.ValidateAndSetXPT(1, take.input, take.output), sLxSuccess);
    outputs.push_back(take.output);
  }
  return level.JournalXPTs(outputs).batch;
}

TEST(CrosspointJournal, ReadsUpToTheFirstRecordThatIsCutShortOrDoesNotCheck) {
  const std::string good = FormatJournalRecord(1, 3) + FormatJournalRecord(2, -1);
  const std::string next = FormatJournalRecord(7, 8);
  const std::string zeros(64, '\0');  // the space written ahead of the records
  struct Case {
    const char* what;
    std::string tail;
    std::size_t records;  // of the tail's that are read
    std::size_t ignored;  // bytes counted as damage
  };
  const Case cases[] = {
      {"nothing more", "", 0, 0},
      {"a whole record", next, 1, 0},
      {"cut before its line end", next.substr(0, next.size() - 1), 0, next.size() - 1},
      {"cut inside its numbers", next.substr(0, 2), 0, 2},
      {"a check that does not match", "7\t9" + next.substr(3), 0, next.size()},
      {"a leading zero the check was not made of", "07\t8" + next.substr(3), 0, next.size() + 1},
      {"a damaged record before a whole one", "x\n" + next, 0, next.size() + 2},
      {"zeros written ahead", zeros, 0, 0},
      {"a whole record before the zeros", next + zeros, 1, 0},
      {"a record cut short before the zeros", next.substr(0, 5) + zeros, 0, 5},
      {"a record whose start was lost, zeros before and after it", zeros + next.substr(4) + zeros, 0,
       zeros.size() + next.size() - 4},
  };
  for (const Case& c : cases) {
    const auto content = ParseJournal(good + c.tail);
    EXPECT_EQ(content.records.size(), 2 + c.records) << c.what;
    EXPECT_EQ(content.end, good.size() + (c.records > 0 ? next.size() : 0)) << c.what;
    EXPECT_EQ(content.ignoredBytes, c.ignored) << c.what;
    EXPECT_EQ(content.records.front(), (JournalRecord{1, 3})) << c.what;
  }
}

TEST(CrosspointJournal, TakesGoToTheJournalAndARestartReplaysThemOverTheFile) {
  virtual_test::RemoveXptFile(121);
  {
    VirtualXYRtrLvl level(Level(121, 1, 1, 4, 3));
    ASSERT_TRUE(level.WaitSaved());
    EXPECT_EQ(virtual_test::ReadXptFile(121), "1\t1\r\n2\t2\r\n3\t3\r\n");
    ASSERT_TRUE(level.WaitSaved(Take(level, {{1, 4}, {3, 2}})));
    ASSERT_TRUE(level.WaitSaved(Take(level, {{1, 3}})));
    EXPECT_EQ(virtual_test::JournalOf(121), (std::vector<JournalRecord>{{1, 4}, {3, 2}, {1, 3}})) << "on disk when waited for";
    EXPECT_EQ(virtual_test::ReadXptFile(121), "1\t1\r\n2\t2\r\n3\t3\r\n") << "the takes did not rewrite the file";
  }  // gone without the final save, as after a kill -9
  VirtualXYRtrLvl again(Level(121, 1, 1, 4, 3));
  EXPECT_TRUE(again.IsLoaded());
  EXPECT_EQ(Inputs(again, 3), (std::vector<std::int32_t>{3, 2, 2}));
  EXPECT_EQ(virtual_test::ReadXptFile(121), "1\t3\r\n2\t2\r\n3\t2\r\n") << "the journal folded in at start";
  EXPECT_FALSE(std::filesystem::exists(virtual_test::JournalFile(121)));
}

TEST(CrosspointJournal, ARecordCutShortIsPassedOverWithALogLineAndTheRecordsBeforeItHold) {
  virtual_test::RemoveXptFile(122);
  virtual_test::WriteXptFile(122, "1\t1\r\n2\t2\r\n");
  const std::string whole = FormatJournalRecord(2, 1) + FormatJournalRecord(1, 2);
  std::ofstream(virtual_test::JournalFile(122), std::ios::binary) << whole << FormatJournalRecord(2, 2).substr(0, 4);
  CLogFileManager2 log;
  ASSERT_EQ(log.InitLogFile(CModuleVersionInfo(), "Virtual", "Journal.log", "", llmLxErrors), sLxSuccess);
  VirtualXYRtrLvl level(Level(122, 1, 1, 2, 2), &log);
  EXPECT_EQ(Inputs(level, 2), (std::vector<std::int32_t>{2, 1}));
  log.FlushLogFile();
  const std::string text = lx::testing::TempInstallRoots::ReadFile(virtual_test::LogsDir() / "Journal.log");
  EXPECT_NE(text.find("Ignored the last 4 bytes of " + virtual_test::JournalFile(122).string() +
                      ", a record cut short or damaged; the 2 records before them are kept"),
            std::string::npos)
      << text;
  ASSERT_TRUE(level.WaitSaved(Take(level, {{2, 2}})));
  EXPECT_EQ(virtual_test::JournalOf(122), (std::vector<JournalRecord>{{2, 2}})) << "a new journal, not one after the torn record";
}

// Journals as a kill -9 or a crash of the machine leaves them, zeros written ahead of the
// records or not: a restart replays the records that read whole, logs only damage (not the
// zeros), and its takes are appended after the last whole record, where the next restart reads
// them.
TEST(CrosspointJournal, ARestartReadsTheRecordsBeforeTheZerosWrittenAheadAndAppendsAfterThem) {
  constexpr std::int32_t kID = 124;
  const std::string zeros(128 * 1024, '\0');
  const std::string torn = FormatJournalRecord(2, 4).substr(0, 4);
  struct Case {
    const char* what;
    std::string oldJournal;  // moved aside by a fold; empty: none
    std::string journal;
    std::vector<std::int32_t> inputs;  // of outputs 1 and 2 after the restart
    bool damaged;                      // a record cut short is logged
  };
  const Case cases[] = {
      {"zeros written ahead, killed before the first record in them", "", zeros, {1, 2}, false},
      {"records before the zeros", "", FormatJournalRecord(1, 3) + FormatJournalRecord(2, 4) + zeros, {3, 4}, false},
      {"a record cut short before the zeros", "", FormatJournalRecord(1, 3) + torn + zeros, {3, 2}, true},
      {"only a record cut short, before the zeros", "", torn + zeros, {1, 2}, true},
      {"a journal moved aside, the new one only zeros", FormatJournalRecord(1, 4) + zeros, zeros, {4, 2}, false},
      {"a journal without zeros", "", FormatJournalRecord(2, 3), {1, 3}, false},
  };
  int run = 0;
  for (const Case& c : cases) {
    virtual_test::RemoveXptFile(kID);
    virtual_test::WriteXptFile(kID, "1\t1\r\n2\t2\r\n");
    if (!c.oldJournal.empty()) std::ofstream(virtual_test::OldJournalFile(kID), std::ios::binary) << c.oldJournal;
    std::ofstream(virtual_test::JournalFile(kID), std::ios::binary) << c.journal;
    const std::string logName = "Restart" + std::to_string(++run) + ".log";
    CLogFileManager2 log;
    ASSERT_EQ(log.InitLogFile(CModuleVersionInfo(), "Virtual", logName, "", llmLxErrors), sLxSuccess);
    {
      VirtualXYRtrLvl level(Level(kID, 1, 1, 4, 2), &log);
      EXPECT_EQ(Inputs(level, 2), c.inputs) << c.what;
      ASSERT_TRUE(level.WaitSaved(Take(level, {{2, 1}}))) << c.what;
      EXPECT_EQ(virtual_test::JournalOf(kID), (std::vector<JournalRecord>{{2, 1}})) << c.what;
    }  // gone without the final save, as after a kill -9
    log.FlushLogFile();
    const std::string text = lx::testing::TempInstallRoots::ReadFile(virtual_test::LogsDir() / logName);
    EXPECT_EQ(text.find("Ignored the last " + std::to_string(torn.size()) + " bytes") != std::string::npos, c.damaged)
        << c.what << ": " << text;
    VirtualXYRtrLvl again(Level(kID, 1, 1, 4, 2));
    EXPECT_EQ(Inputs(again, 2), (std::vector<std::int32_t>{c.inputs[0], 1})) << c.what << ": the take after the restart";
  }
  virtual_test::RemoveXptFile(kID);
}

// A disk without room for the journal's next chunk of zeros (a file-size limit stands in for a
// full one): the takes whose records need it are answered failed and undone, and stay undone once
// there is room again: a restart reads the inputs from before them and the takes made after.
// The journal holds one short record when the limit is set, so more than half of its first chunk
// is left and the store's thread, idle meanwhile, writes nothing ahead that the batch could use.
TEST(CrosspointJournal, TakesThatFindNoRoomToWriteAheadAreAnsweredFailedAndUndone) {
  constexpr std::int32_t kID = 125;
  constexpr std::int32_t kOutputs = 9000;
  virtual_test::RemoveXptFile(kID);
  std::string file = "1\t1\r\n";
  std::vector<JournalRecord> batch;
  std::size_t batchBytes = 0;
  for (std::int32_t output = 1; output <= kOutputs; ++output) {
    if (output > 1) file += std::to_string(output) + "\t9\r\n";
    batch.push_back({output, 8});
    batchBytes += FormatJournalRecord(output, 8).size();
  }
  virtual_test::WriteXptFile(kID, file);
  {
    VirtualXYRtrLvl level(Level(kID, 1, 1, 9, kOutputs));
    ASSERT_TRUE(level.WaitSaved(Take(level, {{1, 9}})));
    const std::string journal = lx::testing::TempInstallRoots::ReadFile(virtual_test::JournalFile(kID));
    ASSERT_EQ(journal.size(), lx::AppendFile::kDefaultChunk);
    ASSERT_GT(ParseJournal(journal).end + batchBytes, journal.size()) << "the batch needs the next chunk";
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit full = saved;
    full.rlim_cur = journal.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    const bool madeWhileFull = level.WaitSaved(Take(level, batch));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(madeWhileFull);
    level.UndoUnsavedTakes();
    EXPECT_EQ(Inputs(level, kOutputs), std::vector<std::int32_t>(kOutputs, 9)) << "the failed batch undone";
    EXPECT_TRUE(level.WaitSaved(Take(level, {{1, 7}}))) << "room again";
  }  // gone without the final save, as after a kill -9
  VirtualXYRtrLvl again(Level(kID, 1, 1, 9, kOutputs));
  std::vector<std::int32_t> expected(kOutputs, 9);
  expected[0] = 7;
  EXPECT_EQ(Inputs(again, kOutputs), expected);
  virtual_test::RemoveXptFile(kID);
}

// A take made to an output while the save of an earlier take to it fails (before the failure is
// undone) stays: only an output still holding the failed input goes back to the one on disk, and
// not even that one when the newer take is of the same input and its own record is saved. The
// final save writes what the memory then holds.
TEST(CrosspointJournal, UndoingAFailedSaveKeepsANewerTakeToTheSameOutput) {
  constexpr std::int32_t kID = 127;
  for (const std::int32_t newer : {8, 7}) {
    SCOPED_TRACE("the newer take's input " + std::to_string(newer));
    virtual_test::RemoveXptFile(kID);
    {
      VirtualXYRtrLvl level(Level(kID, 1, 1, 9, 3));
      ASSERT_TRUE(level.WaitSaved());
      std::filesystem::create_directories(virtual_test::JournalFile(kID) / "in-the-way");
      EXPECT_FALSE(level.WaitSaved(Take(level, {{1, 7}, {2, 7}})));
      EXPECT_EQ(level.ValidateAndSetXPT(1, newer, 1), sLxSuccess) << "the newer take, its record not yet handed over";
      std::filesystem::remove_all(virtual_test::JournalFile(kID));
      EXPECT_TRUE(level.WaitSaved(level.JournalXPTs(std::vector<std::int32_t>{1}).batch));
      level.UndoUnsavedTakes();
      EXPECT_EQ(Inputs(level, 3), (std::vector<std::int32_t>{newer, 2, 3}));
      EXPECT_EQ(virtual_test::JournalOf(kID), (std::vector<JournalRecord>{{1, newer}}));
      EXPECT_TRUE(level.SaveXPTsToFile());
    }
    VirtualXYRtrLvl again(Level(kID, 1, 1, 9, 3));
    EXPECT_EQ(Inputs(again, 3), (std::vector<std::int32_t>{newer, 2, 3}));
  }
  virtual_test::RemoveXptFile(kID);
}

// Whether `path` reaches `size` bytes within a few seconds.
bool GrowsTo(const std::filesystem::path& path, std::uintmax_t size) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::error_code error;
  while (std::filesystem::file_size(path, error) != size) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// While no take comes, the store's thread writes the journal's next chunk of zeros ahead once
// less than half of one is left, and the first one of the new journal a fold starts: the takes
// after it find the space there.
TEST(CrosspointJournal, TheJournalsSpaceIsWrittenAheadWhileNoTakeComes) {
  constexpr std::int32_t kID = 126;
  constexpr std::int32_t kOutputs = 5000;  // folded after 10,000 records
  constexpr std::uintmax_t kChunk = lx::AppendFile::kDefaultChunk;
  virtual_test::RemoveXptFile(kID);
  VirtualXYRtrLvl level(Level(kID, 1, 1, 9, kOutputs));
  std::vector<JournalRecord> all;
  for (std::int32_t output = 1; output <= kOutputs; ++output) all.push_back({output, 9});
  ASSERT_TRUE(level.WaitSaved(Take(level, all)));
  const std::size_t end = ParseJournal(lx::testing::TempInstallRoots::ReadFile(virtual_test::JournalFile(kID))).end;
  ASSERT_GT(end, kChunk / 2);
  ASSERT_LT(end, kChunk);
  EXPECT_TRUE(GrowsTo(virtual_test::JournalFile(kID), 2 * kChunk)) << "less than half a chunk was left";
  ASSERT_TRUE(level.WaitSaved(Take(level, all)));
  EXPECT_TRUE(GrowsTo(virtual_test::JournalFile(kID), kChunk)) << "the new journal after the fold";
  EXPECT_TRUE(virtual_test::JournalOf(kID).empty());
  ASSERT_TRUE(level.WaitSaved(Take(level, {{3, 1}})));
  EXPECT_EQ(std::filesystem::file_size(virtual_test::JournalFile(kID)), kChunk) << "the take found the space there";
  EXPECT_EQ(virtual_test::JournalOf(kID), (std::vector<JournalRecord>{{3, 1}}));
  virtual_test::RemoveXptFile(kID);
}

TEST(CrosspointJournal, AFullJournalIsFoldedIntoTheFileBehindTheTakes) {
  virtual_test::RemoveXptFile(123);
  constexpr std::int32_t kOutputs = 3000;
  VirtualXYRtrLvl level(Level(123, 1, 1, 9, kOutputs));
  std::vector<JournalRecord> all;
  for (std::int32_t output = 1; output <= kOutputs; ++output) all.push_back({output, 9});
  ASSERT_TRUE(level.WaitSaved(Take(level, all)));
  ASSERT_TRUE(level.WaitSaved(Take(level, all)));  // past the fold: 6000 records of 3000 outputs
  ASSERT_TRUE(level.WaitSaved());
  std::string expected;
  for (std::int32_t output = 1; output <= kOutputs; ++output) expected += std::to_string(output) + "\t9\r\n";
  EXPECT_EQ(virtual_test::ReadXptFile(123), expected);
  EXPECT_TRUE(virtual_test::JournalOf(123).empty()) << "the next takes start a new journal";
  ASSERT_TRUE(level.WaitSaved(Take(level, {{5, 1}})));
  EXPECT_FALSE(std::filesystem::exists(virtual_test::OldJournalFile(123))) << "removed once the file was written";
  EXPECT_EQ(virtual_test::JournalOf(123), (std::vector<JournalRecord>{{5, 1}}));
}

}  // namespace
