#include "Utilities/Log/LogFileManager2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A log file server that records what it is sent.
class FakeLogServer : public ComObject<ILxLogFileServer> {
 public:
  HRESULT SetLogMode(LxLocalLogMode) override { return S_OK; }
  HRESULT LogMessage(LxLocalLogMode level, const std::string& source, const std::string& message) override {
    std::lock_guard lock(m_mutex);
    m_received.push_back(std::to_string(level) + "|" + source + "|" + message);
    return S_OK;
  }
  HRESULT LogMessages(const std::vector<LxLocalLogMode>& levels, const std::vector<std::uint32_t>& sourceSizes,
                      const std::vector<std::uint32_t>& textSizes, const std::vector<std::uint8_t>& text) override {
    std::vector<LxLogEntry> messages;
    std::string error;
    if (!UnpackLogMessageBlock(levels, sourceSizes, textSizes, text, messages, error)) {
      ADD_FAILURE() << "the log front end sent a malformed batch: " << error;
      return E_INVALIDARG;
    }
    std::unique_lock lock(m_mutex);
    m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    m_callSizes.push_back(messages.size());
    for (const LxLogEntry& m : messages) m_received.push_back(std::to_string(m.level) + "|" + m.source + "|" + m.message);
    return S_OK;
  }
  Lines Received() {
    std::lock_guard lock(m_mutex);
    return m_received;
  }
  std::vector<std::size_t> CallSizes() {
    std::lock_guard lock(m_mutex);
    return m_callSizes;
  }
  // While shut, a call waits (at most 10 s) before it takes its messages.
  void SetOpen(bool open) {
    {
      std::lock_guard lock(m_mutex);
      m_open = open;
    }
    m_opened.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = true;
  Lines m_received;
  std::vector<std::size_t> m_callSizes;
};

class LogFileManager2Test : public testing::Test {
 protected:
  // The log file server registered as a local server whose activation the test answers.
  void SetUp() override {
    ASSERT_EQ(lx::RegisterLocalServerClass({CLSID_LxLogFileServer, "LxLogFileServer Class",
                                            "LxLogFileServerObj.LxLogFileServer.1", "LxLogFileServerObj.LxLogFileServer"},
                                           "/opt/quorvex/ardo/bin/LxLogFileServerObj"),
              S_OK);
    lx::SetLocalServerActivator([this](REFCLSID clsid, REFIID iid, void** ppv) {
      EXPECT_EQ(clsid, CLSID_LxLogFileServer);
      ++m_creations;
      if (!m_server) return CO_E_SERVER_EXEC_FAILURE;
      return m_server->QueryInterface(iid, ppv);
    });
  }
  void TearDown() override { lx::SetLocalServerActivator({}); }

  std::string Open(CLogFileManager2& manager, LxLocalLogMode mode, const char* source = "UNITTEST") {
    const std::string path = (m_roots.UserLocalRoot() / "manager.log").string();
    fs::create_directories(m_roots.UserLocalRoot());
    EXPECT_EQ(manager.OpenLog(CModuleVersionInfo(), source, path, mode), sLxSuccess);
    return path;
  }
  // "<level>|<message>" of each line of the file.
  static Lines Read(CLogFileManager2& manager) {
    manager.FlushLogFile();
    std::istringstream text(lx::testing::TempInstallRoots::ReadFile(manager.GetFileName()));
    Lines lines;
    for (std::string line; std::getline(text, line);) {
      std::vector<std::string> fields;
      std::istringstream columns(line);
      for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
      EXPECT_EQ(fields.size(), 5u) << line;
      if (fields.size() >= 4) lines.push_back(fields[2] + "|" + fields[3]);
    }
    return lines;
  }

