// The time-code reader against a scripted LTC reader on a pseudo-terminal: the handshake and the
// commands, the time stamp file that log lines are stamped from, and the reports when the signal
// or the reader goes away and comes back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "ScriptedTimeCodeReader.h"
#include "Server/LxLogFileServerObj/LxLogFileServer.h"
#include "Server/LxLogFileServerObj/TimeCodeReader.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Log/LocalLogFile2.h"

namespace {

using lx::logserver::CTimeCodeReader;
using lx::logserver::TimeCodeTimings;
using lx::logserver::testing::ScriptedTimeCodeReader;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Pair;
using namespace std::chrono_literals;
using Mode = ScriptedTimeCodeReader::Mode;
using Reports = std::vector<std::pair<LxLocalLogMode, std::string>>;

constexpr int kPort = 7;
constexpr const char* kLost = "Lost communication with serial time code reader.";
constexpr const char* kInvalid = "Timecode signal is invalid or missing.";

TimeCodeTimings Quick() {
  TimeCodeTimings timings;
  timings.settle = 50ms;
  timings.answer = 100ms;
  timings.retry = 300ms;
  return timings;
}

class TimeCodeReader : public ::testing::Test {
 protected:
  void Start() {
    m_reader = std::make_unique<CTimeCodeReader>(
        [this](LxLocalLogMode level, const std::string& text) {
          {
            std::lock_guard lock(m_lock);
            m_reports.emplace_back(level, text);
          }
          m_changed.notify_all();
        },
        CLocalLogFile2::TimeCodeFilePath(), Quick());
  }
  Reports WaitReports(std::size_t count, std::chrono::milliseconds limit = 10s) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, limit, [&] { return m_reports.size() >= count; });
    return m_reports;
  }
  static std::string Stamp() { return lx::testing::TempInstallRoots::ReadFile(CLocalLogFile2::TimeCodeFilePath()); }
  // Waits for the stamp file to hold `content`.
  static bool StampBecomes(const std::string& content, std::chrono::milliseconds limit = 10s) {
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
      if (Stamp() == content) return true;
      std::this_thread::sleep_for(20ms);
    }
    return Stamp() == content;
  }

  lx::testing::TempInstallRoots m_roots;
  ScriptedTimeCodeReader m_peer;
  std::mutex m_lock;
  std::condition_variable m_changed;
  Reports m_reports;
  std::unique_ptr<CTimeCodeReader> m_reader;  // last: stopped before what it reports into
};

TEST_F(TimeCodeReader, ValidLinesStampLogLinesAndASilentReaderFallsBackToTheClockAndIsReported) {
  m_peer.Configure(kPort);
  Start();
  ASSERT_TRUE(StampBecomes(ScriptedTimeCodeReader::kValidLine)) << m_peer.Received() << "|" << Stamp();
  EXPECT_THAT(CLocalLogFile2::FormatLine(llmLxErrors, "SRC", "text"), HasSubstr(" TC 10:11:12:13\tSRC\t"));
  EXPECT_EQ(m_peer.Received().substr(0, 26), "\rRF>1\rRU>0\rRS>1\rRM>1\r");

  m_peer.SetMode(Mode::kSilent);
  // Eleven empty reads of 100 ms: the time code goes within about a second and a bit.
  ASSERT_TRUE(StampBecomes("", 3s));
  EXPECT_THAT(CLocalLogFile2::FormatLine(llmLxErrors, "SRC", "text"), HasSubstr(" ST "));
  EXPECT_THAT(WaitReports(1), ElementsAre(Pair(llmLxWarnings, kLost)));
  EXPECT_TRUE(m_peer.WaitReceived("RM>0\r", 1, 2s));

  // The reader is opened again after the retry time; its next valid line restores the stamp.
  m_peer.SetMode(Mode::kValid);
  ASSERT_TRUE(StampBecomes(ScriptedTimeCodeReader::kValidLine));
  EXPECT_THAT(WaitReports(2), ElementsAre(Pair(llmLxWarnings, kLost),
                                          Pair(llmLxSystemEvents, "Communication with Timecode reader restored")));
  EXPECT_EQ(ScriptedTimeCodeReader::Count(m_peer.Received(), "RM>1\r"), 2);
}

TEST_F(TimeCodeReader, GarbledLinesEmptyTheStampAndTheSixtyFirstInARowStopsTheReader) {
  m_peer.SetMode(Mode::kGarbled);
  m_peer.Configure(kPort);
  Start();
  EXPECT_THAT(WaitReports(1), ElementsAre(Pair(llmLxWarnings, kInvalid)));
  EXPECT_EQ(Stamp(), "");
  EXPECT_TRUE(m_peer.WaitReceived("RM>0\r", 1, 2s));

  m_peer.SetMode(Mode::kValid);
  ASSERT_TRUE(StampBecomes(ScriptedTimeCodeReader::kValidLine));
  EXPECT_THAT(WaitReports(2), ElementsAre(Pair(llmLxWarnings, kInvalid),
                                          Pair(llmLxSystemEvents, "Timecode signal has been restored.")));
}

TEST_F(TimeCodeReader, WithoutAPortOrAnAnswerNothingIsReportedAndTheStampStaysEmpty) {
  std::ofstream(CLocalLogFile2::TimeCodeFilePath()) << "01:02:03:04+\r";  // a previous run's
  Start();
  EXPECT_THAT(WaitReports(1, 500ms), IsEmpty());
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(m_peer.Received(), "");

  // A port that is configured while the server runs is picked up; a reader that does not answer
  // the handshake is tried again and again, without a report.
  m_peer.SetMode(Mode::kDeaf);
  m_peer.Configure(kPort);
  EXPECT_TRUE(m_peer.WaitReceived("\r", 2, 5s));
  EXPECT_THAT(WaitReports(1, 300ms), IsEmpty());
  EXPECT_EQ(Stamp(), "");
  EXPECT_EQ(ScriptedTimeCodeReader::Count(m_peer.Received(), "RF>1"), 0);
}

TEST_F(TimeCodeReader, StoppingTellsTheReaderToStopAndLeavesNoTimeCodeBehind) {
  m_peer.Configure(kPort);
  Start();
  ASSERT_TRUE(StampBecomes(ScriptedTimeCodeReader::kValidLine));
  m_reader.reset();
  EXPECT_EQ(Stamp(), "");
  EXPECT_TRUE(m_peer.WaitReceived("RM>0\r", 1, 2s));
}

TEST_F(TimeCodeReader, TheServersReaderOutlivesTheClientThatStartedIt) {
  m_peer.Configure(kPort);
  lx::logserver::CLogServerProcess::Options options;
  options.telnetPort = 0;
  options.timeCode = Quick();
  lx::logserver::CLogServerProcess process([] {}, options);
  ComPtr<ILxLogFileServer> first;
  ComPtr<ILxLogFileServer> second;
  ASSERT_EQ(lx::logserver::CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, first.PutVoid()), S_OK);
  ASSERT_EQ(lx::logserver::CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, second.PutVoid()), S_OK);
  ASSERT_TRUE(StampBecomes(ScriptedTimeCodeReader::kValidLine)) << m_peer.Received();
  first = nullptr;  // the client that came first (normally the master) goes
  EXPECT_FALSE(m_peer.WaitReceived("RM>0\r", 1, 1s)) << "the reader was stopped with its first client";
  EXPECT_EQ(Stamp(), ScriptedTimeCodeReader::kValidLine);
  second = nullptr;
}

}  // namespace
