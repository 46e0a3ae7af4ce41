// Two controller-state services, each in a network namespace of its own on one bridge (root
// only), deciding which controller is active: over UDP, and over a serial peer link carried by a
// pseudo-terminal pair.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Utilities/CtrlState/ClientConnector.h"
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
    net = std::make_unique<TwoControllerNetwork>(20 + ::getpid() % 200);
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
  // Cycles controller c's loop ran from log offset `from` up to its "going ACTIVE" line.
  std::size_t CyclesUntilActive(int c, std::size_t from) {
    const std::string log = ReadFile(controllers[c - 1].Log());
    const auto active = log.find("Controller is going ACTIVE.", from);
    if (active == std::string::npos) return 0;
    return Count(log, "Next State:", from, active);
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
  const auto started = std::chrono::steady_clock::now();
  controllers[0].Start(net->Namespace(1));
  controllers[1].Start(net->Namespace(2));
  ASSERT_TRUE(WaitForRoles(1, 20s)) << "one active (the preferred) and one standby";
  // While the start countdown runs (5 s start delay, then 200 cycles of 50 ms), a controller
  // falls back to its preference whenever the partner is not active; the rest needs it over.
  std::this_thread::sleep_until(started + 16s);
  ASSERT_TRUE(WaitForRoles(1, 1s));

  // A fault posted from a foreign host is refused; posted on the active controller itself, it
  // moves the role.
  const LxControllerFault fault("Unknown Fault", "posted by the test");
  bridgeClient.PostFault(fault);
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(WaitForRoles(1, 1s));
  PostLocally(1, fault, true);
  ASSERT_TRUE(WaitForRoles(2, 10s));
  PostLocally(1, fault, false);

  // The active controller's master service stops: the other takes over.
  std::this_thread::sleep_for(1s);
  const std::size_t before = ReadFile(controllers[0].Log()).size();
  controllers[1].SetMasterRunning(false);
  ASSERT_TRUE(WaitForRoles(1, 10s));
  const std::size_t masterStopCycles = CyclesUntilActive(1, before);
  std::cout << "[ figure ] cycles from the partner's master stop to going ACTIVE: " << masterStopCycles << "\n";
  // 16 requests after two cycles in which the unhealthy partner still counts healthy, plus the
  // cycle or two the news takes to arrive (more under sanitizers).
  EXPECT_GE(masterStopCycles, 18u);
  EXPECT_LE(masterStopCycles, 25u);

  // The active controller's whole service stops: the other takes over once it misses it.
  controllers[1].SetMasterRunning(true);
  std::this_thread::sleep_for(11s);  // the restarted master's start countdown (200 cycles of 50 ms)
  ASSERT_TRUE(WaitForRoles(1, 1s));
  const std::size_t beforeStop = ReadFile(controllers[1].Log()).size();
  controllers[0].Stop();
  const auto end = std::chrono::steady_clock::now() + 10s;
  bool a2 = false, h2 = false;
  while (std::chrono::steady_clock::now() < end && !(Query(2, a2, h2) && a2)) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(a2);
  const std::size_t serviceStopCycles = CyclesUntilActive(2, beforeStop);
  std::cout << "[ figure ] cycles from the partner's service stop to going ACTIVE: " << serviceStopCycles << "\n";
  EXPECT_GE(serviceStopCycles, 18u);
  EXPECT_LE(serviceStopCycles, 25u);
  const std::string log2 = ReadFile(controllers[1].Log());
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
  for (int i = 0; i < 100 && !(fs::exists(a) && fs::exists(b)); ++i) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(fs::exists(a) && fs::exists(b)) << "socat made no pty pair";

  // The partner addresses lead nowhere, so only the serial link can tell each about the other.
  const std::string nowhere = "10.77.250.1";
  controllers[0].Configure(1, 2, nowhere, fs::canonical(a).string());
  controllers[1].Configure(2, 1, nowhere, fs::canonical(b).string());
  controllers[0].Start(net->Namespace(1));
  controllers[1].Start(net->Namespace(2));
  ASSERT_TRUE(WaitForRoles(1, 20s));
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(WaitForRoles(1, 1s)) << "the standby stays standby while the link answers";
  for (int c = 1; c <= 2; ++c) {
    lx::ctrlstatus::Bytes reply;
    ASSERT_TRUE(bridgeClient.SendVerboseStatusRequest(net->Address(c), reply));
    const auto faults = lx::ctrlstatus::ReadVerboseFaults(reply);
    ASSERT_TRUE(faults);
    for (const auto& fault : *faults) EXPECT_NE(fault.GetTypeName(), "Lost Contact With Peer") << "controller " << c;
  }
}

}  // namespace