  lx::testing::TempInstallRoots m_roots;
  ComPtr<FakeLogServer> m_server;
  std::atomic<int> m_creations{0};  // the forwarders of two logs may activate the server at once
};

TEST_F(LogFileManager2Test, SuppressesRepeatedErrorsAndWarnings) {
  const std::string e = "Errors       ", w = "Warnings     ", d = "Debug        ";
  const struct {
    LxLocalLogMode mode;
    std::vector<std::pair<LxLocalLogMode, const char*>> messages;
    Lines file;
  } cases[] = {
      {llmLxSystemEvents,
       {{llmLxErrors, "A"}, {llmLxErrors, "A"}, {llmLxErrors, "A"}, {llmLxWarnings, "W"}},
       {e + "|A", w + "|The message (A) was blocked from printing 2 times.", w + "|W"}},
      {llmLxSystemEvents,
       {{llmLxWarnings, "W"}, {llmLxWarnings, "W"}, {llmLxErrors, "E"}},
       {w + "|W", e + "|The message (W) was blocked from printing 1 times.", e + "|E"}},
      {llmLxAllEvents,
       {{llmLxErrors, "E"}, {llmLxWarnings, "W"}, {llmLxErrors, "E"}, {llmLxWarnings, "W"}, {llmLxErrors, "X"}},
       {e + "|E", w + "|W", e + "|The message (W) was blocked from printing 1 times.",
        e + "|The message (E) was blocked from printing 1 times.", e + "|X"}},
      {llmLxDebug,
       {{llmLxErrors, "A"}, {llmLxErrors, "A"}, {llmLxDebug, "D"}},
       {e + "|A", e + "|A", d + "|D"}},
      {llmLxNone,
       {{llmLxErrors, "A"}, {llmLxNone, "zero"}},
       {"None         |zero"}},
  };
  for (const auto& c : cases) {
    CLogFileManager2 manager;
    Open(manager, c.mode);
    manager.CloseLogFile(true);
    for (const auto& [level, text] : c.messages) manager.Log(level, text);
    EXPECT_EQ(Read(manager), c.file) << "mode " << c.mode;
  }
}

TEST_F(LogFileManager2Test, PadsOrCutsTheSourceName) {
  CLogFileManager2 manager;
  EXPECT_EQ(manager.GetSourceName(), "NOBODY  ");
  manager.SetSourceName("ABCD");
  EXPECT_EQ(manager.GetSourceName(), "ABCD    ");
  manager.SetSourceName("ABCDEFGHIJKLM");
  EXPECT_EQ(manager.GetSourceName(), "ABCDEFGH");
}

TEST_F(LogFileManager2Test, OpenLogNamesTheModuleFromSystemEventsOn) {
  CLogFileManager2 quiet;
  Open(quiet, llmLxWarnings);
  EXPECT_EQ(Read(quiet), Lines{});
  CLogFileManager2 manager;
  Open(manager, llmLxSystemEvents);
  EXPECT_EQ(Read(manager), Lines{"System Events|Opened log file. Part # P-1234, File Version: 4.0.0.1, "
                                 "Original File Name: LxUtilLogTests"});
  EXPECT_EQ(manager.GetSizeLimit(), 1000000u);
}

TEST_F(LogFileManager2Test, InitLogFileOpensBelowTheLogsDirectory) {
  CLogFileManager2 manager;
  ASSERT_EQ(manager.InitLogFile(CModuleVersionInfo(), "INIT", "init.log", "sub/", llmLxErrors), sLxSuccess);
  EXPECT_EQ(fs::path(manager.GetFileName()), m_roots.UserLocalRoot() / "logs" / "sub" / "init.log");
  EXPECT_TRUE(fs::is_directory(m_roots.UserLocalRoot() / "logs" / "sub"));
}

TEST_F(LogFileManager2Test, WordsResultsAndStatuses) {
  CLogFileManager2 manager;
  Open(manager, llmLxDebug);
  manager.CloseLogFile(true);  // without the first line
  manager.LogResult(llmLxDebug, llmLxErrors, S_OK, sLxSuccess, "ok");
  manager.LogResult(llmLxDebug, llmLxErrors, S_OK, sLxUnknownSWError, "bad status");
  manager.LogResult(llmLxDebug, llmLxErrors, E_FAIL, sLxSuccess, "bad hr");
  manager.LogStatus(llmLxWarnings, static_cast<LxStatus>(76), "one", "two");
  manager.LogHresult(llmLxWarnings, E_POINTER, "x", "y");
  manager.LogHresult(llmLxWarnings, MakeHResult(0x80041234), "x", "y");
  EXPECT_EQ(Read(manager),
            (Lines{"Debug        |Hr=S_OK, Status=sLxSuccess, ok",
                   "Errors       |Hr=S_OK, Status=sLxUnknownSWError, bad status",
                   "Errors       |Hr=E_FAIL, Status=sLxSuccess, bad hr",
                   "Warnings     |LxStatus: Unknown (new?) return value, one two",
                   "Warnings     |" + GetHResultText(E_POINTER) + "--x y",
                   "Warnings     |Unknown Errorx y"}));
}

TEST_F(LogFileManager2Test, SendsPassingMessagesToTheLogServer) {
  CLogFileManager2 manager;
  Open(manager, llmLxErrors, "SENDER");
  manager.Log(llmLxErrors, "before the server runs");
  manager.FlushLogFile();
  EXPECT_EQ(m_creations.load(), 1);
  m_server = MakeComObject<FakeLogServer>();
  manager.Log(llmLxErrors, "first");
  manager.Log(llmLxErrors, "first");  // blocked: neither written nor sent
  manager.Log(llmLxWarnings, "filtered");
  manager.Log(llmLxErrors, "second");
  manager.FlushLogFile();
  EXPECT_EQ(m_server->Received(),
            (Lines{"1|SENDER  |1 log lines of this component were lost on their way to the log file server before "
                   "this line.",
                   "1|SENDER  |first", "1|SENDER  |second"}));
  EXPECT_EQ(Read(manager), (Lines{"Errors       |before the server runs", "Errors       |first",
                                  "Errors       |The message (first) was blocked from printing 1 times.",
                                  "Errors       |second"}));
  manager.ReleaseLogServer();
  manager.Log(llmLxErrors, "third");
  manager.FlushLogFile();
  EXPECT_EQ(m_server->Received().back(), "1|SENDER  |third");
  EXPECT_EQ(m_creations.load(), 3);
}

// Lines reach the log file server in calls of bounded size, in order; while it does not keep
// up, what its queue cannot hold is dropped and the server is told how many with the next lines.
TEST_F(LogFileManager2Test, ForwardsInBoundedCallsAndTellsTheServerHowManyWereLost) {
  m_server = MakeComObject<FakeLogServer>();
  m_server->SetOpen(false);
  CLogFileManager2 manager;
  manager.SetSourceName("SENDER");
  manager.SetLogMode(llmLxDebug);
  constexpr int kLines = 30000;  // half as much again as the queue holds
  for (int i = 0; i < kLines; ++i) manager.Log(llmLxDebug, std::to_string(i));
  m_server->SetOpen(true);
  manager.FlushLogFile();
  // The batch taken before the server stalled, the count of what was lost, the newest lines.
  const Lines received = m_server->Received();
  const auto notice = std::find_if(received.begin(), received.end(), [](const std::string& line) {
    return line.find("log lines of this component were lost") != std::string::npos;
  });
  ASSERT_NE(notice, received.end());
  const std::size_t before = static_cast<std::size_t>(notice - received.begin());
  const std::size_t after = received.size() - before - 1;
  int lost = 0;
  ASSERT_EQ(std::sscanf(notice->c_str(), "1|SENDER  |%d log lines", &lost), 1) << *notice;
  EXPECT_GT(lost, 0);
  EXPECT_EQ(before + after + static_cast<std::size_t>(lost), std::size_t{kLines}) << "each line arrived or was counted";
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (i == before) continue;
    const std::size_t line = i < before ? i : kLines - received.size() + i;
    ASSERT_EQ(received[i], "6|SENDER  |" + std::to_string(line)) << i;
  }
  const std::vector<std::size_t> calls = m_server->CallSizes();
  EXPECT_LT(calls.size(), received.size() / 100);
  EXPECT_LE(*std::max_element(calls.begin(), calls.end()), 1024u);
}

