// lxroute as a real process, in a network namespace of the test's own (root only) so that it
// finds its controller on the fixed ports of 127.0.0.1: the client-protocol port (a fake that
// answers takes and status), the controller-state service (a real one, active) and, for the
// router-direct takes, the router emulator program or lxroute's own RTREMULATE on TCP 5194.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "LX4000CommandLineInterpreter/CommandLine.h"
#include "LX4000CommandLineInterpreter/Dispatcher.h"
#include "LX4000CommandLineInterpreter/FtpFetch.h"
#include "LX4000CommandLineInterpreter/TesselSourceImporter.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Utilities/CtrlState/ServerConnector.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "QueuingController.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

// The program's output (standard output and error together) and exit code.
struct Finished {
  std::string output;
  // Stays -1 for a process ended by a signal, which has no exit code of its own.
  int exitCode = -1;
};

// Runs lxroute as a child with both output streams on one pipe. A reader thread gathers the text
// in m_output under m_lock, so a test can look for a line while the program still runs. Wait reaps
// the child and returns everything it wrote; the destructor kills a child that was not waited for.
class Program {
 public:
  // An empty directory leaves the child in the test's own working directory.
  explicit Program(const std::vector<std::string>& arguments, const std::string& directory = {}) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // The child must not keep a copy of the read end, or the pipe would still have a reader after
    // the parent has closed its own.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<std::string> argv{LXROUTE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // These pointers refer to the strings in argv, which therefore must not change until the spawn
    // has returned. The list has to end in a null pointer.
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    // After a failed spawn m_pid is -1, and neither the destructor nor Wait touches a process.
    if (posix_spawn(&m_pid, LXROUTE_PROGRAM, &actions, nullptr, pointers.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The parent's write end is closed by now, so read returns 0 once the child's copies are gone,
    // and that ends the loop. Reading all the while also keeps the child from blocking on a full
    // pipe.
    m_reader = std::thread([this, fd = fds[0]] {
      char buffer[4096];
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(m_lock);
        m_output.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
    });
  }
  ~Program() {
    // The kill comes before Wait because a program in a long WAIT would otherwise hold up the
    // test. Once reaped, the process number may belong to another process and must not be
    // signalled.
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
    // Wait has usually joined the thread already. This covers a failed spawn, since destroying a
    // thread that is still joinable terminates the test process.
    if (m_reader.joinable()) m_reader.join();
  }
  // Polls every 20 ms and searches all output since the start, so text printed before the call
  // counts too. Returns false when the limit passes.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      {
        std::lock_guard lock(m_lock);
        if (m_output.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void Signal(int signal) { ::kill(m_pid, signal); }
  // The reader is joined after the child is reaped and before the text is copied; without the join
  // the last lines could still be in the pipe.
  Finished Wait() {
    int status = 0;
    if (m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid) m_reaped = true;
    if (m_reader.joinable()) m_reader.join();
    std::lock_guard lock(m_lock);
    return {m_output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }

 private:
  pid_t m_pid = -1;
  bool m_reaped = false;
  std::mutex m_lock;
  std::string m_output;
  std::thread m_reader;
};

// The temporary lives until the end of the return statement, so the result is copied out before
// its destructor runs.
Finished RunProgram(const std::vector<std::string>& arguments) { return Program(arguments).Wait(); }

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

lx::RegistryKey ConfigKey() { return lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey); }

class LxrouteProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    // This comes first because the servers below bind fixed ports, and the spawned programs
    // inherit the namespace. If it cannot be entered, the test is skipped.
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &why);
    ASSERT_TRUE(site) << why;
    ConfigKey().WriteString("Controller1IP", "127.0.0.1");
    server = std::make_unique<FakeEECPServer>("127.0.0.1", CEECPProtocolClient::kDefaultPort);
    // Source 31 may not go anywhere: the router refuses it.
    const lx::cli::testing::Handlers takes =
        lx::cli::testing::QueuingController([](Word32 src, Word32) { return src == 31 ? 12u : 0u; });
    // The handler holds its own copy of the take table. Requests found there go first, then the
    // device status; every other code is refused with error 2.
    server->SetHandler(AckingRegistration([takes](FakeEECPServer& s, const CEECPBuffer& req) {
      if (const auto take = takes.find(req.Code()); take != takes.end()) {
        take->second(s, req);
      } else if (req.Code() == kDeviceSimpleStatus) {
        const Word32 dev = Decode<DeviceSimpleStatusRequest>(req).items.at(0).device;
        // A fixed answer: whatever device is asked about shows source 2 on levels 1 and 2. It does
        // not follow earlier takes, so a test that reads the status has to take SRC02 to be
        // consistent.
        s.Reply(req, DevXPTStatusReply{{}, {{dev, 1, 2, 1, 0}, {dev, 2, 2, 2, 0}}});
      } else {
        s.ErrorReply(req, 2);
      }
    }));
  }
  // The state is put in the datastore before the connector that serves it exists, so a program
  // cannot be told an earlier one.
  void StartControllerState(bool active) {
    for (int i = 0; i < 16; ++i) datastore.SetControllerActive(active);
    datastore.SetControllerHealthy(true);
    controllerState = std::make_unique<LxControllerStateUDPServerConnector>(&datastore);
  }
  // Counts what arrived at the fake controller, refused takes included, independently of what the
  // program printed.
  std::size_t TakesReceived() { return server->Received(kDeviceSimpleTake).size(); }

  std::unique_ptr<lx::demo::testing::TestSite> site;
  std::unique_ptr<FakeEECPServer> server;
  // Must be declared before the connector, which holds a pointer to it: members are destroyed in
  // reverse order, so the connector goes first.
  LxControllerStateDatastore datastore{nullptr, ""};
  std::unique_ptr<LxControllerStateUDPServerConnector> controllerState;
};

