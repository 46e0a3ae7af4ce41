#include "Utilities/Log/LxLogFileWithEcho.h"
#include "Utilities/Log/LogFileManager2.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Text/TextCodec.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "EchoClientBurst.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A real telnet-style client: `nc` connected to the log's port, fed through a pipe, with what it
// receives collected by a thread.
class NcClient {
 public:
  explicit NcClient(std::uint16_t port) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execlp("nc", "nc", "127.0.0.1", std::to_string(port).c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_reader = std::thread([this] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(m_stdout, buffer, sizeof buffer)) > 0;) Receive(buffer, static_cast<std::size_t>(n));
    });
  }
  ~NcClient() {
    ::kill(m_pid, SIGTERM);
    ::close(m_stdin);
    ::waitpid(m_pid, nullptr, 0);
    m_reader.join();
    ::close(m_stdout);
  }

  void Type(const std::string& text) { ASSERT_EQ(::write(m_stdin, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

  // The lines received so far, decoded from UTF-16LE and split at the CR that ends each one.
  std::vector<std::string> Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

  // Waits (up to 20 s) until the received lines satisfy `done`.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done) {
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      if (Check(done)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return Check(done);
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::thread m_reader;
  std::mutex m_mutex;
  std::string m_pendingBytes;   // an odd byte left from the last read
  std::u16string m_partialLine; // the units after the last CR
  std::vector<std::string> m_lines;

  bool Check(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::lock_guard lock(m_mutex);
    return done(m_lines);
  }

  // Decodes as the bytes come, so that waiting on a long stream costs no more than reading it.
  void Receive(const char* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    m_pendingBytes.append(data, size);
    std::size_t i = 0;
    for (; i + 1 < m_pendingBytes.size(); i += 2) {
      const auto unit = static_cast<char16_t>(static_cast<unsigned char>(m_pendingBytes[i]) |
                                              (static_cast<unsigned char>(m_pendingBytes[i + 1]) << 8));
      if (unit == u'\r') {
        m_lines.push_back(lx::Utf16ToUtf8(m_partialLine));
        m_partialLine.clear();
      } else {
        m_partialLine += unit;
      }
    }
    m_pendingBytes.erase(0, i);
  }
};

bool WaitUntil(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

// The message column of a received log line.
std::string MessageOf(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  return fields.size() >= 4 ? fields[3] : line;
}

class LxLogFileWithEchoTest : public testing::Test {
 protected:
  std::string LogPath() const { return (m_roots.InstallRoot() / "echo.log").string(); }
  lx::testing::TempInstallRoots m_roots;
};

TEST_F(LxLogFileWithEchoTest, NewClientGetsTheHistoryThenLiveLines) {
  CLxLogFileWithEcho log(0, 1000);
  ASSERT_NE(log.GetBoundPort(), 0);
  log.SetFileName(LogPath());
  log.SetLogMode(llmLxDebug);
  for (int i = 1; i <= 1500; ++i) ASSERT_EQ(log.WriteEntry(llmLxDebug, "ECHO    ", "line " + std::to_string(i)), sLxSuccess);
  NcClient client(log.GetBoundPort());
  ASSERT_TRUE(client.WaitFor([](const auto& lines) { return lines.size() >= 995; }));
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  log.WriteEntry(llmLxDebug, "ECHO    ", "live");
  log.WriteEntry(llmLxVerboseDebug, "ECHO    ", "filtered");
  ASSERT_TRUE(client.WaitFor([](const auto& lines) { return lines.size() >= 996; }));
  const auto lines = client.Lines();
  ASSERT_EQ(lines.size(), 996u);
  EXPECT_EQ(MessageOf(lines.front()), "line 506");  // trimmed to 900 at 1405, then 95 more
  EXPECT_EQ(MessageOf(lines[994]), "line 1500");
  EXPECT_EQ(MessageOf(lines.back()), "live");
  EXPECT_EQ(lines.back().substr(lines.back().size() - 2), "\t\n");
}

TEST_F(LxLogFileWithEchoTest, TypedDigitSetsTheModeAndOtherInputIsIgnored) {
  CLxLogFileWithEcho log(0);
  log.SetEchoOnly(true);
  log.SetLogMode(llmLxDebug);
  NcClient client(log.GetBoundPort());
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  // Each typed line is read as one chunk (a number is read from a chunk's start), as a person
  // typing gives them.
  for (const char* typed : {"\n", "7\n", "9\n", "x\n", "-1\n", "3\n"}) {
    client.Type(typed);
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_TRUE(client.WaitFor([](const auto& lines) { return !lines.empty(); }));
  EXPECT_EQ(client.Lines(), std::vector<std::string>{"Log mode is now SYSTEM EVENTS\n"});
  EXPECT_EQ(log.GetLogMode(), llmLxSystemEvents);
  client.Type("  0\r\n");
  ASSERT_TRUE(WaitUntil([&] { return log.GetLogMode() == llmLxNone; }));
}

TEST_F(LxLogFileWithEchoTest, EchoOnlySendsWhatPassesTheModeAndWritesNoFile) {
  CLxLogFileWithEcho log(0);
  log.SetEchoOnly(true);
  log.SetFileName(LogPath());
  log.SetLogMode(llmLxDebug);
  NcClient client(log.GetBoundPort());
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  std::string line;
  EXPECT_EQ(log.WriteEntry(llmLxDebug, "ECHO    ", "debug", line), sLxSuccess);
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(log.WriteEntry(llmLxVerboseDebug, "ECHO    ", "verbose", line), sLxSuccess);
  EXPECT_TRUE(line.empty());
  log.WriteEntry(llmLxErrors, "ECHO    ", "error");
  ASSERT_TRUE(client.WaitFor([](const auto& lines) { return lines.size() >= 2; }));
  const auto lines = client.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "debug");
  EXPECT_EQ(MessageOf(lines[1]), "error");
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(LxLogFileWithEchoTest, StalledClientHoldsUpNeitherWritersNorOtherClients) {
  CLxLogFileWithEcho log(0);
  log.SetEchoOnly(true);
  log.SetLogMode(llmLxDebug);
  asio::io_context io;
  asio::ip::tcp::socket stalled(io);  // connects and never reads
  stalled.open(asio::ip::tcp::v4());
  stalled.set_option(asio::socket_base::receive_buffer_size(4096));
  stalled.connect({asio::ip::make_address("127.0.0.1"), log.GetBoundPort()});
  NcClient reader(log.GetBoundPort());
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 2; }));
  const std::string payload(400, 'p');
  // 20 rounds of 1000 lines, about 16 MB of UTF-16: far beyond what the stalled client's socket
  // buffers take. The reader is waited for after each round, so it never falls behind.
  constexpr std::size_t kRounds = 20, kLinesPerRound = 1000;
  for (std::size_t round = 1; round <= kRounds; ++round) {
    for (std::size_t i = 0; i < kLinesPerRound; ++i) log.WriteEntry(llmLxDebug, "ECHO    ", payload);
    ASSERT_TRUE(reader.WaitFor([&](const auto& lines) { return lines.size() >= round * kLinesPerRound; })) << round;
  }
  log.WriteEntry(llmLxDebug, "ECHO    ", "last");
  ASSERT_TRUE(reader.WaitFor([](const auto& lines) { return !lines.empty() && MessageOf(lines.back()) == "last"; }));
  EXPECT_EQ(reader.Lines().size(), kRounds * kLinesPerRound + 1);
}

// The echo matters most when the disk fails: a line the file cannot take still reaches the clients.
TEST_F(LxLogFileWithEchoTest, LineIsEchoedWhenTheFileCannotBeOpened) {
  CLxLogFileWithEcho log(0);
  log.SetFileName((m_roots.InstallRoot() / "no such folder" / "echo.log").string());
  log.SetLogMode(llmLxWarnings);
  NcClient client(log.GetBoundPort());
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  std::string line;
  EXPECT_EQ(log.WriteEntry(llmLxErrors, "ECHO    ", "disk gone", line), sLxLocalLogFailed);
  EXPECT_EQ(MessageOf(line), "disk gone");
  EXPECT_EQ(log.WriteEntry(llmLxDebug, "ECHO    ", "filtered", line), sLxInvalidArgument);
  log.WriteEntry(llmLxWarnings, "ECHO    ", "still gone");
  ASSERT_TRUE(client.WaitFor([](const auto& lines) { return lines.size() >= 2; }));
  const auto lines = client.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(MessageOf(lines[0]), "disk gone");
  EXPECT_EQ(MessageOf(lines[1]), "still gone");
}

double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Uses up every file descriptor the process may have, and gives them back at the end.
class DescriptorExhaustion {
 public:
  DescriptorExhaustion() {
    ::getrlimit(RLIMIT_NOFILE, &m_saved);
    rlimit low = m_saved;
    low.rlim_cur = 256;
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::dup(0)) >= 0;) m_fds.push_back(fd);
  }
  ~DescriptorExhaustion() {
    for (int fd : m_fds) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &m_saved);
  }

 private:
  rlimit m_saved{};
  std::vector<int> m_fds;
};