// What the file holds once everything queued so far is written, asked from another thread, so
// that what a batch of this thread holds stays held.
Lines WrittenSoFar(CLogFileManager2& manager) {
  std::thread([&] { manager.FlushLogFile(); }).join();
  std::istringstream text(lx::testing::TempInstallRoots::ReadFile(manager.GetFileName()));
  Lines messages;
  for (std::string line; std::getline(text, line);) {
    const std::size_t end = line.rfind('\t');
    const std::size_t begin = line.rfind('\t', end - 1);
    if (begin != std::string::npos) messages.push_back(line.substr(begin + 1, end - begin - 1));
  }
  return messages;
}

// A batch holds its thread's lines (those that pass the mode) until it ends, then they go in
// their order through the repeat suppression; a nested batch of the same log adds to the outer
// one, a batch of another log holds only that log's lines.
TEST_F(LogFileManager2Test, ABatchHoldsItsThreadsLinesAndLetsThemGoInOrder) {
  m_server = MakeComObject<FakeLogServer>();
  CLogFileManager2 manager, other;
  Open(manager, llmLxErrors);  // without the first line, for the server too
  manager.CloseLogFile(true);
  manager.SetLogMode(llmLxSystemEvents);
  other.SetLogMode(llmLxSystemEvents);
  other.SetSourceName("OTHER");
  manager.Log(llmLxSystemEvents, "before");
  {
    const CLogFileManager2::Batch batch(manager);
    manager.Log(llmLxSystemEvents, "a");
    manager.Log(llmLxDebug, "above the mode");
    manager.Log(llmLxErrors, "E");
    manager.Log(llmLxErrors, "E");
    {
      const CLogFileManager2::Batch inner(manager);
      const CLogFileManager2::Batch ofOther(other);
      manager.Log(llmLxWarnings, "W");
      other.Log(llmLxSystemEvents, "other's");
    }
    std::thread([&] { manager.Log(llmLxSystemEvents, "another thread"); }).join();
    EXPECT_EQ(WrittenSoFar(manager), (Lines{"before", "another thread"})) << "the inner batch's end lets nothing go";
    manager.Log(llmLxSystemEvents, "b");
  }
  EXPECT_EQ(Read(manager), (Lines{"System Events|before", "System Events|another thread", "System Events|a",
                                  "Errors       |E", "Warnings     |The message (E) was blocked from printing 1 times.",
                                  "Warnings     |W", "System Events|b"}));
  other.FlushLogFile();
  // Each log's lines in their order (the two logs reach the server on threads of their own).
  Lines mine, others;
  for (const std::string& line : m_server->Received()) (line.find("|OTHER") != std::string::npos ? others : mine).push_back(line);
  EXPECT_EQ(mine, (Lines{"3|UNITTEST|before", "3|UNITTEST|another thread", "3|UNITTEST|a", "1|UNITTEST|E",
                         "2|UNITTEST|W", "3|UNITTEST|b"}));
  EXPECT_EQ(others, Lines{"3|OTHER   |other's"});
}

