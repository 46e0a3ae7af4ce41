// Two controller-state services, each in a network namespace of its own on one bridge (root
// only), deciding which controller is active: over UDP, and over a serial peer link carried by a
// pseudo-terminal pair.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Utilities/CtrlState/ClientConnector.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/CtrlState/StatusProtocol.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lx::testing::TwoControllerNetwork;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part, std::size_t from = 0,
                  std::size_t to = std::string::npos) {
  std::size_t n = 0;
  for (auto pos = text.find(part, from); pos != std::string::npos && pos < to; pos = text.find(part, pos + 1)) ++n;
  return n;
}

std::string Dword(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%08x", value);
  return text;
}

// A log line's time ("M/D/YYYY ST HH:MM:SS:mmm\t..."), in milliseconds, comparable across the
// logs of two services on this host's clock.
std::optional<std::int64_t> LineTime(const std::string& text, std::size_t lineStart) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  if (std::sscanf(text.c_str() + lineStart, "%d/%d/%d ST %d:%d:%d:%d", &month, &day, &year, &hour, &minute, &second,
                  &millisecond) != 7) {
    return std::nullopt;
  }
  const auto date = std::chrono::sys_days(std::chrono::year(year) / month / day);
  return (date.time_since_epoch().count() * 86400LL + hour * 3600 + minute * 60 + second) * 1000 + millisecond;
}

std::size_t LineStart(const std::string& text, std::size_t pos) {
  const auto feed = text.rfind('\n', pos);
  return feed == std::string::npos ? 0 : feed + 1;
}

// The time of the first line after offset `from` that holds `part`.
std::optional<std::int64_t> LineTimeAfter(const std::string& text, std::size_t from, const std::string& part) {
  const auto found = text.find(part, from);
  if (found == std::string::npos) return std::nullopt;
  return LineTime(text, LineStart(text, found));
}

// The offset of the first line after offset `from` written at or after `time`; the end if none.
std::size_t FirstLineAtOrAfter(const std::string& text, std::size_t from, std::int64_t time) {
  for (std::size_t line = LineStart(text, from); line < text.size();) {
    const auto at = LineTime(text, line);
    if (at && *at >= time) return line;
    const auto feed = text.find('\n', line);
    if (feed == std::string::npos) break;
    line = feed + 1;
  }
  return text.size();
}

// One controller: its registry, master flag folder, log and the service process.
struct ControllerProcess {
  fs::path dir;
  pid_t pid = -1;

  fs::path Log() const { return dir / "LocalAgent.log"; }
  fs::path MasterFlag() const { return dir / "flags" / "LxMasterCO"; }
  void SetMasterRunning(bool running) const {
    if (running) {
      std::ofstream(MasterFlag()) << "running\n";
    } else {
      fs::remove(MasterFlag());
    }
  }

