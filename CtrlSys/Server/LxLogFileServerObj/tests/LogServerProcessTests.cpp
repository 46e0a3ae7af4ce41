// The LxLogFileServerObj program on a private bus, fed by real component processes: the system
// log gathering them all, the end a second after the last one lets go and the start on the next
// message, the registration with the host agent, the telnet echo seen through nc, the time code
// of a scripted reader on a pseudo-terminal, and the registration switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BusTestEnvironment.h"
#include "FakeAgent.h"
#include "Interfaces/LxLogFileServerObj.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/ComputerName.h"
#include "ScriptedTimeCodeReader.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using lx::logserver::testing::ScriptedTimeCodeReader;
using ::testing::Contains;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

pid_t Spawn(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t StartClient(const std::string& source, int count, int intervalMs = 0) {
  return Spawn({LX_LOG_TEST_CLIENT, source, std::to_string(count), std::to_string(intervalMs)});
}

// A client that goes on logging after `count` lines until the file `until` exists.
pid_t StartClientUntil(const std::string& source, int count, int intervalMs, const fs::path& until) {
  return Spawn({LX_LOG_TEST_CLIENT, source, std::to_string(count), std::to_string(intervalMs), until.string()});
}

// The running log server's pid, if there is one.
// Whether the process was started for this test's bus (other tests run servers of their own on
// their buses at the same time).
bool ServesThisTestsBus(const fs::path& process) {
  const char* bus = std::getenv("LX_BUS_ADDRESS");
  if (bus == nullptr) return false;
  std::ifstream environ(process / "environ", std::ios::binary);
  for (std::string entry; std::getline(environ, entry, '\0');) {
    for (const char* name : {"DBUS_STARTER_ADDRESS=", "LX_BUS_ADDRESS="}) {
      if (entry.rfind(std::string(name) + bus, 0) == 0) return true;
    }
  }
  return false;
}

std::optional<pid_t> ServerPid() {
  const fs::path program = fs::canonical(LX_LOG_SERVER_PROGRAM);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) != program || ec) continue;
    if (!ServesThisTestsBus(entry.path())) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    if (stat >> pid >> name >> state && state != "Z") return std::stoi(pid);
  }
  return std::nullopt;
}

template <class F>
bool Within(std::chrono::milliseconds limit, F condition) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// Lines of the system log: source -> the messages in the order written, and every line whole.
struct SystemLog {
  std::vector<std::string> lines;
  std::map<std::string, std::vector<std::string>> bySource;
};

SystemLog ReadSystemLog(const fs::path& file) {
  SystemLog log;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    log.lines.push_back(line);
    std::vector<std::string> fields;
    for (std::size_t start = 0, tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    if (fields.size() == 4) log.bySource[fields[1]].push_back(fields[3]);
  }
  return log;
}

std::vector<std::string> Expected(const std::string& source, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) lines.push_back(source + " line " + std::to_string(i));
  return lines;
}

// What a telnet client connected for `seconds` receives, decoded from UTF-16LE, one line per CR.
std::vector<std::string> TelnetLines(int seconds) {
  const std::string command =
      "sleep " + std::to_string(seconds + 1) + " | timeout " + std::to_string(seconds) + " nc 127.0.0.1 9192";
  std::string bytes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
    pclose(pipe);
  }
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\r' && bytes[i + 1] == 0) {
      lines.emplace_back();
    } else {
      lines.back() += bytes[i];
    }
  }
  return lines;
}

class LogServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case has a bus of its own.
    // The echo's port is fixed: where it can, the case runs in a network namespace of its own
    // (the bus and every server it starts with it), so that another program on the host holding
    // the port does not fail it.
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) std::printf("echo on the host's port 9192: %s\n", why.c_str());
    m_userLocal = fs::temp_directory_path() / ("lxlogsvr.userlocal." + std::to_string(getpid()));
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    fs::create_directories(fs::path(m_bus.Root()) / "usersys");
  }
  void TearDown() override {
    if (!m_bus.Root().empty()) m_bus.TearDown();
    fs::remove_all(m_userLocal);
  }

  int RunServer(const std::string& argument) { return Wait(Spawn({LX_LOG_SERVER_PROGRAM, argument})); }
  fs::path SystemLogFile() const {
    const std::string name = lx::GetComputerName();
    return m_userLocal / "logs" / ((name.empty() ? "System" : name) + ".log");
  }

  fs::path m_userLocal;
  lx::bus::testing::BusTestEnvironment m_bus;
};