// An accept that fails for lack of descriptors fails again at once: the server waits before it
// tries again instead of spinning, says so in its file, and takes the client once descriptors
// are back.
TEST_F(LxLogFileWithEchoTest, AcceptErrorBacksOffIsLoggedAndRecovers) {
#if defined(LX_ADDRESS_SANITIZER)
  // UBSan, in this build beside ASan, checks a call on an object of a type it has not met yet by
  // probing the memory through a pipe; without descriptors it reports every such call as one on
  // an invalid object.
  GTEST_SKIP() << "the build's UBSan needs the descriptors this test takes away";
#endif
  CLxLogFileWithEcho log(0);
  log.SetFileName(LogPath());
  log.SetLogMode(llmLxDebug);
  ASSERT_EQ(log.WriteEntry(llmLxDebug, "ECHO    ", "before"), sLxSuccess);  // the file is open
  asio::io_context io;
  asio::ip::tcp::socket client(io);
  client.open(asio::ip::tcp::v4());  // its descriptor is taken before they run out
  double cpu = 0;
  {
    DescriptorExhaustion exhausted;
    client.connect({asio::ip::make_address("127.0.0.1"), log.GetBoundPort()});
    const double before = ProcessCpuSeconds();
    std::this_thread::sleep_for(1s);
    cpu = ProcessCpuSeconds() - before;
    EXPECT_EQ(log.GetClientCount(), 0u);
  }
  EXPECT_LT(cpu, 0.3) << "the server thread spun on the failing accept";
  EXPECT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  log.WriteEntry(llmLxDebug, "ECHO    ", "after");
  std::array<char, 64> received{};
  asio::error_code error;
  EXPECT_GT(client.read_some(asio::buffer(received), error), 0u);
  const std::string written = lx::testing::TempInstallRoots::ReadFile(LogPath());
  EXPECT_NE(written.find("\tLOGECHO \tErrors       \tThe telnet echo on port " + std::to_string(log.GetBoundPort()) +
                         " cannot take clients: Too many open files"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("takes clients again"), std::string::npos) << written;
}

// A client that closes its connection is let go at once, not when a line to it fails; clients
// beyond the bound are closed and the file says so once.
TEST_F(LxLogFileWithEchoTest, ClosedClientsGoAtOnceAndClientsBeyondTheBoundAreRefused) {
  CLxLogFileWithEcho log(0);
  log.SetFileName(LogPath());
  log.SetLogMode(llmLxDebug);
  asio::io_context io;
  std::vector<asio::ip::tcp::socket> clients;
  const auto connect = [&] {
    clients.emplace_back(io);
    clients.back().connect({asio::ip::make_address("127.0.0.1"), log.GetBoundPort()});
  };
  connect();
  ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 1; }));
  clients.back().close();
  EXPECT_TRUE(WaitUntil([&] { return log.GetClientCount() == 0; })) << "a closed client is kept";
  clients.clear();

  for (std::size_t i = 0; i <= CLxTelnetLogServer::kMaxClients; ++i) connect();
  std::array<char, 16> byte{};
  asio::error_code error;
  clients.back().read_some(asio::buffer(byte), error);  // the last one: closed at once
  EXPECT_TRUE(error) << "the client beyond the bound was served";
  EXPECT_EQ(log.GetClientCount(), CLxTelnetLogServer::kMaxClients);
  connect();
  clients.back().read_some(asio::buffer(byte), error);
  EXPECT_TRUE(error);
  const std::string written = lx::testing::TempInstallRoots::ReadFile(LogPath());
  const std::string refused = "refused a client: " + std::to_string(CLxTelnetLogServer::kMaxClients) + " clients";
  EXPECT_NE(written.find(refused), std::string::npos) << written;
  EXPECT_EQ(written.find(refused), written.rfind(refused)) << "told once while it lasts";
}

}  // namespace

