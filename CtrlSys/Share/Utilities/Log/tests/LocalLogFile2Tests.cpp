#include "Utilities/Log/LocalLogFile2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

// What this test binary's fsync calls were made on, while recording.
struct SyncRecord {
  std::mutex lock;
  bool recording = false;
  std::vector<std::string> paths;
};

SyncRecord& Syncs() {
  static SyncRecord record;
  return record;
}

}  // namespace

// Stands in for the C library's fsync in this binary: notes the file behind `fd`, then syncs it.
extern "C" int fsync(int fd) {
  SyncRecord& record = Syncs();
  {
    std::lock_guard lock(record.lock);
    if (record.recording) {
      std::error_code error;
      record.paths.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string());
    }
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

namespace fs = std::filesystem;
using testing::MatchesRegex;

// The files fsync was called on while `action` ran.
template <typename Action>
std::vector<std::string> SyncedDuring(Action action) {
  SyncRecord& record = Syncs();
  {
    std::lock_guard lock(record.lock);
    record.paths.clear();
    record.recording = true;
  }
  action();
  std::lock_guard lock(record.lock);
  record.recording = false;
  return record.paths;
}

class LocalLogFile2Test : public testing::Test {
 protected:
  std::string LogPath(const char* name = "test.log") const { return (m_roots.UserLocalRoot() / name).string(); }
  void SetUp() override { fs::create_directories(m_roots.UserLocalRoot()); }

  lx::testing::TempInstallRoots m_roots;
};

constexpr const char* kDate = "[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} ";

TEST_F(LocalLogFile2Test, FormatsOneLinePerEntry) {
  CLocalLogFile2 file;
  file.SetFileName(LogPath());
  file.SetLogMode(llmLxSystemEvents);
  std::string line;
  ASSERT_EQ(file.WriteEntry(llmLxSystemEvents, "NOBODY  ", "hello", line), sLxSuccess);
  EXPECT_THAT(line, MatchesRegex(std::string(kDate) + "ST [0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}\tNOBODY  \tSystem Events\thello\t\n"));
  file.Close(false);
  EXPECT_EQ(lx::testing::TempInstallRoots::ReadFile(LogPath()), line.substr(0, line.size() - 1) + "\r\n");
}

// The date and clock a line shows are the local time it was formatted at, from one second to the
// next (a thread's lines share the text of their second): lines are formatted until the second
// changes, each checked against the local time read around it.
TEST_F(LocalLogFile2Test, LinesShowTheLocalTimeOfTheirSecond) {
  const auto expected = [](std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d ST %02d:%02d:%02d:", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(text);
  };
  // The system clock the lines read (time() may run a tick behind it).
  const auto now = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const std::time_t first = now();
  std::set<std::time_t> seen;
  while (seen.size() < 2 && now() <= first + 2) {
    const std::time_t before = now();
    const std::string line = CLocalLogFile2::FormatLine(llmLxErrors, "S", "m");
    if (now() != before) continue;  // the second changed while it was formatted
    ASSERT_EQ(line.substr(0, expected(before).size()), expected(before));
    ASSERT_THAT(line.substr(expected(before).size()), MatchesRegex("[0-9]{3}\tS\tErrors       \tm\t\n"));
    seen.insert(before);
  }
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(LocalLogFile2Test, FiltersByMode) {
  const struct {
    LxLocalLogMode mode, level;
    LxStatus status;
  } cases[] = {
      {llmLxNone, llmLxNone, sLxSuccess},
      {llmLxNone, llmLxErrors, sLxInvalidArgument},
      {llmLxSystemEvents, llmLxSystemEvents, sLxSuccess},
      {llmLxSystemEvents, llmLxTransactions, sLxInvalidArgument},
      {llmLxVerboseDebug, llmLxVerboseDebug, sLxSuccess},
  };
  for (const auto& c : cases) {
    CLocalLogFile2 file;
    file.SetFileName(LogPath());
    file.SetLogMode(c.mode);
    std::string line = "stale";
    EXPECT_EQ(file.WriteEntry(c.level, "SRC     ", "m", line), c.status) << c.mode << "/" << c.level;
    EXPECT_EQ(line.empty(), c.status != sLxSuccess);
  }
}

TEST_F(LocalLogFile2Test, TimeColumnComesFromTheTimeCodeFile) {
  const fs::path timeCode = CLocalLogFile2::TimeCodeFilePath();
  const struct {
    const char* content;  // nullptr: no file
    const char* column;
  } cases[] = {
      {nullptr, "ST [0-9:]{12}"},
      {"", "ST [0-9:]{12}"},
      {"FIXTURE", "TC 10:20:30:15"},
      {"  12:00 next", "TC 12:00"},
  };
  for (const auto& c : cases) {
    fs::remove(timeCode);
    if (c.content != nullptr && std::string(c.content) == "FIXTURE") {
      fs::copy_file("tests/data/timestamp.txt", timeCode);
    } else if (c.content != nullptr) {
      std::ofstream(timeCode) << c.content;
    }
    EXPECT_THAT(CLocalLogFile2::FormatLine(llmLxErrors, "S", "m"),
                MatchesRegex(std::string(kDate) + c.column + "\tS\tErrors       \tm\t\n"))
        << (c.content ? c.content : "(none)");
  }
}

TEST_F(LocalLogFile2Test, RollsOverToOldAfterTheLimit) {
  const std::string path = LogPath();
  std::ofstream(path, std::ios::binary) << std::string(999999, 'x');
  std::ofstream(path + ".old") << "older";
  CLocalLogFile2 file;
  file.SetFileName(path);
  file.SetLogMode(llmLxErrors);
  ASSERT_EQ(file.SetSizeLimit(1000000), sLxSuccess);
  std::string first, second;
  ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "first", first), sLxSuccess);
  EXPECT_EQ(fs::file_size(path), 999999 + first.size() + 1);
  EXPECT_EQ(lx::testing::TempInstallRoots::ReadFile(path + ".old"), "older");
  ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "second", second), sLxSuccess);
  EXPECT_EQ(fs::file_size(path + ".old"), 999999 + first.size() + 1);
  EXPECT_EQ(fs::file_size(path), second.size() + 1);
  std::uint64_t size = 0;
  EXPECT_EQ(file.GetSize(size), sLxSuccess);
  EXPECT_EQ(size, second.size() + 1);
}

