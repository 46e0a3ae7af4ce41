// The system log's queue and writer, the LxLogFileServer object in this process, and the end of
// the server after its last object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/SyncObjects.h"
#include "Server/LxLogFileServerObj/LxLogFileServer.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace {

namespace fs = std::filesystem;
using lx::logserver::CLogServerProcess;
using lx::logserver::CLxLogFileServer;
using lx::logserver::CServerLifetime;
using lx::logserver::CSystemLog;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using namespace std::chrono_literals;

// One line of the system log split at its tabs: time stamp, source, level name, message.
struct Line {
  std::string source, level, message;
  friend bool operator==(const Line&, const Line&) = default;
};

std::vector<Line> ReadLog(const std::string& file) {
  std::vector<Line> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    std::string stamp;
    Line line;
    std::getline(fields, stamp, '\t');
    std::getline(fields, line.source, '\t');
    std::getline(fields, line.level, '\t');
    std::getline(fields, line.message, '\t');
    lines.push_back(line);
  }
  return lines;
}

class SystemLog : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(m_roots.UserLocalRoot()); }
  std::string LogFile() const { return (m_roots.UserLocalRoot() / "system.log").string(); }
  lx::testing::TempInstallRoots m_roots;
};

TEST_F(SystemLog, WritesEveryQueuedMessageOnceInOrderWithItsSourceAndLevel) {
  {
    CSystemLog log(0);
    log.Queue(llmLxErrors, "EARLY   ", "before the log has a name");
    ASSERT_TRUE(log.Name(LogFile()));
    EXPECT_FALSE(log.Name(LogFile() + ".other"));
    for (int i = 0; i < 500; ++i) log.Queue(llmLxSystemEvents, "RTRSVR  ", "line " + std::to_string(i));
    log.Queue(llmLxVerboseDebug, "", "");
  }
  const std::vector<Line> lines = ReadLog(LogFile());
  ASSERT_EQ(lines.size(), 501u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(lines[i], (Line{"RTRSVR  ", "System Events", "line " + std::to_string(i)}));
  EXPECT_EQ(lines.back(), (Line{"", "Verbose Debug", ""}));
}

TEST_F(SystemLog, TheModeFiltersTheLinesWrittenAfterIt) {
  struct Case {
    LxLocalLogMode mode;
    std::vector<std::string> written;
  } cases[] = {
      {llmLxNone, {}},
      {llmLxSystemEvents, {"1", "2", "3"}},
      {llmLxVerboseDebug, {"1", "2", "3", "4", "5", "6", "7"}},
  };
  for (const Case& c : cases) {
    fs::remove(LogFile());
    {
      CSystemLog log(0);
      log.SetLogMode(llmLxNone);  // before the name: no effect, the name sets Verbose Debug
      log.Name(LogFile());
      log.SetLogMode(c.mode);
      for (int level = 1; level <= 7; ++level)
        log.Queue(static_cast<LxLocalLogMode>(level), "SRC", std::to_string(level));
    }
    std::vector<std::string> written;
    for (const Line& line : ReadLog(LogFile())) written.push_back(line.message);
    EXPECT_THAT(written, ElementsAreArray(c.written)) << "mode " << c.mode;
  }
}

CLogServerProcess::Options QuickOptions() {
  CLogServerProcess::Options options;
  options.telnetPort = 0;
  options.idleTime = 200ms;
  return options;
}

TEST_F(SystemLog, TheFirstObjectNamesTheLogAfterTheComputerAndEmptiesTheTimeStamp) {
  std::ofstream(CLocalLogFile2::TimeCodeFilePath()) << "01:02:03:04+\r";
  CLogServerProcess process([] {}, QuickOptions());
  ComPtr<ILxLogFileServer> first, second;
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, first.PutVoid()), S_OK);
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, second.PutVoid()), S_OK);
  const std::string computer = lx::GetComputerName().empty() ? "System" : lx::GetComputerName();
  EXPECT_EQ(process.Log().FileName(), CLogServerProcess::SystemLogFileName());
  EXPECT_EQ(fs::path(process.Log().FileName()).filename(), computer + ".log");
  EXPECT_EQ(fs::path(process.Log().FileName()).parent_path(), m_roots.UserLocalRoot() / "logs");
  EXPECT_EQ(lx::testing::TempInstallRoots::ReadFile(CLocalLogFile2::TimeCodeFilePath()), "");
}

TEST_F(SystemLog, TheSystemLogInterfaceIsNotImplementedAndLeavesItsOutputs) {
  CLogServerProcess process([] {}, QuickOptions());
  ComPtr<ILxSystemLogItf> object;
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxSystemLogItf::kIid, object.PutVoid()), S_OK);
  std::int32_t count = 42;
  std::vector<std::string> messages{"kept"};
  EXPECT_EQ(object->GetLogMessageCount(&count), E_NOTIMPL);
  EXPECT_EQ(object->GetLogMessages(10, &count, 0, &messages), E_NOTIMPL);
  EXPECT_EQ(object->GetLogMessageCount(nullptr), E_NOTIMPL);
  EXPECT_EQ(count, 42);
  EXPECT_THAT(messages, ElementsAre("kept"));
}

TEST_F(SystemLog, TheServerEndsOnlyAfterTheIdleTimeWithoutObjectsAndThenRefusesCreations) {
  lx::Event ended(true);
  CLogServerProcess process([&] { ended.Set(); }, QuickOptions());
  ComPtr<ILxLogFileServer> object;
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()), S_OK);
  EXPECT_FALSE(ended.Wait(400));  // an object lives
  object.Reset();
  // A new object within the idle time keeps the server.
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()), S_OK);
  EXPECT_FALSE(ended.Wait(400));
  object->LogMessage(llmLxErrors, "SRC", "still served");
  const auto released = std::chrono::steady_clock::now();
  object.Reset();
  ASSERT_TRUE(ended.Wait(5000));
  EXPECT_GE(std::chrono::steady_clock::now() - released, 200ms);
  EXPECT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()),
            CO_E_SERVER_STOPPING);
  EXPECT_FALSE(object);
}

}  // namespace