namespace {

// Also when its file cannot be opened: the echo is what is left to watch then.
TEST_F(LxLogFileWithEchoTest, AComponentLogEchoesTheLinesItWritesWhetherOrNotItsFileOpens) {
  const struct {
    std::string path;
    LxStatus opened;
  } cases[] = {
      {LogPath(), sLxSuccess},
      {(m_roots.InstallRoot() / "no such folder" / "echo.log").string(), sLxLocalLogFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CLxTelnetLogServer echo(0);
    ASSERT_NE(echo.GetBoundPort(), 0);
    CLogFileManager2 log;
    log.SetEcho(&echo);
    ASSERT_EQ(log.OpenLog(CModuleVersionInfo("LxUtilLogEchoTests"), "RtrSvr", c.path, llmLxErrors), c.opened);
    NcClient client(echo.GetBoundPort());
    ASSERT_TRUE(WaitUntil([&] { return echo.GetClientCount() == 1; }));
    log.Log(llmLxErrors, "echoed");
    log.Log(llmLxDebug, "below the mode");
    log.Log(llmLxErrors, "second");
    ASSERT_TRUE(client.WaitFor([](const auto& lines) { return lines.size() >= 2; }));
    const auto lines = client.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MessageOf(lines[0]), "echoed");
    EXPECT_EQ(MessageOf(lines[1]), "second");
    log.SetEcho(nullptr);
  }
}

}  // namespace