TEST_F(LxrouteProgram, TakeAndStatusEndToEnd) {
  StartControllerState(true);
  // Two commands on one line; the echo below lists the arguments one to a line before either has
  // run.
  const Finished run = RunProgram({"TAKE", "SRC02", "DST01", "STATUS", "DST01"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Holds(run.output, "Executing lxroute.exe \nTAKE\nSRC02\nDST01\nSTATUS\nDST01\n")) << run.output;
  EXPECT_TRUE(Holds(run.output, "TAKE SUCCEEDED\n"));
  EXPECT_TRUE(Holds(run.output,
                    "STATUS OF DESTINATION DST01:\n      DST LEVEL      SRC LEVEL         SOURCE\n"
                    "          VIDEO          VIDEO          SRC02\n           AUD1           AUD1          SRC02\n"))
      << run.output;
  EXPECT_TRUE(Holds(run.output, "Elapsed time for all commmands: "));
  EXPECT_TRUE(Holds(run.output, "Total take commands sent: 1\n"));
  EXPECT_FALSE(Holds(run.output, "\033[")) << "colours on a pipe";
  EXPECT_EQ(TakesReceived(), 1u);
}

TEST_F(LxrouteProgram, AScriptFileRunsAndAFailedCommandSetsTheExitCode) {
  StartControllerState(true);
  const std::string script = site->InstallRoot() + "/takes.txt";
  // The first line is separated by tabs and is echoed with blanks in the error message. The
  // temporary stream closes at the end of the statement, so the file is complete before the
  // program starts.
  std::ofstream(script) << "TAKE\tSRC31\tDST01\nTAKE SRC03 DST02\n";
  const Finished run = RunProgram({"--F:", script});
  // One refused take is enough for exit code 1, even though the later one succeeds.
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Holds(run.output, "Error running command: TAKE SRC31 DST01\n\n\tError executing take : (")) << run.output;
  EXPECT_TRUE(Holds(run.output, "TAKE SUCCEEDED\n"));  // the second take still ran
  // The refusal comes from the controller, so both takes were sent.
  EXPECT_EQ(TakesReceived(), 2u);
}

