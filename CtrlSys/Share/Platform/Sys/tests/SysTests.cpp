/*
 * Checks the system services a process here relies on: the tick count, WinSock error numbers, the
 * user and computer names, the event log, and the handling of child processes. Much of this is
 * state of the whole process or machine, such as environment variables, the host name, resource
 * limits and the list of children. The tests therefore restore what they change, or make the
 * change in a forked child. The process tests use real sleep programs, made into orphans by
 * OrphanASleep, and need AdoptOrphanedDescendants to be called first.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/Sys/ComputerName.h"
#include "Platform/Sys/EventLog.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/TickCount.h"
#include "Platform/Sys/UserAccount.h"
#include "Platform/Sys/WinSockErrors.h"

namespace {

using namespace std::chrono_literals;

TEST(TickCount, WrapsTo0AndUnsignedDifferencesStillMeasure) {
  // Starts 20 ms short of the largest value so that the sleep crosses the wrap. From 0xFFFFFFEB,
  // 60 ms later the count is 39, and 39 - 0xFFFFFFEB in unsigned arithmetic is 60 again.
  lx::SetTickCountForTest(0xFFFFFFFFu - 20);
  const std::uint32_t before = GetTickCount();
  EXPECT_GE(before, 0xFFFFFFFFu - 20);
  std::this_thread::sleep_for(60ms);
  const std::uint32_t after = GetTickCount();
  EXPECT_LT(after, before);
  EXPECT_GE(after - before, 60u);
  EXPECT_LT(after - before, 2000u);
}

TEST(TickCount, AFrozenCountMovesOnlyWhenTheTestMovesItThenRunsOnFromThere) {
  {
    lx::FrozenTickCountForTest frozen(0xFFFFFFFFu - 5);
    std::this_thread::sleep_for(20ms);
    std::uint32_t seenByAnotherThread = 0;
    // The frozen count holds for the whole process, not just for the thread that froze it.
    std::thread([&] { seenByAnotherThread = GetTickCount(); }).join();
    EXPECT_EQ(seenByAnotherThread, 0xFFFFFFFFu - 5);
    frozen.Advance(10);  // across the wrap
    // 0xFFFFFFFF - 5 + 10 passes 2^32 by 4.
    EXPECT_EQ(GetTickCount(), 4u);
    frozen.Set(1000);
    EXPECT_EQ(GetTickCount(), 1000u);
  }
  // Once the freeze ends the count goes on from the 1000 set last; it does not jump to where the
  // clock would have been.
  const std::uint32_t after = GetTickCount();
  EXPECT_GE(after, 1000u);
  EXPECT_LT(after, 3000u);
}

TEST(WinSockErrors, ErrnoMapsToTheWinSockNumberAndName) {
  struct Case {
    int errnoValue;
    int wsa;
    const char* name;
  };
  const Case cases[] = {
      {EWOULDBLOCK, 10035, "WSAEWOULDBLOCK"}, {EAGAIN, 10035, "WSAEWOULDBLOCK"},
      {EINPROGRESS, 10036, "WSAEINPROGRESS"}, {ENOTSOCK, 10038, "WSAENOTSOCK"},
      {EADDRINUSE, 10048, "WSAEADDRINUSE"},   {ENETDOWN, 10050, "WSAENETDOWN"},
      {ECONNABORTED, 10053, "WSAECONNABORTED"}, {ECONNRESET, 10054, "WSAECONNRESET"},
      {EPIPE, 10054, "WSAECONNRESET"},        {ENOTCONN, 10057, "WSAENOTCONN"},
      {ETIMEDOUT, 10060, "WSAETIMEDOUT"},     {ECONNREFUSED, 10061, "WSAECONNREFUSED"},
      {EHOSTDOWN, 10064, "WSAEHOSTDOWN"},     {EHOSTUNREACH, 10065, "WSAEHOSTUNREACH"},
      {EINTR, 10004, "WSAEINTR"},             {EPERM, 10013, "WSAEACCES"},
      {EMSGSIZE, 10040, "WSAEMSGSIZE"},       {ENOMEM, 10055, "WSAENOBUFS"},
      {ENOENT, 10107, "WSASYSCALLFAILURE"},
  };
  // Several errno values may share one number: EPIPE and ECONNRESET both give 10054, so the
  // mapping cannot be turned round. ENOENT stands for a value without a socket meaning and gets
  // the general failure.
  for (const Case& c : cases) {
    EXPECT_EQ(lx::WsaErrorFromErrno(c.errnoValue), c.wsa) << c.name;
    EXPECT_STREQ(lx::GetWsaErrorName(c.wsa), c.name);
  }
  EXPECT_EQ(lx::WsaErrorFromErrno(0), 0);
  // An unknown number has no name, so a caller must be ready for a null pointer.
  EXPECT_EQ(lx::GetWsaErrorName(12345), nullptr);
}

TEST(WinSockErrors, RefusedConnectReadsAsWsaeconnrefused) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0, so the system picks a free one; getsockname then reads which one into the
  // address the client connects to.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(listener);  // the port is now free and nothing listens on it

  const int client = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_NE(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // connect leaves its reason in errno, so it is read before another call can change it.
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  close(client);
}

TEST(UserAccount, IsTheEffectiveUserAndItsDataFolder) {
  const std::optional<lx::UserAccount> user = lx::GetProcessUser();
  ASSERT_TRUE(user.has_value());
  // Looked up by name, the account must lead back to the effective user id, which differs from the
  // real one in a set-user-id program.
  const passwd* byName = getpwnam(user->name.c_str());
  ASSERT_NE(byName, nullptr) << user->name;
  EXPECT_EQ(byName->pw_uid, geteuid());
  EXPECT_EQ(user->home, byName->pw_dir);

  const char* previous = std::getenv("XDG_DATA_HOME");
  // Copied into a string, because the pointer from getenv may no longer be valid once the variable
  // is set or unset below.
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  // A home of "/" gives "/.local/share", without a doubled slash.
  const std::string fromHome = user->home + (user->home.ends_with('/') ? "" : "/") + ".local/share";
  const struct {
    const char* dataHome;  // nullptr: unset
    std::string folder;
  } cases[] = {{nullptr, fromHome}, {"", fromHome}, {"relative/data", fromHome}, {"/srv/data", "/srv/data"}};
  // Unset, empty and relative values all fall back to the home folder; only an absolute path is
  // taken as it is.
  for (const auto& c : cases) {
    if (c.dataHome) {
      setenv("XDG_DATA_HOME", c.dataHome, 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    EXPECT_EQ(lx::GetUserAppDataDirectory(), c.folder) << (c.dataHome ? c.dataHome : "(unset)");
  }
  // Unset and empty are different states, so a variable that was not there is removed again and
  // not set to "".
  if (saved) {
    setenv("XDG_DATA_HOME", saved->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

TEST(ComputerName, IsTheHostNameWithoutItsDomain) {
  if (geteuid() != 0) GTEST_SKIP() << "setting a host name in a UTS namespace needs root";
  struct Case {
    const char* hostName;
    const char* computerName;
  };
  for (const Case c : {Case{"ctrl-a.studio.example", "ctrl-a"}, Case{"Ctrl-B", "Ctrl-B"}}) {
    // The name is changed in a child with a UTS namespace of its own, so the machine keeps its
    // name. The child answers by exit status: 0 the name matched, 1 it did not, 2 the namespace or
    // name could not be set.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (unshare(CLONE_NEWUTS) != 0 || sethostname(c.hostName, strlen(c.hostName)) != 0) _exit(2);
      // _exit leaves at once, without running the test program's own exit handlers in the copy.
      _exit(lx::GetComputerName() == c.computerName ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no UTS namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.hostName;
  }
}

// A syslog daemon of the test's own: a datagram socket at a path in a fresh folder.
class FakeSyslog {
 public:
  explicit FakeSyslog(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds; the zeroed address then still ends in a
    // null byte.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind fails if the path exists, even when the socket that made it is long closed.
    std::filesystem::remove(path);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // Receive gives up after two seconds and answers an empty string, so a record that was never
    // sent fails the test and does not hang it.
    timeval timeout{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~FakeSyslog() {
    close(fd_);
    std::filesystem::remove(path_);
  }
  bool Bound() const { return bound_; }
  std::string Receive() {
    char buffer[2048];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

class EventLogTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/lx-eventlog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string SocketPath() const { return dir_ + "/log"; }

  std::string dir_;
};

TEST_F(EventLogTest, RecordCarriesPrioritySourceAndPidOnOneLine) {
  struct Case {
    lx::EventType type;
    // Syslog's facility times 8 plus the severity: user-level is 1, so an error is 8 + 3 = 11, a
    // warning 8 + 4 = 12 and information 8 + 6 = 14.
    int priority;
  };
  FakeSyslog daemon(SocketPath());
  ASSERT_TRUE(daemon.Bound());
  lx::EventLog log("LxAgent", SocketPath());
  for (const Case c : {Case{lx::EventType::kError, 11}, Case{lx::EventType::kWarning, 12},
                       Case{lx::EventType::kInformation, 14}}) {
    ASSERT_TRUE(log.Report(c.type, "Service\nstarted"));
    // The whole record must match, so neither the line break in the message nor one at its end may
    // remain. A day below 10 is padded with a space.
    const std::regex expected("<" + std::to_string(c.priority) + R"(>[A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d LxAgent\[)" +
                              std::to_string(getpid()) + R"(\]: Service started)");
    const std::string record = daemon.Receive();
    EXPECT_TRUE(std::regex_match(record, expected)) << record;
  }
}

TEST_F(EventLogTest, FailsWithoutADaemonAndReconnectsWhenOneComesBack) {
  lx::EventLog log("LxDB", SocketPath());
  // With no socket at the path the record is lost and not kept: the first thing the daemon below
  // receives is "first".
  EXPECT_FALSE(log.Report(lx::EventType::kError, "lost"));
  {
    FakeSyslog daemon(SocketPath());
    EXPECT_TRUE(log.Report(lx::EventType::kError, "first"));
    EXPECT_NE(daemon.Receive().find("first"), std::string::npos);
  }
  FakeSyslog restarted(SocketPath());
  // The log is still tied to the socket that is gone. It must notice that and connect to the new
  // one within this same call, or "second" would be lost.
  EXPECT_TRUE(log.Report(lx::EventType::kError, "second"));
  EXPECT_NE(restarted.Receive().find("second"), std::string::npos);
}

}  // namespace

namespace {

// A child that starts `sleep seconds` and ends at once: the sleep is orphaned, and handed to
// this process once it adopts its orphans. The sleep's pid.
pid_t OrphanASleep(const char* seconds) {
  // Only the child learns the pid of the sleep it starts, so it sends it back through this pipe.
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execl("/bin/sleep", "sleep", seconds, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    (void)!::write(pipeEnds[1], &grandchild, sizeof grandchild);
    ::_exit(0);
  }
  pid_t orphan = -1;
  // After a failed fork the read is not tried: this process still holds the writing end, so the
  // read would never return.
  if (child < 0 || ::read(pipeEnds[0], &orphan, sizeof orphan) != sizeof orphan) orphan = -1;
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  int status = 0;
  // Once the child is reaped it has surely ended, so the sleep is already an orphan when its pid
  // is returned.
  if (child > 0) ::waitpid(child, &status, 0);
  return orphan;
}

// The run command's end: an orphan that outlives the grace is ended and named; one that ends in
// time is only reaped.
TEST(Processes, AdoptedOrphansLeftAfterTheGraceAreEndedAndNamedAndAllAreReaped) {
  ASSERT_TRUE(lx::AdoptOrphanedDescendants());
  // One sleep outlasts the grace of 1500 ms and one ends well within it.
  const pid_t lingering = OrphanASleep("30");
  const pid_t ending = OrphanASleep("0.1");
  ASSERT_GT(lingering, 0);
  ASSERT_GT(ending, 0);
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> killed;
  for (const lx::EndedChild& child : lx::EndChildrenLeft(1500)) {
    if (child.killedAfterGrace) killed.push_back(child.program + " (pid " + std::to_string(child.pid) + ")");
  }
  // Far below the 30 seconds of the lingering sleep, so it was ended and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(killed, std::vector<std::string>{"sleep (pid " + std::to_string(lingering) + ")"});
  int status = 0;
  // Waiting for any child with WNOHANG would answer 0 if one were still running, or its pid if it
  // were a zombie. -1 with ECHILD means that none is left.
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "every child was reaped";
  EXPECT_EQ(errno, ECHILD);
}

// While the run command runs: an adopted orphan that ended is reaped, not left a zombie; a child
// its owner waits for is left to it.
TEST(Processes, EndedOrphansAreReapedAndOwnedChildrenLeftToTheirOwner) {
  ASSERT_TRUE(lx::AdoptOrphanedDescendants());
  const pid_t orphan = OrphanASleep("0");
  ASSERT_GT(orphan, 0);
  const pid_t owned = ::fork();
  ASSERT_GE(owned, 0);
  if (owned == 0) ::_exit(3);
  // Both end at once; give them a moment to be zombies.
  std::size_t reaped = 0;
  for (int i = 0; i < 200 && reaped == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The owned pid is passed as one to leave alone. Without that its end could be taken here, and
    // the owner's waitpid below would fail with ECHILD.
    reaped += lx::ReapEndedOrphans({owned}).size();
  }
  EXPECT_EQ(reaped, 1u);
  int status = 0;
  EXPECT_EQ(::waitpid(orphan, &status, WNOHANG), -1) << "the orphan was reaped";
  ASSERT_EQ(::waitpid(owned, &status, 0), owned) << "the owned child was left to its owner";
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

// How an adopted orphan ended is kept: a crash or an abort is told, with the program and the
// signal; a signal that asks a program to end, or an exit with a status, is not.
TEST(Processes, AReapedOrphanThatCrashedIsToldAndOneToldToEndIsNot) {
  ASSERT_TRUE(lx::AdoptOrphanedDescendants());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
  rlimit noCore = saved;
  // Only the soft limit is lowered, as a process without root rights cannot raise its hard limit
  // again. The orphans inherit it through fork and exec.
  noCore.rlim_cur = 0;  // the crashes leave no core file behind
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &noCore), 0);
  struct Case {
    int signal;  // 0: none, the sleep ends by itself
    bool crash;
  };
  const Case cases[] = {{SIGSEGV, true}, {SIGABRT, true}, {SIGTERM, false}, {SIGINT, false}, {SIGKILL, false}, {0, false}};
  for (const Case& c : cases) {
    const pid_t orphan = OrphanASleep(c.signal == 0 ? "0" : "30");
    ASSERT_GT(orphan, 0);
    if (c.signal != 0) {
      // Until exec has run, the orphan is still a copy of this test program, so a signal sent too
      // early would have the crash told under the wrong name.
      for (int i = 0; i < 500 && lx::ProcessProgramPath(orphan).value_or("").find("sleep") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ::kill(orphan, c.signal);
    }
    std::vector<lx::EndedChild> reaped;
    for (int i = 0; i < 500 && reaped.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reaped = lx::ReapEndedOrphans({});
    }
    ASSERT_EQ(reaped.size(), 1u) << "signal " << c.signal;
    EXPECT_EQ(reaped[0].pid, orphan);
    const std::optional<std::string> crash = lx::CrashOf(reaped[0]);
    // For SIGSEGV the text reads like "sleep (pid 123) died of signal 11 (Segmentation fault)".
    // SIGKILL is not told as a crash, nor is the sleep that ended by itself.
    EXPECT_EQ(crash, c.crash ? std::optional<std::string>("sleep (pid " + std::to_string(orphan) + ") died of signal " +
                                                          std::to_string(c.signal) + " (" + ::strsignal(c.signal) + ")")
                             : std::nullopt);
  }
  ::setrlimit(RLIMIT_CORE, &saved);
}

TEST(Processes, AChildIsListedWithItsProgramAndEndsWhenKilled) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::optional<std::string> program;
  // Waits up to about a second for exec to replace the copy of this test program with sleep.
  for (int i = 0; i < 100 && (!program || program->find("sleep") == std::string::npos); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    program = lx::ProcessProgramPath(child);
  }
  const std::optional<std::vector<std::int32_t>> pids = lx::ListProcessIds();
  ASSERT_TRUE(pids.has_value());
  EXPECT_NE(std::find(pids->begin(), pids->end(), child), pids->end());
  ASSERT_TRUE(program.has_value());
  // /bin may itself be a link, to /usr/bin for example; the path answered has its links resolved,
  // so the expected one is resolved too.
  EXPECT_EQ(*program, std::filesystem::canonical("/bin/sleep").string());
  const std::optional<std::uint64_t> resident = lx::ProcessResidentBytes(child);
  ASSERT_TRUE(resident.has_value());
  EXPECT_GT(*resident, 0u);
  // Memory pages are multiples of 1024 bytes, so a remainder would mean the value was not counted
  // in whole pages.
  EXPECT_EQ(*resident % 1024, 0u);

  EXPECT_TRUE(lx::KillProcessById(child));
  int status = 0;
  // Until this wait the killed child keeps its pid as a zombie; the checks below need it gone
  // altogether.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(lx::ProcessProgramPath(child).has_value());
  EXPECT_FALSE(lx::ProcessResidentBytes(child).has_value());
  EXPECT_FALSE(lx::KillProcessById(child));
  // To kill(), pid 0 means the caller's whole process group, so passing it on would end this test
  // itself.
  EXPECT_FALSE(lx::KillProcessById(0));
}

}  // namespace
