// The system log's queue and writer, the LxLogFileServer object in this process, and the end of
// the server after its last object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <sys/stat.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/SyncObjects.h"
#include "Server/LxLogFileServerObj/LxLogFileServer.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/Log/LocalLogFile2.h"
#include "Utilities/Log/LogMessageBlock.h"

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
  // The time stamp is left out, so lines compare equal whatever the moment they were written.
  std::string source, level, message;
  friend bool operator==(const Line&, const Line&) = default;
};

// Reads one Line per line of text. A file that does not exist gives an empty result, which the
// tests use both as "nothing written" and as "not written yet". A field the line lacks stays
// empty, and whatever follows a fourth tab is ignored.
std::vector<Line> ReadLog(const std::string& file) {
  std::vector<Line> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string text; std::getline(in, text);) {
    std::istringstream fields(text);
    std::string stamp;
    Line line;
    // The fields come off the stream in the order of the columns, so the stamp must be taken first
    // even though it is thrown away.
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
  // Each test gets its own temporary roots, and the folder must exist before a log or a time stamp
  // file is created in it.
  void SetUp() override { fs::create_directories(m_roots.UserLocalRoot()); }
  std::string LogFile() const { return (m_roots.UserLocalRoot() / "system.log").string(); }
  lx::testing::TempInstallRoots m_roots;
};

TEST_F(SystemLog, WritesEveryQueuedMessageOnceInOrderWithItsSourceAndLevel) {
  {
    // Port 0 leaves the choice of the echo's port to the system, so tests running side by side do
    // not compete for a fixed one.
    CSystemLog log(0);
    log.Queue(llmLxErrors, "EARLY   ", "before the log has a name");
    ASSERT_TRUE(log.Name(LogFile()));
    // A log is named once. The second call is turned down and the lines go on to the first file,
    // the one read below.
    EXPECT_FALSE(log.Name(LogFile() + ".other"));
    for (int i = 0; i < 500; ++i) log.Queue(llmLxSystemEvents, "RTRSVR  ", "line " + std::to_string(i));
    // An empty source and an empty text still make a line of their own, with its level name.
    log.Queue(llmLxVerboseDebug, "", "");
  }
  // The log's destructor has written out the queue by now, so the file can be read without
  // waiting.
  const std::vector<Line> lines = ReadLog(LogFile());
  ASSERT_EQ(lines.size(), 501u);
  for (int i = 0; i < 500; ++i) ASSERT_EQ(lines[i], (Line{"RTRSVR  ", "System Events", "line " + std::to_string(i)}));
  EXPECT_EQ(lines.back(), (Line{"", "Verbose Debug", ""}));
}