TEST_F(LxrouteProgram, BadArgumentsAndHelpShowTheUsageAndRunNothing) {
  StartControllerState(true);
  // The exit code tells two kinds of mistake apart: 255 when a command was recognised but its
  // arguments were not accepted, 2 when the line does not begin with a command that can be run,
  // which includes asking for help.
  const struct {
    std::vector<std::string> arguments;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"TAKE", "SRC01", "DST01", "TAKE", "NOSUCH", "DST01"}, 255, "Error parsing command line: TAKE NOSUCH DST01"},
      {{"TAKE", "SRC01"}, 255, "Not enough arguments for take command."},
      {{"--help"}, 2, "LX4000 Command line interpreter usage: "},
      {{"/?"}, 2, "LX4000 Command line interpreter usage: "},
      {{"unknown"}, 2, "LX4000 Command line interpreter usage: "},
      {{"--bogus"}, 2, "lxroute: unknown option --bogus\n"},
      {{"/bogus", "--worse"}, 2, "lxroute: unknown option /bogus\n"},
      // Before the command, or after one: nothing of the line runs.
      {{"--XX", "TAKE", "SRC01", "DST01"}, 2, "lxroute: unknown option --XX\n"},
      {{"TAKE", "SRC01", "DST01", "--XX"}, 255, "TAKE: unknown option --XX."},
      {{"STATUS", "DST01", "--XX", "TAKE", "SRC01", "DST01"}, 255, "STATUS: unknown option --XX."},
      {{"LPR", "DST01", "1", "5", "L", "--XX", "TAKE", "SRC01", "DST01"}, 255, "LPR: unknown option --XX."},
      {{"SPIT", "1", "--XX"}, 255, "SPIT: unknown option --XX."},
      {{"4K_RANGETAKE", "6", "15", "1", "2", "--XX"}, 255, "4K_RANGETAKE: unknown option --XX."},
      {{"SHOW", "--XX"}, 255, "SHOW: unknown option --XX."},
      // An alias list is named by a number, nothing else.
      {{"SHOW", "--A", "abc"}, 255, "SHOW: --A abc is no alias list number."},
      {{"SHOW", "--A", "3x"}, 255, "SHOW: --A 3x is no alias list number."},
      {{"SHOW", "--A", "-1"}, 255, "SHOW: --A -1 is no alias list number."},
  };
  for (const auto& c : cases) {
    const Finished run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_TRUE(Holds(run.output, c.message)) << run.output;
    // The usage text follows in every case, after the specific message.
    EXPECT_TRUE(Holds(run.output, "\nSTATUS DST\n\nDisplays current XPT status of a given destination.\n"));
  }
  // Checked once for all the cases. Several of them contain a complete, valid TAKE beside the
  // mistake, so a line must be parsed to its end before anything is sent.
  EXPECT_EQ(TakesReceived(), 0u);
}

