#include "Utilities/Log/LogFileManager2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <filesystem>
#include <sstream>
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
  HRESULT LogMessages(const std::vector<LxLogMessage>& messages) override {
    std::unique_lock lock(m_mutex);
    m_opened.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
    m_callSizes.push_back(messages.size());
    for (const LxLogMessage& m : messages) {
      m_received.push_back(std::to_string(m.eLevel) + "|" + m.tbsSource + "|" + m.tbsMessage);
    }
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
  int m_creations = 0;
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
  EXPECT_EQ(m_creations, 1);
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
  EXPECT_EQ(m_creations, 3);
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