// The writer is held up (its file is a pipe nobody reads yet) while far more than the queue
// holds arrives: the oldest are dropped, what is kept stays within the limit and one batch, and
// the log says how many were dropped.
TEST_F(SystemLog, AFullQueueDropsTheOldestAndSaysHowManyItDropped) {
  const std::string pipe = LogFile();
  fs::create_directories(fs::path(pipe).parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // At most the limit plus a batch of 1024 may survive, so of 2 * limit + 50000 messages at least
  // limit + 48976 have to be dropped, however the threads are scheduled.
  constexpr std::size_t kMessages = 2 * CSystemLog::kQueueLimit + 50000;
  std::string written;
  std::thread reader;
  {
    CSystemLog log(0);
    ASSERT_TRUE(log.Name(pipe));
    for (std::size_t i = 0; i < kMessages; ++i) log.Queue(llmLxSystemEvents, "BURST   ", std::to_string(i));
    // Reading starts only when all messages are queued, so the queue has overflowed by then. It
    // must start before the block ends, though: the log's destructor writes out what it holds and
    // would wait for ever on a pipe without a reader. The iterator pair reads until the log closes
    // its end.
    reader = std::thread([&] {
      std::ifstream in(pipe, std::ios::binary);
      written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
  }  // writes what it holds, then closes the pipe
  // The reader thread fills the string, so it may be looked at only after the join.
  reader.join();
  std::vector<std::size_t> kept;
  std::size_t dropped = 0;
  std::istringstream lines(written);
  for (std::string text; std::getline(lines, text);) {
    std::vector<std::string> fields;
    std::istringstream columns(text);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    ASSERT_GE(fields.size(), 4u) << text;
    // Lines of the burst carry their own number as text. Any other source must be the log's notice
    // about dropped messages. A later notice would overwrite the number, so the sum below counts
    // on one notice carrying the whole loss.
    if (fields[1] == "BURST   ") {
      kept.push_back(std::stoul(fields[3]));
    } else {
      ASSERT_EQ(std::sscanf(fields[3].c_str(), "%zu log messages were dropped", &dropped), 1) << text;
    }
  }
  EXPECT_GT(dropped, 0u);
  EXPECT_EQ(kept.size() + dropped, kMessages) << "each message was written or counted";
  EXPECT_LE(kept.size(), CSystemLog::kQueueLimit + 1024) << "held more than the limit and one batch";
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), kMessages - 1) << "the newest are kept";
}

// A message is written when its level does not lie above the mode: of the levels 1 to 7, System
// Events lets 1 to 3 through, Verbose Debug all seven and None not one.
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
    // Each case starts without a file, so lines of the case before cannot be counted again.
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

// An idle time of 200 ms keeps the tests short. Those that check that a server stays alive wait
// 400 ms, twice that, so a countdown wrongly left running would show.
CLogServerProcess::Options QuickOptions() {
  CLogServerProcess::Options options;
  options.telnetPort = 0;
  options.idleTime = 200ms;
  return options;
}

TEST_F(SystemLog, TheFirstObjectNamesTheLogAfterTheComputerAndEmptiesTheTimeStamp) {
  // The stamp file starts with a complete time code, so that finding it empty at the end proves it
  // was emptied.
  std::ofstream(CLocalLogFile2::TimeCodeFilePath()) << "01:02:03:04+\r";
  CLogServerProcess process([] {}, QuickOptions());
  ComPtr<ILxLogFileServer> first, second;
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, first.PutVoid()), S_OK);
  // The second object shares the process and its log, and must leave the name as the first one set
  // it.
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, second.PutVoid()), S_OK);
  const std::string computer = lx::GetComputerName().empty() ? "System" : lx::GetComputerName();
  EXPECT_EQ(process.Log().FileName(), CLogServerProcess::SystemLogFileName());
  EXPECT_EQ(fs::path(process.Log().FileName()).filename(), computer + ".log");
  EXPECT_EQ(fs::path(process.Log().FileName()).parent_path(), m_roots.UserLocalRoot() / "logs");
  EXPECT_EQ(lx::testing::TempInstallRoots::ReadFile(CLocalLogFile2::TimeCodeFilePath()), "");
}

// A component's batch is written whole and in order; fields that do not describe a batch are
// refused with E_INVALIDARG, and the log says so.
TEST_F(SystemLog, ABatchIsWrittenInOrderAndAMalformedOneIsRefusedAndTold) {
  std::string file;
  {
    CLogServerProcess process([] {}, QuickOptions());
    ComPtr<ILxLogFileServer> object;
    ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()), S_OK);
    // The name is taken while the process lives, but the file is read after the block: the object
    // goes first, then the process, whose log writes out its queue.
    file = process.Log().FileName();
    CLogMessageBlock block;
    for (int i = 0; i < 3; ++i) block.Add(llmLxSystemEvents, "RTRSVR  ", "take " + std::to_string(i));
    EXPECT_EQ(object->LogMessages(block.Levels(), block.SourceSizes(), block.TextSizes(), block.Text()), S_OK);
    // Two text sizes against three levels and three source sizes: the counts disagree, whatever
    // the text holds.
    const std::vector<std::uint32_t> cut(block.TextSizes().begin(), block.TextSizes().end() - 1);
    EXPECT_EQ(object->LogMessages(block.Levels(), block.SourceSizes(), cut, block.Text()), E_INVALIDARG);
    // Here the counts agree, but the text is one byte shorter than the sizes add up to.
    std::vector<std::uint8_t> shorter = block.Text();
    shorter.pop_back();
    EXPECT_EQ(object->LogMessages(block.Levels(), block.SourceSizes(), block.TextSizes(), shorter), E_INVALIDARG);
  }
  const std::vector<Line> lines = ReadLog(file);
  // Three lines of the good batch and one notice for each refusal. A refused batch leaves none of
  // its messages behind, not even those that were complete.
  ASSERT_EQ(lines.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i], (Line{"RTRSVR  ", "System Events", "take " + std::to_string(i)}));
  for (int i = 3; i < 5; ++i) {
    EXPECT_EQ(lines[i].source, CSystemLog::kOwnSource);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(lines[i].message.rfind("A batch of log messages was refused: ", 0), 0u) << lines[i].message;
  }
  EXPECT_NE(lines[3].message.find("3 levels, 3 source sizes and 2 text sizes"), std::string::npos);
  EXPECT_NE(lines[4].message.find("bytes for"), std::string::npos);
}