TEST_F(LxrouteProgram, NoCommandRunsWhenTheControllerIsNotTheActiveOne) {
  // The fake controller still listens and would accept the take, so a count of 0 shows that the
  // state check stopped the command and not a failed connection.
  StartControllerState(false);
  const Finished run = RunProgram({"TAKE", "SRC01", "DST01"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Holds(run.output, "Not connected to controller, setting abort flag.\n"));
  EXPECT_EQ(TakesReceived(), 0u);
}

TEST_F(LxrouteProgram, TheSystemAddressIsRestoredAfterARunAndAfterAStopSignal) {
  StartControllerState(true);
  ConfigKey().WriteString("Controller1IP", "127.0.0.9");
  ConfigKey().DeleteValue("PrimaryHostIP");

  const Finished run = RunProgram({"--IP:", "127.0.0.1", "TAKE", "SRC01", "DST01"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(TakesReceived(), 1u);  // the run talked to the address given
  EXPECT_EQ(ReadCtrlSysConfigString("Controller1IP"), "127.0.0.9");
  EXPECT_FALSE(ConfigKey().ReadString("PrimaryHostIP").has_value());

  // The WAIT is long enough that the run can end here by the signal alone.
  Program waiting({"--IP:", "127.0.0.1", "WAIT", "600000"});
  ASSERT_TRUE(waiting.WaitForOutput("600000\n"));
  // The echoed argument does not show that the registry has been changed yet, so the test polls
  // for the temporary address, up to 500 times 10 ms. A signal sent earlier could pass without any
  // restoring having taken place.
  ASSERT_TRUE([] {
    for (int i = 0; i < 500; ++i, std::this_thread::sleep_for(10ms))
      if (ReadCtrlSysConfigString("Controller1IP") == "127.0.0.1") return true;
    return false;
  }());
  // Interrupts the run while the temporary address is in the registry.
  waiting.Signal(SIGTERM);
  const Finished stopped = waiting.Wait();
  EXPECT_TRUE(Holds(stopped.output, "Caught shutdown signal, closing down.\n")) << stopped.output;
  EXPECT_EQ(ReadCtrlSysConfigString("Controller1IP"), "127.0.0.9");
  EXPECT_FALSE(ConfigKey().ReadString("PrimaryHostIP").has_value());
}

// `lxroute --IP: X ... | head -1`: the reader goes after the first line, and the program's next
// write fails. The run still ends with the registry put back.
TEST_F(LxrouteProgram, TheSystemAddressIsRestoredWhenTheOutputsReaderGoes) {
  StartControllerState(true);
  ConfigKey().WriteString("Controller1IP", "127.0.0.9");
  // Program does not fit here, because its reader thread keeps the read end open until the child
  // ends, and this test has to close it early.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  // If the child kept this descriptor, the pipe would still have a reader and its writes would not
  // fail.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The WAIT keeps the program running past the moment the reader goes, so that later output meets
  // a closed pipe.
  std::vector<std::string> argv{LXROUTE_PROGRAM, "--IP:", "127.0.0.1", "WAIT", "500"};
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, LXROUTE_PROGRAM, &actions, nullptr, pointers.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char first[64];
  ASSERT_GT(::read(fds[0], first, sizeof first), 0);  // the first line, as head -1 reads it
  ::close(fds[0]);
  int status = 0;
  bool ended = false;
  // WNOHANG returns 0 while the child runs. Polling for about 10 s turns a hang into a failed test
  // instead of a blocked one.
  for (int i = 0; i < 1000 && !ended; ++i, std::this_thread::sleep_for(10ms)) ended = ::waitpid(pid, &status, WNOHANG) == pid;
  // Killed and reaped before the assertion leaves the test, so that no child stays behind.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the program did not end";
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process at once,
  // before it could put the registry back.
  EXPECT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(ReadCtrlSysConfigString("Controller1IP"), "127.0.0.9");
}

TEST_F(LxrouteProgram, RouterTakeGoesStraightToTheRouter) {
  // One level, number 1, with inputs 1 to 16, outputs 1 to 16 and signal type 0. Source 40 below
  // lies outside it.
  lx::testing::EmulatorProcess router({"1", "1", "16", "1", "16", "0"}, 5194);
  const Finished run = RunProgram({"--RIP:", "127.0.0.1", "RTAKE", "5", "1", "7", "RTAKE", "40", "1", "7"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_TRUE(Holds(run.output, "TAKE SUCCEEDED\n"));
  // The braces hold level, source and destination, while the command takes source, level and
  // destination: RTAKE 40 1 7 is reported as 1 : 40 : 7.
  EXPECT_TRUE(Holds(run.output, "Error executing take : { 1 : 40 : 7 } : ")) << run.output;
  // StartControllerState is not called in this test, so a program that asked for the controller's
  // state would get no answer.
  EXPECT_FALSE(Holds(run.output, "Not connected to controller"));  // no system needed
  EXPECT_TRUE(router.WaitForLine("Take"));
}

TEST_F(LxrouteProgram, TheProgramIsARouterUntilItIsStopped) {
  // Six numbers describe one level, and the list of levels ends where the next command name
  // begins.
  Program emulator({"RTREMULATE", "1", "1", "16", "1", "16", "0", "WAIT", "5"});
  // The takes below connect to this program, so it must have started first.
  ASSERT_TRUE(emulator.WaitForOutput("Starting LXEP router emulator with the following levels:\n"
                                     "\tLevel 1 Inputs 1-16 Outputs 1-16 Signal Type 0\n"));

  // Input 5 is within 1 to 16 and input 20 is not, so the first take succeeds and the second sets
  // the exit code.
  const Finished takes = RunProgram({"--RIP:", "127.0.0.1", "RTAKE", "5", "1", "7", "RTAKE", "20", "1", "3"});
  EXPECT_EQ(takes.exitCode, 1) << takes.output;
  EXPECT_TRUE(Holds(takes.output, "TAKE SUCCEEDED\n")) << takes.output;
  EXPECT_TRUE(Holds(takes.output, "Error executing take : { 1 : 20 : 3 } : ")) << takes.output;
  EXPECT_TRUE(emulator.WaitForOutput("Executing take SRC=5 DST=7 LEVEL=1\n"));
  EXPECT_TRUE(emulator.WaitForOutput("Recv'd Take (80} command Byte Count = 36 Sequence Num = "));

  // A take changes what a later tally reports.
  setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  CEnetConnLxepRtr router;
  CEnetConnectionStatus opened;
  ASSERT_TRUE(router.OpenTcp(lx::lxeprtr::kDefaultRouterPort, htonl(INADDR_LOOPBACK), 0, opened)) << opened.GetText();
  std::vector<lx::lxeprtr::XptStatus> tally;
  CEnetConnLxepStatus status;
  // Asks for two outputs from 6 on. Output 6 had no take and reports input 1; output 7 reports
  // input 5 from the take above.
  ASSERT_TRUE(router.GetXPTStatus(1, 6, 2, tally, status, 2000));
  EXPECT_EQ(tally, (std::vector<lx::lxeprtr::XptStatus>{{0, 1}, {0, 5}}));
  EXPECT_TRUE(emulator.WaitForOutput("Performing tally starting output = 6 number of outputs = 2 LEVEL = 1\n"));

  // The first emulator still holds port 5194, so a second one cannot start, even for a different
  // level.
  const Finished second = RunProgram({"RTREMULATE", "2", "1", "4", "1", "4", "1"});
  EXPECT_EQ(second.exitCode, 1) << second.output;
  EXPECT_TRUE(Holds(second.output, "Error running command: RTREMULATE 2 1 4 1 4 1\n"
                                   "\n\tRTREMULATE: Could not bind socket. (port 5194)"))
      << second.output;

  // The emulator has outlasted its own WAIT 5 and goes on until it is signalled; being stopped
  // this way is a normal end with exit code 0.
  emulator.Signal(SIGTERM);
  const Finished stopped = emulator.Wait();
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_TRUE(Holds(stopped.output, "Caught shutdown signal, closing down.\n")) << stopped.output;
  EXPECT_FALSE(Holds(stopped.output, "Error")) << "the WAIT after the levels is a command of its own";
}

// An FTP server on 127.0.0.1:21 (a Debian package's, as a child process) serving `folder` to
// anonymous users.
class FtpServer {
 public:
  explicit FtpServer(const std::string& folder) {
    // The full path is needed because posix_spawn does not search PATH.
    std::vector<std::string> argv{"/usr/bin/python3", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "21", "-d", folder};
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Keeps the server's log out of the test output.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // Waiting after the signal makes sure that the port is free before the next test starts a server
  // of its own.
  ~FtpServer() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  // Waits until the file at `path` can be fetched.
  bool Serves(const std::string& path) {
    // The spawn returns before the server listens, so a real fetch is tried up to 100 times with
    // 50 ms between tries.
    for (int i = 0; i < 100; ++i, std::this_thread::sleep_for(50ms)) {
      std::string error;
      if (lx::cli::FetchByFtp("ftp://127.0.0.1" + path, {}, &error)) return true;
    }
    return false;
  }

 private:
  pid_t m_pid = -1;
};

// The other family's source list: entry 2 is unused.
constexpr const char* kSourceList = "[1] a\nNAME=CAM ONE\n[0] b\nNAME=UNUSED\n[3] c\nNAME=VTR THR\xC9\n";

class SourceImport : public LxrouteProgram {
 protected:
  void SetUp() override {
    LxrouteProgram::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check the code below
    // would use a site that was not built.
    if (IsSkipped()) return;
    served = site->InstallRoot() + "/ftp";
    std::filesystem::create_directories(served + "/route_db");
    WriteList(kSourceList);
    ftp = std::make_unique<FtpServer>(served);
    ASSERT_TRUE(ftp->Serves("/route_db/RT_SRCS"));
  }
  // Replaces the whole list. Binary mode keeps its bytes as given, and the temporary stream closes
  // the file before the next fetch.
  void WriteList(const std::string& text) { std::ofstream(served + "/route_db/RT_SRCS", std::ios::binary) << text; }
  // Decodes every post since the server started, so the counts in a test add up over its passes.
  std::vector<PutMnemonicsExRequest> Posted() {
    std::vector<PutMnemonicsExRequest> posted;
    for (const CEECPBuffer& f : server->Received(kPutMnemonicsEx)) posted.push_back(Decode<PutMnemonicsExRequest>(f));
    return posted;
  }

  std::string served;
  // Members of this class are destroyed before those of the base, so the FTP server stops before
  // the site that holds its folder goes.
  std::unique_ptr<FtpServer> ftp;
};

TEST_F(SourceImport, ChangedNamesArePostedToTheDevicesOnTheRoutersPortsOnce) {
  const std::string work = site->InstallRoot() + "/work";
  std::filesystem::create_directories(work);
  // The folder is new, so the first pass finds no earlier checksum and treats the list as changed.
  std::filesystem::current_path(work);  // where the checksum is kept
  std::ostringstream out;
  // The importer runs inside the test process here, so that each pass can be started by hand and
  // its output compared exactly.
  lx::cli::CLX4000CommandLine commandLine(out, [] { return std::make_unique<CEECPProtocolClient>(0x7F000001u); });
  lx::cli::ParseMessages messages;
  lx::cli::DispatchResult dispatch =
      lx::cli::DispatchCommandLine({"lxroute", "TQZIMP", "127.0.0.1", "600", "2", "30"}, commandLine, messages, {});
  ASSERT_EQ(dispatch.processors.size(), 1u);
  // A cast to a reference throws if the command produced another kind of processor.
  auto& importer = dynamic_cast<lx::cli::CTesselSourceImporter&>(*dispatch.processors[0]);
  ASSERT_TRUE(importer.ParseArguments());

  importer.ImportSources();
  auto posted = Posted();
  // Both names travel in one request.
  ASSERT_EQ(posted.size(), 1u) << out.str();
  EXPECT_EQ(posted[0].head[0], 600u);
  ASSERT_EQ(posted[0].items.size(), 2u);
  EXPECT_EQ(posted[0].items[0].id, 1u);
  EXPECT_EQ(posted[0].items[0].name, "CAM ONE");
  // The unused entry 2 is left out but keeps its place, so the third name goes to device 3 and not
  // 2.
  EXPECT_EQ(posted[0].items[1].id, 3u);
  EXPECT_EQ(posted[0].items[1].name, "VTR THR\xC3\x89");  // the list's 8-bit text as UTF-8
  EXPECT_EQ(server->Received(kNotifyMnemonicChange).size(), 1u);
  EXPECT_EQ(out.str(),
            "Examining Tessel sources for changes\nPosting changes to LX4000\n"
            "Notifying LX4000 clients of source changes.\n");

  out.str("");
  importer.ImportSources();  // the same list again
  // Without the posting line, the unchanged list was fetched and then dropped.
  EXPECT_EQ(out.str(), "Examining Tessel sources for changes\n");
  WriteList("[0] a\n[0] b\n");
  importer.ImportSources();  // changed, but no names: nothing to post
  // Entries 1 to 9 unnamed, the tenth named: its name goes to the device on port 10.
  WriteList("[0] a\n[0] b\n[0] c\n[0] d\n[0] e\n[0] f\n[0] g\n[0] h\n[0] i\n[40] z\nNAME=FAR\n");
  importer.ImportSources();
  posted = Posted();
  // Two posts in all: the first list and this one. The list without names in between added none.
  ASSERT_EQ(posted.size(), 2u);
  ASSERT_EQ(posted[1].items.size(), 1u);
  // The 10 comes from the entry's place in the list; the 40 in its brackets merely marks it as
  // used.
  EXPECT_EQ(posted[1].items[0].id, 10u);
}

TEST_F(SourceImport, TheProgramImportsUntilItIsStopped) {
  const std::string work = site->InstallRoot() + "/work";
  std::filesystem::create_directories(work);
  StartControllerState(true);
  // The child gets the folder as its working directory, which leaves that of the test process
  // alone.
  Program importer({"TQZIMP", "127.0.0.1", "600", "2", "1"}, work);
  ASSERT_TRUE(importer.WaitForOutput("Notifying LX4000 clients of source changes.\n", 20s));
  // SIGINT has to lead to the same orderly end as the SIGTERM used in the other tests.
  importer.Signal(SIGINT);
  const Finished run = importer.Wait();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Holds(run.output, "Caught shutdown signal, closing down.\n"));
  EXPECT_TRUE(Holds(run.output, "Elapsed time for all commmands: "));
  // Further passes before the stop find the same list, so one post is right however long the
  // program ran.
  EXPECT_EQ(Posted().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(work + "/tqzsum"));
}

}  // namespace