  void Configure(int number, int partner, const std::string& partnerAddress, const std::string& serialDevice) {
    fs::create_directories(dir / "reg");
    fs::create_directories(dir / "flags");
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n";
    text += "\"ControllerNumber\"=dword:" + Dword(number) + "\r\n";
    text += "\"PartnerControllerNumber\"=dword:" + Dword(partner) + "\r\n";
    text += "\"Controller" + std::to_string(partner) + "IP\"=\"" + partnerAddress + "\"\r\n";
    text += "\"StatusMonitorTime\"=dword:" + Dword(50) + "\r\n";
    text += "\"DroppedPanel\"=dword:00000002\r\n\"RouterOffline\"=dword:00000002\r\n";
    if (!serialDevice.empty()) {
      text += "\"SerialPeerStatus\"=dword:00000005\r\n";
      text += "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG\\SerialPorts]\r\n\"COM5\"=\"" + serialDevice + "\"\r\n";
    }
    std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary) << text;
    SetMasterRunning(true);
  }

  void Start(const std::string& netns) {
    const char* bin = std::getenv("LX_BUILD_BIN");
    const std::string program = std::string(bin ? bin : ".") + "/LxCtrlStateServiceHost";
    const std::string registry = "LX_REGISTRY_DIR=" + (dir / "reg").string();
    pid = ::fork();
    if (pid == 0) {
      ::execlp("ip", "ip", "netns", "exec", netns.c_str(), "env", registry.c_str(), program.c_str(), Log().c_str(),
               (dir / "flags").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  void Stop() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
};

class TwoControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
    net = std::make_unique<TwoControllerNetwork>();
    if (!net->Ok()) GTEST_SKIP() << "could not build the bridge and namespaces (ip netns)";
    std::string pattern = (fs::temp_directory_path() / "lxcs2.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    controllers[0].dir = root / "c1";
    controllers[1].dir = root / "c2";
  }
  void TearDown() override {
    for (auto& c : controllers) c.Stop();
    if (socat > 0) {
      ::kill(socat, SIGTERM);
      ::waitpid(socat, nullptr, 0);
    }
    net.reset();
    if (!root.empty() && !HasFailure()) fs::remove_all(root);
  }

  // Role and health of controller c (1 or 2), asked from the bridge like any host would.
  bool Query(int c, bool& active, bool& healthy) { return bridgeClient.QueryStatus(net->Address(c), active, healthy); }
  // How long a pair that has just started may take to settle its roles: the start countdown takes
  // about 10 s; the limit only ends a test gone wrong, and a loaded machine stretches the cycles.
  static constexpr std::chrono::seconds kSettleLimit{60};

  // Waits until controller `active` is active and the other standby; false after the limit.
  bool WaitForRoles(int active, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      bool a1 = false, h1 = false, a2 = false, h2 = false;
      if (Query(1, a1, h1) && Query(2, a2, h2) && a1 == (active == 1) && a2 == (active == 2)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Waits until condition() holds; false after the limit.
  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condition();
  }
  std::string Log(int c) const { return ReadFile(controllers[c - 1].Log()); }
  // Waits until controller c's loop has run `cycles` cycles after log offset `from`.
  bool WaitForCycles(int c, std::size_t from, std::size_t cycles) {
    return WaitUntil([&] { return Count(Log(c), "Next State:", from) >= cycles; }, 60s);
  }
  // Waits until the start countdown that controller c began on seeing its master service start
  // (after log offset `from`) has run out: the cycle that sees the start turns the controller
  // healthy, and the countdown lasts 200 cycles (10 s of 50 ms cycles) from it.
  bool WaitForStartCountdown(int c, std::size_t from) {
    return WaitUntil(
        [&] {
          const std::string log = Log(c);
          const auto started = log.find("Controller is transitioning to HEALTHY.", from);
          return started != std::string::npos && Count(log, "Next State:", started) >= 200;
        },
        60s);
  }
  // Cycles controller c's loop ran from log offset `from` up to its first "going ACTIVE" line
  // after it; 0 without one.
  std::size_t CyclesUntilActive(const std::string& log, std::size_t from) {
    const auto active = log.find("Controller is going ACTIVE.", from);
    if (active == std::string::npos) return 0;
    return Count(log, "Next State:", from, active);
  }
  // Sends a fault post to controller c from the bridge, a host that is neither c nor its partner.
  void PostFromBridge(int c, const LxControllerFault& fault) {
    LxControllerStateUDPClientConnector foreign;
    LxepUdpResult result;
    ASSERT_TRUE(foreign.Reopen(result));
    const auto request = lx::ctrlstatus::BuildFaultRequest(lx::ctrlstatus::kPostFault, 1, fault);
    std::vector<std::uint32_t> words(request.size() / 4 + 1, 0);
    std::memcpy(words.data(), request.data(), request.size());
    const auto address = lx::ParseDottedIPv4(net->Address(c));
    ASSERT_TRUE(address);
    ASSERT_TRUE(foreign.SendRaw(lx::HostToNetworkOrder(*address), lx::ctrlstatus::kServicePort, words.data(), result));
  }
  // Posts a fault to controller c's own service from inside its namespace.
  void PostLocally(int c, const LxControllerFault& fault, bool post) {
    std::thread inside([&] {
      ASSERT_TRUE(lx::testing::EnterNamedNetworkNamespace(net->Namespace(c)));
      LxControllerStateUDPClientConnector local;
      post ? local.PostFault(fault) : local.ClearFault(fault);
    });
    inside.join();
  }

  std::unique_ptr<TwoControllerNetwork> net;
  fs::path root;
  ControllerProcess controllers[2];
  LxControllerStateUDPClientConnector bridgeClient;
  pid_t socat = -1;
};

TEST_F(TwoControllerTest, ConvergeFailOverAndMoveOnFault) {
  controllers[0].Configure(1, 2, net->Address(2), "");
  controllers[1].Configure(2, 1, net->Address(1), "");
  controllers[0].Start(net->Namespace(1));
  controllers[1].Start(net->Namespace(2));
  ASSERT_TRUE(WaitForRoles(1, kSettleLimit)) << "one active (the preferred) and one standby";
  // While the start countdown runs, a controller falls back to its preference whenever the
  // partner is not active (unless it holds the role the partner could not take over); the rest
  // needs it over.
  ASSERT_TRUE(WaitForStartCountdown(1, 0));
  ASSERT_TRUE(WaitForStartCountdown(2, 0));
  ASSERT_TRUE(WaitForRoles(1, 1s));

  // A fault posted from a foreign host is refused: the roles hold for longer than a role change
  // takes. Posted on the active controller itself, it moves the role.
  const LxControllerFault fault("Unknown Fault", "posted by the test");
  const std::size_t beforeForeign1 = Log(1).size(), beforeForeign2 = Log(2).size();
  PostFromBridge(1, fault);
  ASSERT_TRUE(WaitUntil([&] { return Log(1).find("UDPServerConnector refused message", beforeForeign1) != std::string::npos; }, 30s));
  ASSERT_TRUE(WaitForCycles(2, beforeForeign2, 20));
  ASSERT_TRUE(WaitForRoles(1, 1s));
  EXPECT_EQ(Log(1).find("Adding fault Unknown Fault", beforeForeign1), std::string::npos);
  PostLocally(1, fault, true);
  ASSERT_TRUE(WaitForRoles(2, 30s));
  PostLocally(1, fault, false);
  bool a1 = false, h1 = false;
  ASSERT_TRUE(WaitUntil([&] { return Query(1, a1, h1) && h1; }, 30s)) << "healthy again once the fault is cleared";

  // The active controller's master service stops: the other takes over. Its cycles are counted
  // from the time the stopped one logged turning unhealthy, so the figure does not depend on when
  // the test thread runs.
  const std::size_t before1 = Log(1).size(), before2 = Log(2).size();
  controllers[1].SetMasterRunning(false);
  ASSERT_TRUE(WaitForRoles(1, 30s));
  const auto unhealthyAt = LineTimeAfter(Log(2), before2, "Controller is transitioning to NOT HEALTHY.");
  ASSERT_TRUE(unhealthyAt) << "the stopped master service makes the partner unhealthy";
  const std::string log1 = Log(1);
  const std::size_t masterStopCycles = CyclesUntilActive(log1, FirstLineAtOrAfter(log1, before1, *unhealthyAt));
  std::cout << "[ figure ] cycles from the partner's master stop to going ACTIVE: " << masterStopCycles << "\n";
  // 16 requests after two cycles in which the unhealthy partner still counts healthy, and the
  // one whose question may have reached the partner just before it turned unhealthy.
  EXPECT_GE(masterStopCycles, 18u);
  EXPECT_LE(masterStopCycles, 19u);

  // The active controller's whole service stops: the other takes over once it misses it.
  const std::size_t beforeRestart = Log(2).size();
  controllers[1].SetMasterRunning(true);
  ASSERT_TRUE(WaitForStartCountdown(2, beforeRestart));
  ASSERT_TRUE(WaitForRoles(1, 1s));
  const std::size_t beforeStop = Log(2).size();
  controllers[0].Stop();
  bool a2 = false, h2 = false;
  ASSERT_TRUE(WaitUntil([&] { return Query(2, a2, h2) && a2; }, 30s));
  // Counted from the cycle of the first unanswered question, the last that posted the lost contact.
  const std::string log2 = Log(2);
  const auto active = log2.find("Controller is going ACTIVE.", beforeStop);
  ASSERT_NE(active, std::string::npos);
  const auto lost = log2.rfind("Adding fault Lost Contact With Peer", active);
  ASSERT_TRUE(lost != std::string::npos && lost >= beforeStop) << "the partner's silence is posted as a fault";
  const std::size_t serviceStopCycles = CyclesUntilActive(log2, lost);
  std::cout << "[ figure ] cycles from the partner's service stop to going ACTIVE: " << serviceStopCycles << "\n";
  // Two cycles in which the silent partner still counts healthy, then 16 requests.
  EXPECT_EQ(serviceStopCycles, 18u);
  EXPECT_NE(log2.find("both controllers may be active", beforeStop), std::string::npos);
}

TEST_F(TwoControllerTest, SerialPeerLinkAloneDecides) {
  const fs::path a = root / "peer-a";
  const fs::path b = root / "peer-b";
  socat = ::fork();
  if (socat == 0) {
    const std::string left = "pty,raw,echo=0,link=" + a.string();
    const std::string right = "pty,raw,echo=0,link=" + b.string();
    ::execlp("socat", "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + 15s;  // socat starts slowly on a loaded host
  while (!(fs::exists(a) && fs::exists(b)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << "socat made no pty pair";

  // The partner addresses lead nowhere, so only the serial link can tell each about the other.
  const std::string nowhere = "10.77.250.1";
  controllers[0].Configure(1, 2, nowhere, fs::canonical(a).string());
  controllers[1].Configure(2, 1, nowhere, fs::canonical(b).string());
  controllers[0].Start(net->Namespace(1));
  controllers[1].Start(net->Namespace(2));
  ASSERT_TRUE(WaitForRoles(1, kSettleLimit));
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(WaitForRoles(1, 1s)) << "the standby stays standby while the link answers";
  for (int c = 1; c <= 2; ++c) {
    lx::ctrlstatus::Bytes reply;
    ASSERT_TRUE(bridgeClient.SendVerboseStatusRequest(net->Address(c), reply));
    const auto faults = lx::ctrlstatus::ReadVerboseFaults(reply);
    ASSERT_TRUE(faults);
    for (const auto& fault : faults->listed) EXPECT_NE(fault.GetTypeName(), "Lost Contact With Peer") << "controller " << c;
  }
}

// Test processes running side by side each build a network; no two may share a subnet, or one
// test's packets are routed into the other's network.
TEST(TwoControllerNetworkTest, NetworksBuiltSideBySideTakeSubnetsOfTheirOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for network namespaces";
  constexpr int kProcesses = 6;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      bool written = false;
      {
        // Each keeps its network until the last one's is built, so that all exist at once.
        TwoControllerNetwork net;
        const std::string line = (net.Ok() ? net.BridgeAddress() : std::string("failed")) + "\n";
        written = ::write(fds[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fds[1]);
        ::sleep(2);
      }
      ::_exit(written ? 0 : 2);
    }
    children.push_back(child);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  for (const pid_t child : children) ::waitpid(child, nullptr, 0);
  std::istringstream lines(text);
  std::set<std::string> addresses;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line, "failed");
    addresses.insert(line);
  }
  EXPECT_EQ(addresses.size(), static_cast<std::size_t>(kProcesses)) << text;
}

}  // namespace