TEST_F(SystemLog, TheSystemLogInterfaceIsNotImplementedAndLeavesItsOutputs) {
  CLogServerProcess process([] {}, QuickOptions());
  ComPtr<ILxSystemLogItf> object;
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxSystemLogItf::kIid, object.PutVoid()), S_OK);
  // Both outputs hold a value beforehand, so that any write to them would show.
  std::int32_t count = 42;
  std::vector<std::string> messages{"kept"};
  EXPECT_EQ(object->GetLogMessageCount(&count), E_NOTIMPL);
  EXPECT_EQ(object->GetLogMessages(10, &count, 0, &messages), E_NOTIMPL);
  // A null output gets the same answer, so the method must not touch its argument.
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
  // Releasing the last object starts the idle time, and the creation right after must call it off.
  // Without that, the server would end about 200 ms later, within the wait below.
  object.Reset();
  // A new object within the idle time keeps the server.
  ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()), S_OK);
  EXPECT_FALSE(ended.Wait(400));
  object->LogMessage(llmLxErrors, "SRC", "still served");
  // Taken before the release, so the measured span can only be longer than the idle time, never
  // shorter through a delay between the two lines.
  const auto released = std::chrono::steady_clock::now();
  object.Reset();
  ASSERT_TRUE(ended.Wait(5000));
  EXPECT_GE(std::chrono::steady_clock::now() - released, 200ms);
  EXPECT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, object.PutVoid()),
            CO_E_SERVER_STOPPING);
  EXPECT_FALSE(object);
}