namespace {

// A burst of clients beyond the listen queue must not be left to the kernel: dropped, a client
// waits a second for its retry, doubling each time, and a client answered with a SYN cookie may
// believe itself connected while the echo never hears of it. Bursts of a hundred clients are all
// answered, in a small fraction of the time those retries alone take.
TEST_F(LxLogFileWithEchoTest, BurstsOfClientsAreAnsweredAtTheRateOfTheMachine) {
  CLxLogFileWithEcho log(0, 1000);
  log.SetEchoOnly(true);
  log.SetLogMode(llmLxDebug);
  for (int i = 1; i <= 1000; ++i) log.WriteEntry(llmLxDebug, "ECHO    ", "line " + std::to_string(i));
  constexpr std::size_t kBursts = 8, kClientsPerBurst = 100;
  const auto started = std::chrono::steady_clock::now();
  for (std::size_t burst = 0; burst < kBursts; ++burst) {
    SCOPED_TRACE(burst);
    ASSERT_EQ(lx::testing::ConnectAtOnceAndCountAnswers(log.GetBoundPort(), kClientsPerBurst, 10s), kClientsPerBurst);
    ASSERT_TRUE(WaitUntil([&] { return log.GetClientCount() == 0; }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s) << "clients waited for the kernel to retry their connection";
}

}  // namespace