// What a batch holds goes first when its thread changes the mode, the source name or the file, or
// when the batch holds kBatchLines.
TEST_F(LogFileManager2Test, ABatchLetsGoFirstWhenItsThreadChangesTheLogOrItIsFull) {
  CLogFileManager2 manager;
  Open(manager, llmLxSystemEvents);
  manager.CloseLogFile(true);
  {
    const CLogFileManager2::Batch batch(manager);
    manager.Log(llmLxSystemEvents, "passed the mode");
    manager.SetLogMode(llmLxErrors);
    manager.Log(llmLxSystemEvents, "filtered");
    manager.Log(llmLxErrors, "held");
    EXPECT_EQ(WrittenSoFar(manager), Lines{"passed the mode"});
    manager.SetSourceName("RENAMED");
    EXPECT_EQ(WrittenSoFar(manager), (Lines{"passed the mode", "held"}));
    for (std::size_t i = 0; i < CLogFileManager2::kBatchLines + 1; ++i) manager.Log(llmLxErrors, std::to_string(i));
    const Lines full = WrittenSoFar(manager);
    ASSERT_EQ(full.size(), 2 + CLogFileManager2::kBatchLines);
    EXPECT_EQ(full.back(), std::to_string(CLogFileManager2::kBatchLines - 1));
  }
  const Lines all = WrittenSoFar(manager);
  ASSERT_EQ(all.size(), 3 + CLogFileManager2::kBatchLines);
  EXPECT_EQ(all.back(), std::to_string(CLogFileManager2::kBatchLines));
}

// A steady stream of lines reaches the file a gathering at a time, not a write (and a wake-up of
// the writer) a line; a flush takes what gathers at once.
TEST_F(LogFileManager2Test, AStreamOfLinesReachesTheFileAGatheringAtATime) {
  CLogFileManager2 manager;
  const std::string path = Open(manager, llmLxSystemEvents);
  manager.FlushLogFile();
  constexpr int kLines = 40;
  auto size = fs::file_size(path);
  int writes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLines; ++i) {
    manager.Log(llmLxSystemEvents, std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (const auto now = fs::file_size(path); now != size) {
      ++writes;
      size = now;
    }
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LE(writes, elapsed / CLogFileManager2::kWriteGathering + 2) << "a write a line";
  const Lines lines = Read(manager);
  ASSERT_EQ(lines.size(), kLines + 1u);  // and the "Opened log file" line
  EXPECT_EQ(lines.back(), "System Events|" + std::to_string(kLines - 1));
}

// A burst many times the queue's size: the callers wait for the disk instead of losing lines.
TEST_F(LogFileManager2Test, BurstFarBeyondTheQueueLosesNoLine) {
  CLogFileManager2 manager;
  Open(manager, llmLxDebug);
  manager.SetSizeLimit(std::uint64_t{1} << 40);
  constexpr int kBurst = 200000;
  for (int i = 0; i < kBurst; ++i) manager.Log(llmLxDebug, std::to_string(i));
  const Lines lines = Read(manager);
  ASSERT_EQ(lines.size(), kBurst + 1u);  // and the "Opened log file" line
  EXPECT_EQ(lines[1], "Debug        |0");
  EXPECT_EQ(lines.back(), "Debug        |" + std::to_string(kBurst - 1));
}

}  // namespace