// Told to end (the system's stop), a server serves the objects still held, and a new one, and
// ends as soon as the last is released, without its idle time; one without objects ends at once.
TEST_F(SystemLog, AServerToldToEndEndsAsSoonAsItsLastObjectIsReleased) {
  CLogServerProcess::Options options = QuickOptions();
  // With an idle time of 10 s, an end seen within 2 s cannot come from the idle countdown.
  options.idleTime = 10s;
  {
    lx::Event ended(true);
    CLogServerProcess process([&] { ended.Set(); }, options);
    ComPtr<ILxLogFileServer> held, later;
    ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, held.PutVoid()), S_OK);
    bool endedInTime = false;
    // The call waits for the last object to go, so it needs a thread of its own while this one
    // holds and releases objects. Its result is read only after the join.
    std::thread stop([&] { endedInTime = process.Lifetime().EndWhenUnused(20s); });
    EXPECT_FALSE(ended.Wait(300)) << "an object lives";
    // Being told to end does not close the server to new objects while one is still held.
    ASSERT_EQ(CLxLogFileServer::CreateIn(process, ILxLogFileServer::kIid, later.PutVoid()), S_OK);
    held.Reset();
    EXPECT_FALSE(ended.Wait(300)) << "the later object lives";
    const auto released = std::chrono::steady_clock::now();
    later.Reset();
    EXPECT_TRUE(ended.Wait(5000));
    stop.join();
    EXPECT_TRUE(endedInTime);
    EXPECT_LT(std::chrono::steady_clock::now() - released, 2s) << "well within the idle time";
  }
  // Without any object there is nothing to wait for, so the call can be made on this thread.
  lx::Event ended(true);
  CLogServerProcess unused([&] { ended.Set(); }, options);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(unused.Lifetime().EndWhenUnused(20s));
  EXPECT_TRUE(ended.Wait(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
}

// The first IPv4 address of an interface of this host that is up and not loopback, or "".
std::string NonLoopbackAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return "";
  std::string found;
  for (const ifaddrs* it = list; it != nullptr && found.empty(); it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, which must be checked before the family
    // is read.
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    if ((it->ifa_flags & IFF_UP) == 0 || (it->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    // The socket structure holds the address in network byte order, while address_v4 takes a
    // number in host order.
    found = asio::ip::address_v4(ntohl(in->sin_addr.s_addr)).to_string();
  }
  // The list belongs to the caller and is freed once; the text found is a copy and outlives it.
  freeifaddrs(list);
  return found;
}

// A separate value for other failures keeps a timeout or an unreachable network from passing as a
// refusal. The order must match the names in the operator below, which uses the value as an index.
enum class EchoAnswer { kRefused, kServed, kOther };

std::ostream& operator<<(std::ostream& out, EchoAnswer answer) {
  constexpr const char* kNames[] = {"refused", "served", "neither served nor refused"};
  return out << kNames[static_cast<int>(answer)];
}

// What a telnet client at `address` gets from the echo on `port`: refused, or served its history.
EchoAnswer ProbeEcho(const std::string& address, std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  asio::error_code error;
  socket.connect({asio::ip::make_address(address), port}, error);
  if (error == asio::error::connection_refused) return EchoAnswer::kRefused;
  if (error) return EchoAnswer::kOther;
  // Two bytes are one UTF-16 unit, the least that shows text being served. The read waits without
  // a limit until both arrive or the connection ends, so the caller makes sure there is a history
  // to send.
  std::array<char, 2> firstUnit{};
  asio::read(socket, asio::buffer(firstUnit), error);
  return error ? EchoAnswer::kOther : EchoAnswer::kServed;
}

TEST_F(SystemLog, TheTelnetEchoServesThisHostAloneUnlessTheSettingOpensItToTheNetwork) {
  const std::string network = NonLoopbackAddress();
  if (network.empty()) GTEST_SKIP() << "this host has no IPv4 address besides loopback";
  struct Case {
    const char* name;
    std::optional<std::uint32_t> setting;
    EchoAnswer fromNetwork;
  };
  const Case cases[] = {
      {"no setting", std::nullopt, EchoAnswer::kRefused},
      {"setting 0", 0, EchoAnswer::kRefused},
      {"setting 1", 1, EchoAnswer::kServed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setting is put in place before the log is built, because the echo already has its port
    // when the constructor returns. The key outlives a case, so the first one deletes the value
    // explicitly.
    auto config = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
    if (c.setting) {
      ASSERT_EQ(config.WriteDword(CSystemLog::kEchoFromNetworkSetting, *c.setting), ERROR_SUCCESS);
    } else {
      config.DeleteValue(CSystemLog::kEchoFromNetworkSetting);
    }
    // A file for each case: with a shared one, the wait below could be satisfied by the line of an
    // earlier case.
    const std::string file = (m_roots.UserLocalRoot() / (std::string(c.name) + ".log")).string();
    CSystemLog log(0);
    ASSERT_NE(log.TelnetPort(), 0);
    ASSERT_TRUE(log.Name(file));
    log.Queue(llmLxErrors, "ALPHA   ", "for the history");
    // The line in the file shows that the writer has handled the message, so a client connecting
    // afterwards has something to receive.
    for (auto end = std::chrono::steady_clock::now() + 5s; ReadLog(file).empty();) {
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "the message never reached the log";
      std::this_thread::sleep_for(10ms);
    }
    // Loopback is served whatever the setting; only the answer at the network address changes with
    // it.
    EXPECT_EQ(ProbeEcho("127.0.0.1", log.TelnetPort()), EchoAnswer::kServed);
    EXPECT_EQ(ProbeEcho(network, log.TelnetPort()), c.fromNetwork) << network;
  }
}

}  // namespace
