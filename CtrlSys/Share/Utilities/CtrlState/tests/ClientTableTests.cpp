// The UDP server's client table and the rate-limited refusal line, driven with explicit tick
// counts.
#include "Utilities/CtrlState/ClientTable.h"

#include <gtest/gtest.h>

#include <vector>

#include "Utilities/CtrlState/RateLimitedLogLine.h"

namespace {

struct Line {
  LxLocalLogMode level;
  std::string text;
};

struct RecordingLog {
  std::vector<Line> lines;
  LxStatusLogSink Sink() {
    return [this](LxLocalLogMode level, const std::string& text) { lines.push_back({level, text}); };
  }
  std::size_t CountStartingWith(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.text.starts_with(prefix) ? 1 : 0;
    return n;
  }
  // Leaves out the lines that start so.
  void Forget(const std::string& prefix) {
    std::erase_if(lines, [&](const Line& line) { return line.text.starts_with(prefix); });
  }
  std::size_t CountAt(LxLocalLogMode level) const {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.level == level ? 1 : 0;
    return n;
  }
};

constexpr std::uint32_t kLocal = 0x7F000001;
constexpr std::uint32_t kStart = 0xFFFF0000u;  // the checks run across the tick wrap

TEST(ClientTableTest, FullTableDropsTheClientIdleLongest) {
  RecordingLog log;
  LxControllerStateClientTable table(log.Sink(), 3);
  table.UpdateClientStats(kLocal, 1, kStart);       // asks again below: stays
  table.UpdateClientStats(kLocal, 2, kStart + 10);  // idle longest once 1 has asked again
  table.UpdateClientStats(kLocal, 3, kStart + 20);
  table.UpdateClientStats(kLocal, 1, kStart + 30);
  table.UpdateClientStats(kLocal, 4, kStart + 40);
  EXPECT_EQ(table.Size(), 3u);
  EXPECT_EQ(log.CountStartingWith("UDPServerConnector client table full (3 clients)"), 1u);

  log.lines.clear();
  for (const std::uint16_t port : {1, 2, 3, 4}) table.UpdateClientName(kLocal, port, "P" + std::to_string(port));
  EXPECT_EQ(log.CountStartingWith("Possible NEW client not found in map:  client name: P2,"), 1u);
  EXPECT_EQ(log.CountStartingWith("Possible NEW client not found in map:"), 1u);

  for (std::uint16_t port = 100; port < 10100; ++port) table.UpdateClientStats(kLocal, port, kStart + 50 + port);
  EXPECT_EQ(table.Size(), 3u);
  EXPECT_EQ(log.CountStartingWith("UDPServerConnector client table full"), 0u) << "said once per filling";
}

TEST(ClientTableTest, SilenceCheckWritesOneLinePerKindOfChange) {
  struct Case {
    const char* what;
    std::uint16_t clients;
    const char* silentLine;
    const char* restartedLine;
  };
  const Case cases[] = {
      {"one client: named", 1,
       "UDPServerConnector NO MSG received from client: client address: 127.0.0.1, client port: 1, "
       "time since last request(ms): 61000, avg req time: 10000",
       "UDPServerConnector RESTARTED receiving msgs from client: client address: 127.0.0.1, client port: 1, "
       "time since last request(ms): 1002"},
      {"many clients: counted, the longest silent named", 300,
       "UDPServerConnector NO MSG received from 300 clients, the longest silent: client address: 127.0.0.1, "
       "client port: 1, time since last request(ms): 61000, avg req time: 10000",
       "UDPServerConnector RESTARTED receiving msgs from 300 clients, among them: client address: 127.0.0.1, "
       "client port: 1, time since last request(ms): 1002"},
  };
  for (const auto& c : cases) {
    RecordingLog log;
    LxControllerStateClientTable table(log.Sink());
    for (std::uint16_t port = 1; port <= c.clients; ++port) table.UpdateClientStats(kLocal, port, kStart + port - 1);
    // A client that keeps asking runs the checks; by the second one the others have been
    // silent for more than six of their expected 10 s intervals.
    table.UpdateClientStats(kLocal, 9999, kStart + 5001);
    log.lines.clear();
    table.UpdateClientStats(kLocal, 9999, kStart + 61000);
    log.Forget("UDPServerConnector received msgs from NEW clients: ");  // the minute of new clients is over
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    EXPECT_EQ(log.lines[0].level, llmLxErrors) << c.what;
    EXPECT_EQ(log.lines[0].text, c.silentLine) << c.what;

    log.lines.clear();
    table.UpdateClientStats(kLocal, 9999, kStart + 66001);
    EXPECT_TRUE(log.lines.empty()) << c.what << ": reported once";
    for (std::uint16_t port = 1; port <= c.clients; ++port) table.UpdateClientStats(kLocal, port, kStart + 70000);
    table.UpdateClientStats(kLocal, 9999, kStart + 71002);
    ASSERT_EQ(log.lines.size(), 1u) << c.what;
    EXPECT_EQ(log.lines[0].level, llmLxWarnings) << c.what;
    EXPECT_EQ(log.lines[0].text, c.restartedLine) << c.what;
  }
}

// Clients on ever new ports (a program restarted in a loop, a scan) cost one line a minute.
TEST(ClientTableTest, NewClientsAreLoggedOnceAMinuteAndSummedUp) {
  RecordingLog log;
  LxControllerStateClientTable table(log.Sink());
  for (std::uint16_t port = 1; port <= 10000; ++port) table.UpdateClientStats(kLocal, port, kStart + port);
  EXPECT_EQ(log.CountStartingWith("UDPServerConnector received msg from NEW client: client address: 127.0.0.1, "
                                  "client port: 1"),
            1u);
  EXPECT_EQ(log.CountStartingWith("UDPServerConnector received msg"), 1u);
  table.UpdateClientStats(kLocal, 1, kStart + 60001);  // a known client, once the minute is over
  EXPECT_EQ(log.CountStartingWith("UDPServerConnector received msgs from NEW clients: 9999 more in the last 60 s."), 1u);
}

TEST(RateLimitedLogLineTest, FirstLineOfAnIntervalIsWrittenTheRestSummedUp) {
  RecordingLog log;
  LxRateLimitedLogLine refusals(log.Sink(), llmLxWarnings, "refused", 60000);
  for (std::uint32_t i = 0; i < 5000; ++i) refusals.Write("refused #" + std::to_string(i), kStart + i);
  refusals.Flush(kStart + 59999);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text, "refused #0");

  // The summary comes when the interval is over, also when no further line does.
  refusals.Flush(kStart + 60000);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1].text, "refused: 4999 more in the last 60 s.");
  EXPECT_EQ(log.CountAt(llmLxWarnings), 2u);

  // The next one opens a new interval; one alone needs no summary.
  refusals.Write("refused again", kStart + 200000);
  refusals.Flush(kStart + 300000);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[2].text, "refused again");
}

}  // namespace