// The messages of a log file's lines, in order ("x" filler is no line).
std::vector<std::string> Messages(const std::string& path) {
  std::istringstream text(lx::testing::TempInstallRoots::ReadFile(path));
  std::vector<std::string> messages;
  for (std::string line; std::getline(text, line);) {
    std::istringstream columns(line);
    std::vector<std::string> fields;
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    messages.push_back(fields.size() == 5 ? fields[3] : "?");
  }
  return messages;
}

// A batch that crosses the limit, twice, rolls over where lines written one by one do: before
// each line that finds the file past the limit, the lines not yet written counted in.
TEST_F(LocalLogFile2Test, ABatchRollsOverWhereLinesOneByOneDo) {
  std::vector<LxLogEntry> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({llmLxErrors, "S", "line " + std::to_string(i)});
  const auto write = [&](const char* name, bool batched) {
    const std::string path = LogPath(name);
    std::ofstream(path, std::ios::binary) << std::string(900, 'x');
    CLocalLogFile2 file;
    file.SetFileName(path);
    file.SetLogMode(llmLxErrors);
    EXPECT_EQ(file.SetSizeLimit(1000), sLxSuccess);
    if (batched) {
      std::vector<std::string> lines;
      EXPECT_EQ(file.WriteEntries(entries, lines), sLxSuccess);
      EXPECT_EQ(lines.size(), entries.size());
    } else {
      for (const LxLogEntry& e : entries) EXPECT_EQ(file.WriteEntry(e.level, e.source, e.message), sLxSuccess);
    }
    file.Close(false);
    return std::pair{Messages(path + ".old"), Messages(path)};
  };
  const auto single = write("single.log", false);
  const auto batched = write("batched.log", true);
  ASSERT_FALSE(single.first.empty());
  EXPECT_NE(single.first.front(), "line 0") << "rolled over twice: the first file is gone";
  ASSERT_FALSE(single.second.empty());
  EXPECT_EQ(single.second.back(), "line 39");
  EXPECT_EQ(batched.first, single.first);
  EXPECT_EQ(batched.second, single.second);
}