TEST_F(LogServerProcess, GathersComponentsLinesEndsAfterTheLastAndStartsAgainWithTheTimeCode) {
  ASSERT_EQ(RunServer("/RegServer"), 0);
  ASSERT_EQ(lx::testing::FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  ScriptedTimeCodeReader peer;
  peer.Configure(5);

  // Three components at once: every line once, in order per component.
  const pid_t clients[] = {StartClient("ALPHA", 300), StartClient("BRAVO", 300), StartClient("CHARLIE", 300)};
  std::optional<pid_t> server;
  ASSERT_TRUE(Within(10s, [&] { return (server = ServerPid()).has_value(); }));
  for (pid_t client : clients) ASSERT_EQ(Wait(client), 0);
  const auto lastGone = std::chrono::steady_clock::now();
  // The server ends by itself about a second after the last object is released.
  ASSERT_TRUE(Within(10s, [&] { return ServerPid() != server; }));
  EXPECT_GE(std::chrono::steady_clock::now() - lastGone, 500ms);
  SystemLog log = ReadSystemLog(SystemLogFile());
  for (const char* source : {"ALPHA   ", "BRAVO   ", "CHARLIE "}) {
    EXPECT_EQ(log.bySource[source], Expected(std::string(source).substr(0, std::string(source).find(' ')), 300))
        << source;
  }
  const std::vector<lx::testing::FakeAgentCall> calls = lx::testing::FakeAgent::Journal();
  EXPECT_TRUE(std::any_of(
      calls.begin(), calls.end(),
      [&](const lx::testing::FakeAgentCall& call) { return call.method == "Register" && call.processId == *server; }))
      << calls.size() << " calls to the agent, server " << *server;

  // The next message starts a new server. A component logging for a while sees the reader's time
  // code in the system log's lines, then the clock again once the reader falls silent.
  // The holder logs until the fallback has been seen, however long the steps before take.
  const fs::path letGo = m_userLocal / "holder-let-go";
  const pid_t holder = StartClientUntil("HOLDER", 120, 100, letGo);
  std::optional<pid_t> next;
  ASSERT_TRUE(Within(10s, [&] { return (next = ServerPid()).has_value(); }));
  EXPECT_NE(next, server);
  ASSERT_TRUE(Within(
      30s, [&] { return ReadSystemLog(SystemLogFile()).lines.back().find(" TC 10:11:12:13\t") != std::string::npos; }));
  const std::vector<std::string> telnet = TelnetLines(2);
  EXPECT_THAT(telnet, Contains(HasSubstr("\tHOLDER  \tSystem Events\tHOLDER line 0\t")));  // the history
  EXPECT_THAT(telnet, Contains(HasSubstr(" TC 10:11:12:13\tHOLDER  \t")));                 // new lines
  peer.SetMode(ScriptedTimeCodeReader::Mode::kSilent);
  // Eleven empty reads of half a second, then the lines fall back to the clock.
  const bool fellBack =
      Within(30s, [&] { return ReadSystemLog(SystemLogFile()).lines.back().find(" ST ") != std::string::npos; });
  { std::ofstream{letGo}; }
  ASSERT_EQ(Wait(holder), 0);
  ASSERT_TRUE(fellBack);
  log = ReadSystemLog(SystemLogFile());
  const std::vector<std::string>& held = log.bySource["HOLDER  "];
  EXPECT_GE(held.size(), 120u);
  EXPECT_EQ(held, Expected("HOLDER", static_cast<int>(held.size())));
  EXPECT_THAT(log.bySource["TC Thread"], Contains("Lost communication with serial time code reader."));
  ASSERT_TRUE(Within(10s, [&] { return !ServerPid(); }));
}

TEST_F(LogServerProcess, AComponentLogsIntoANewServerAfterTheOldOneWasKilled) {
  ASSERT_EQ(RunServer("/RegServer"), 0);
  ASSERT_EQ(lx::testing::FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  // One line every 50 ms for about ten seconds, through one log front end all along.
  constexpr int kLines = 200;
  const pid_t client = StartClient("SURVIVOR", kLines, 50);
  std::optional<pid_t> killed;
  ASSERT_TRUE(Within(10s, [&] { return (killed = ServerPid()).has_value(); }));
  ASSERT_TRUE(Within(5s, [&] { return !ReadSystemLog(SystemLogFile()).bySource["SURVIVOR"].empty(); }));
  ASSERT_EQ(kill(*killed, SIGKILL), 0);
  const std::size_t before = ReadSystemLog(SystemLogFile()).bySource["SURVIVOR"].size();
  ASSERT_LT(before, std::size_t{kLines / 2}) << "the client logged too fast for the test";

  std::optional<pid_t> next;
  EXPECT_TRUE(Within(10s, [&] { return (next = ServerPid()).has_value() && next != killed; }))
      << "no new server was started for the lines after the kill";
  ASSERT_EQ(Wait(client), 0);
  const std::vector<std::string> lines = ReadSystemLog(SystemLogFile()).bySource["SURVIVOR"];
  EXPECT_THAT(lines, Contains("SURVIVOR line " + std::to_string(kLines - 1)));
  EXPECT_GT(lines.size(), before + kLines / 4);
  ASSERT_TRUE(Within(10s, [&] { return !ServerPid(); }));
}

// The exit code of the process once it ends within the time; -1 (and killed) when it does not.
int WaitWithin(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  if (!Within(limit, [&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The number in `line` when it reads `prefix`<decimal digits>`suffix`.
std::optional<std::size_t> NumberBetween(const std::string& line, const std::string& prefix,
                                         const std::string& suffix) {
  if (line.size() <= prefix.size() + suffix.size() || !line.starts_with(prefix) || !line.ends_with(suffix)) {
    return std::nullopt;
  }
  const char* const first = line.data() + prefix.size();
  const char* const last = line.data() + line.size() - suffix.size();
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc{} || end != last) return std::nullopt;
  return number;
}

// What became of a component's burst of "<source> line <n>", n from 0 to count - 1, in its
// lines of the system log: each line arrived, in order, or is counted by the client's loss
// report that stands where the lines went missing (before the first line after them).
struct BurstAccount {
  std::size_t arrived = 0;
  std::size_t reportedLost = 0;
  std::string fault;  // what first breaks the account; empty when nothing does
};

BurstAccount AccountFor(const std::vector<std::string>& lines, const std::string& source, std::size_t count) {
  static const std::string kLossReport =
      " log lines of this component were lost on their way to the log file server before this line.";
  BurstAccount account;
  std::size_t next = 0;          // the line expected next when nothing more went missing
  std::size_t justReported = 0;  // lines reported lost since the last line that arrived
  for (const std::string& line : lines) {
    if (const std::optional<std::size_t> lost = NumberBetween(line, "", kLossReport)) {
      justReported += *lost;
      account.reportedLost += *lost;
      continue;
    }
    const std::optional<std::size_t> number = NumberBetween(line, source + " line ", "");
    if (number != next + justReported && account.fault.empty()) {
      account.fault = "expected line " + std::to_string(next + justReported) + ", found \"" + line + "\"";
    }
    justReported = 0;
    if (!number) continue;
    ++account.arrived;
    next = *number + 1;
  }
  if (account.fault.empty() && (next != count || justReported != 0)) {
    account.fault = "the burst ends before line " + std::to_string(next) + " with " + std::to_string(justReported) +
                    " lines reported lost after it";
  }
  return account;
}

// A component logging as fast as it can: every line reaches the system log in order, or the
// client says how many it lost and where. How many are lost depends on how busy the host is (the
// client waits a bounded time for room, then drops): bench/log-throughput measures the rate.
TEST_F(LogServerProcess, ABurstOfAHundredThousandLinesIsFoundWholeInTheSystemLog) {
  ASSERT_EQ(RunServer("/RegServer"), 0);
  ASSERT_EQ(lx::testing::FakeAgent::Install(LX_FAKE_AGENT_PROGRAM), S_OK);
  constexpr std::size_t kLines = 100000;
  ASSERT_EQ(WaitWithin(StartClient("BURST", static_cast<int>(kLines)), 120s), 0);
  // The server writes what it holds before it ends, a second after the client let go.
  ASSERT_TRUE(Within(60s, [&] { return !ServerPid(); }));
  SystemLog log = ReadSystemLog(SystemLogFile());
  const std::vector<std::string>& burst = log.bySource["BURST   "];
  const BurstAccount account = AccountFor(burst, "BURST", kLines);
  EXPECT_EQ(account.fault, "") << "a line out of order, or lost without a report that counts it where it went missing";
  EXPECT_EQ(account.arrived + account.reportedLost, kLines) << account.arrived << " arrived";
  std::printf("%zu of the burst's lines arrived, %zu were reported lost\n", account.arrived, account.reportedLost);
  EXPECT_EQ(log.lines.size(), burst.size()) << "the server dropped nothing, and every line is whole";
}

TEST_F(LogServerProcess, RegistrationSwitchesWriteAndRemoveTheClassAndApplicationKeys) {
  const std::string clsid = "CLSID\\" + GuidToString(CLSID_LxLogFileServer);
  const std::string appId = "AppID\\" + GuidToString(kLxLogFileServerClass.appId);
  const fs::path serviceFile = fs::path(m_bus.Root()) / "share/dbus-1/services/com.quorvex.LxLogFileServerObj.service";
  ASSERT_EQ(RunServer("-RegServer"), 0);
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, clsid + "\\LocalServer32").ReadString(""),
            fs::canonical(LX_LOG_SERVER_PROGRAM).string());
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId).ReadString(""), "LxLogFileServerObj");
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\LxLogFileServerObj").ReadString("AppID"),
            GuidToString(kLxLogFileServerClass.appId));
  EXPECT_EQ(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "LxLogFileServerObj.LxLogFileServer\\CurVer").ReadString(""),
            "LxLogFileServerObj.LxLogFileServer.1");
  EXPECT_TRUE(fs::exists(serviceFile));

  ASSERT_EQ(RunServer("/unregserver"), 0);
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, clsid));
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, appId));
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID\\LxLogFileServerObj"));
  EXPECT_FALSE(fs::exists(serviceFile));
}

}  // namespace