// However often a busy log rolls over, the first file of the run (its start-up lines) stays as
// "<name>.start"; a later run keeps its own first file there.
TEST_F(LocalLogFile2Test, TheFirstFileOfTheRunOutlivesTheRollOvers) {
  const std::string path = LogPath();
  std::ofstream(path + ".start") << "an earlier run";
  for (const char* run : {"first run", "second run"}) {
    SCOPED_TRACE(run);
    std::ofstream(path, std::ios::binary | std::ios::trunc);
    CLocalLogFile2 file;
    file.SetFileName(path);
    file.SetLogMode(llmLxErrors);
    ASSERT_EQ(file.SetSizeLimit(200), sLxSuccess);
    ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", std::string("start of the ") + run), sLxSuccess);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "busy " + std::to_string(i)), sLxSuccess);
    file.Close(false);
    EXPECT_EQ(Messages(path + ".start").front(), std::string("start of the ") + run);
    EXPECT_NE(Messages(path + ".old").front(), std::string("start of the ") + run) << "rolled over more than once";
  }
}

TEST_F(LocalLogFile2Test, OnlyTheRollOverWritesThroughToDisk) {
  const std::string path = LogPath();
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  CLocalLogFile2 file;
  file.SetFileName(path);
  file.SetLogMode(llmLxErrors);
  ASSERT_EQ(file.SetSizeLimit(100), sLxSuccess);
  const fs::path canonical = fs::canonical(path);
  EXPECT_THAT(SyncedDuring([&] { ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "plain"), sLxSuccess); }),
              testing::IsEmpty());
  // The full file under its old name first, then the folder with the rename and the new file.
  EXPECT_THAT(SyncedDuring([&] { ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "rolls"), sLxSuccess); }),
              testing::ElementsAre(canonical.string(), canonical.parent_path().string()));
  EXPECT_THAT(lx::testing::TempInstallRoots::ReadFile(path + ".old"), testing::HasSubstr("\tplain\t"));
  EXPECT_THAT(lx::testing::TempInstallRoots::ReadFile(path), testing::HasSubstr("\trolls\t"));
}

TEST_F(LocalLogFile2Test, ReportsFilesThatCannotBeWritten) {
  CLocalLogFile2 file;
  file.SetLogMode(llmLxErrors);
  EXPECT_EQ(file.WriteEntry(llmLxErrors, "S", "no name"), sLxLocalLogFailed);
  EXPECT_EQ(file.Open(), sLxLocalLogFailed);
  const std::string path = (m_roots.UserLocalRoot() / "missing" / "x.log").string();
  file.SetFileName(path);
  EXPECT_EQ(file.Open(), sLxLocalLogFailed);
  EXPECT_EQ(file.WriteEntry(llmLxErrors, "S", "lost"), sLxLocalLogFailed);
  fs::create_directories(fs::path(path).parent_path());
  EXPECT_EQ(file.WriteEntry(llmLxErrors, "S", "kept"), sLxSuccess);  // every entry tries again
  EXPECT_THAT(lx::testing::TempInstallRoots::ReadFile(path), testing::HasSubstr("\tkept\t"));
}

TEST_F(LocalLogFile2Test, RenamingWhileOpenTakesEffectAtTheNextOpen) {
  CLocalLogFile2 file;
  file.SetLogMode(llmLxErrors);
  file.SetFileName(LogPath("a.log"));
  ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "one"), sLxSuccess);
  EXPECT_EQ(file.SetFileName(LogPath("b.log")), sLxLocalLogFailed);
  ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "two"), sLxSuccess);
  EXPECT_FALSE(fs::exists(LogPath("b.log")));
  file.Close(false);
  ASSERT_EQ(file.WriteEntry(llmLxErrors, "S", "three"), sLxSuccess);
  EXPECT_TRUE(fs::exists(LogPath("b.log")));
  EXPECT_EQ(file.Close(true), sLxSuccess);
  EXPECT_FALSE(fs::exists(LogPath("b.log")));
  EXPECT_TRUE(fs::exists(LogPath("a.log")));
}

TEST_F(LocalLogFile2Test, PredecessorHostsWriteNothingUnlessForced) {
  ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteString("ProductName", "LX400"), 0);
  for (bool force : {false, true}) {
    CLocalLogFile2 file(force);
    file.SetFileName(LogPath());
    file.SetLogMode(llmLxErrors);
    EXPECT_EQ(file.IsInert(), !force);
    EXPECT_EQ(file.WriteEntry(llmLxErrors, "S", "m"), sLxSuccess);
    EXPECT_EQ(fs::exists(LogPath()), force);
    file.Close(true);
  }
}

}  // namespace
