#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Net/AddressControl.h"
#include "Platform/Net/AddressWatch.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/Ping.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"

namespace {

using namespace std::chrono_literals;
using lx::PingResult;

constexpr int kSetupFailed = 99;

struct Isolation {
  std::vector<std::string> ipCommands;  // run as root inside the namespace, after "ip link set lo up"
  std::string pingGroupRange;           // written to net.ipv4.ping_group_range when not empty
  bool asNobody = false;                // drop root (and with it CAP_NET_RAW) before the check
};

struct Outcome {
  bool setUp = false;
  std::string text;
};

// Runs `check` in a child process inside a network namespace of its own, so that the test
// neither needs nor touches the host's network; gives back what check returned.
Outcome RunIsolated(const Isolation& isolation, const std::function<std::string()>& check) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    close(pipeFds[0]);
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) _exit(kSetupFailed);
    for (const std::string& command : isolation.ipCommands) {
      if (std::system(("ip " + command).c_str()) != 0) _exit(kSetupFailed);
    }
    if (!isolation.pingGroupRange.empty()) {
      std::ofstream("/proc/sys/net/ipv4/ping_group_range") << isolation.pingGroupRange;
    }
    if (isolation.asNobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(kSetupFailed);
    const std::string text = check();
    if (write(pipeFds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(kSetupFailed);
    _exit(0);
  }
  close(pipeFds[1]);
  Outcome outcome;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) outcome.text.append(buffer, static_cast<std::size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  outcome.setUp = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

std::uint32_t Address(const char* text) { return inet_addr(text); }

const char* Name(PingResult r) {
  switch (r) {
    case PingResult::kAnswered:
      return "answered";
    case PingResult::kNoAnswer:
      return "no answer";
    case PingResult::kNotPermitted:
      return "not permitted";
    case PingResult::kFailed:
      break;
  }
  return "failed";
}

class NetTest : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make network namespaces and to drop privilege in them";
    char pattern[] = "/tmp/lx-net-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Two registries readable by nobody: one empty, one with the always-answers switch on.
    emptyRegistry_ = dir_ + "/empty";
    switchRegistry_ = dir_ + "/switch";
    std::filesystem::create_directories(emptyRegistry_);
    std::filesystem::create_directories(switchRegistry_);
    setenv("LX_REGISTRY_DIR", switchRegistry_.c_str(), 1);
    ASSERT_EQ(lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey).WriteDword("PingAlwaysAnswers", 1), ERROR_SUCCESS);
    unsetenv("LX_REGISTRY_DIR");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    }
    std::filesystem::permissions(dir_, std::filesystem::perms::all);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  std::string dir_, emptyRegistry_, switchRegistry_;
};

TEST_F(NetTest, PingOfLoopbackWithEachKindOfSocketAndWithout) {
  struct Case {
    const char* what;
    Isolation isolation;
    const char* env;  // LX_PING_ALWAYS_ANSWERS, or nullptr
    bool registrySwitch;
    PingResult expected;
  };
  const std::string everyGroup = "0 2147483647";
  const Case cases[] = {
      {"root, raw socket", {{}, "", false}, nullptr, false, PingResult::kAnswered},
      {"nobody, datagram socket", {{}, everyGroup, true}, nullptr, false, PingResult::kAnswered},
      {"nobody, neither socket", {{}, "", true}, nullptr, false, PingResult::kNotPermitted},
      {"nobody, switch by environment", {{}, "", true}, "1", false, PingResult::kAnswered},
      {"nobody, switch by registry", {{}, "", true}, nullptr, true, PingResult::kAnswered},
      {"nobody, environment turns the registry's switch off", {{}, "", true}, "0", true, PingResult::kNotPermitted},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunIsolated(c.isolation, [&] {
      setenv("LX_REGISTRY_DIR", (c.registrySwitch ? switchRegistry_ : emptyRegistry_).c_str(), 1);
      if (c.env) setenv("LX_PING_ALWAYS_ANSWERS", c.env, 1);
      return std::string(Name(lx::PingIpv4(Address("127.0.0.1"), 1000)));
    });
    if (!outcome.setUp) GTEST_SKIP() << "network namespaces are not available here";
    EXPECT_EQ(outcome.text, Name(c.expected)) << c.what;
  }
}

TEST_F(NetTest, PingOfASilentAddressEndsAtItsTimeOut) {
  // 10.9.9.2 is on a link where nobody answers: the echo waits for an address resolution that
  // never comes. The switch must not turn that into an answer where a socket could be opened.
  const std::vector<std::string> link = {"link add v0 type veth peer name v1", "link set v0 up", "link set v1 up",
                                         "addr add 10.9.9.1/24 dev v0"};
  for (const bool asNobody : {false, true}) {
    const Outcome outcome = RunIsolated({link, "0 2147483647", asNobody}, [&] {
      setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
      const auto start = std::chrono::steady_clock::now();
      const PingResult result = lx::PingIpv4(Address("10.9.9.2"), 300);
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
      return std::string(Name(result)) + (ms >= 300 && ms < 1300 ? " in time" : " after " + std::to_string(ms) + " ms");
    });
    if (!outcome.setUp) GTEST_SKIP() << "network namespaces with veth links are not available here";
    EXPECT_EQ(outcome.text, "no answer in time") << (asNobody ? "datagram socket" : "raw socket");
  }
}

// A caller that connects next, without CAP_NET_RAW, to an address where nobody answers: an echo
// that is not permitted tells nothing (it connects, and hears of the host's rule once a process);
// an echo that goes unanswered says the host is not there.
TEST_F(NetTest, AnEchoNotPermittedLeavesTheConnectionToBeTriedAndIsToldOnce) {
  const std::vector<std::string> link = {"link add v0 type veth peer name v1", "link set v0 up", "link set v1 up",
                                         "addr add 10.9.9.1/24 dev v0"};
  const struct {
    const char* pingGroupRange;
    const char* expected;
  } cases[] = {
      {"1 0", "connect connect, told 1"},
      {"0 2147483647", "stay stay, told 0"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunIsolated({link, c.pingGroupRange, true}, [&] {
      setenv("LX_REGISTRY_DIR", emptyRegistry_.c_str(), 1);
      int told = 0;
      const auto notice = [&](const std::string&) { ++told; };
      std::string text;
      for (int i = 0; i < 2; ++i) text += std::string(i ? " " : "") + (lx::WorthConnecting(Address("10.9.9.2"), 300, notice) ? "connect" : "stay");
      return text + ", told " + std::to_string(told);
    });
    if (!outcome.setUp) GTEST_SKIP() << "network namespaces with veth links are not available here";
    EXPECT_EQ(outcome.text, c.expected) << c.pingGroupRange;
  }
}

TEST_F(NetTest, AdapterAddressesListEveryIpv4AddressButLoopback) {
  const Isolation isolation{{"link add v0 type veth peer name v1", "addr add 10.9.9.1/24 dev v0", "addr add 10.7.0.5/16 dev v0",
                             "addr add 10.8.0.1/8 dev v1"},
                            "",
                            false};
  const Outcome outcome = RunIsolated(isolation, [] {
    const auto addresses = lx::GetAdapterIpv4Addresses();
    if (!addresses) return std::string("cannot read");
    std::string text;
    for (const lx::AdapterIpv4Address& a : *addresses) {
      char address[INET_ADDRSTRLEN], netmask[INET_ADDRSTRLEN];
      inet_ntop(AF_INET, &a.address, address, sizeof address);
      inet_ntop(AF_INET, &a.netmask, netmask, sizeof netmask);
      text += a.adapterName + " " + address + "/" + netmask + "; ";
    }
    return text;
  });
  if (!outcome.setUp) GTEST_SKIP() << "network namespaces with veth links are not available here";
  // Adapters in the system's order (v1, the peer, was made first); each one's first address first.
  EXPECT_EQ(outcome.text, "v1 10.8.0.1/255.0.0.0; v0 10.9.9.1/255.255.255.0; v0 10.7.0.5/255.255.0.0; ");
}

// Adds and removes addresses on an adapter of a namespace of the test's own, as root and as an
// account without CAP_NET_ADMIN; each step's answer and the adapter's addresses after it.
TEST_F(NetTest, AddressesAreAddedAndRemovedOnlyWithNetAdmin) {
  const auto Steps = [] {
    const std::uint32_t mask = Address("255.255.255.0");
    const std::uint32_t virtualAddress = Address("10.9.9.50");
    std::string text;
    const auto Show = [&text](lx::AddressChange result) {
      text += lx::AddressChangeText(result);
      text += ":";
      for (const lx::AdapterIpv4Address& a : lx::GetAdapterIpv4Addresses().value_or(std::vector<lx::AdapterIpv4Address>{})) {
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a.address, address, sizeof address);
        text += std::string(" ") + address;
      }
      text += "; ";
    };
    Show(lx::AddIpv4Address("v0", virtualAddress, mask));
    Show(lx::AddIpv4Address("v0", virtualAddress, mask));
    Show(lx::AddIpv4Address("nosuch", virtualAddress, mask));
    Show(lx::DeleteIpv4Address("v0", virtualAddress, mask));
    Show(lx::DeleteIpv4Address("v0", virtualAddress, mask));
    return text;
  };
  struct Case {
    bool asNobody;
    std::string expected;
  };
  const Case cases[] = {
      {false,
       "done: 10.9.9.1 10.9.9.50; the address exists already: 10.9.9.1 10.9.9.50; the adapter does not exist: 10.9.9.1 "
       "10.9.9.50; done: 10.9.9.1; the adapter does not carry the address: 10.9.9.1; "},
      {true,
       "not permitted (no CAP_NET_ADMIN): 10.9.9.1; not permitted (no CAP_NET_ADMIN): 10.9.9.1; not permitted (no "
       "CAP_NET_ADMIN): 10.9.9.1; not permitted (no CAP_NET_ADMIN): 10.9.9.1; not permitted (no CAP_NET_ADMIN): 10.9.9.1; "},
  };
  for (const Case& c : cases) {
    const Isolation isolation{{"link add v0 type veth peer name v1", "addr add 10.9.9.1/24 dev v0", "link set v0 up"}, "",
                              c.asNobody};
    const Outcome outcome = RunIsolated(isolation, Steps);
    if (!outcome.setUp) GTEST_SKIP() << "network namespaces with veth links are not available here";
    EXPECT_EQ(outcome.text, c.expected) << (c.asNobody ? "as nobody" : "as root");
  }
}

// Two watches in a namespace of the test's own: the first tells an address added and one
// removed; once closed it tells nothing of a change that the second, opened then, is told of.
// An account without privileges may watch too (the DHCP service runs as one).
TEST_F(NetTest, AnAddressWatchTellsAddedAndRemovedAddressesUntilItIsClosed) {
  const auto Steps = [] {
    lx::net::IoContext context;
    context.Start();
    lx::net::AddressWatch first(context), second(context);
    std::atomic<int> firstChanges{0}, secondChanges{0};
    const auto Count = [](std::atomic<int>& changes) { return [&changes] { ++changes; }; };
    const auto Waited = [](const std::atomic<int>& changes, int above) {
      const auto end = std::chrono::steady_clock::now() + 10s;
      while (changes <= above && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(10ms);
      return changes > above;
    };
    const std::uint32_t address = Address("10.9.9.50"), mask = Address("255.255.255.0");
    std::string text;
    if (const auto error = first.Open(Count(firstChanges), nullptr)) return "not opened: " + error.message();
    lx::AddIpv4Address("v0", address, mask);
    text += Waited(firstChanges, 0) ? "added told; " : "added not told; ";
    const int added = firstChanges;
    lx::DeleteIpv4Address("v0", address, mask);
    text += Waited(firstChanges, added) ? "removed told; " : "removed not told; ";
    first.Close();
    const int closed = firstChanges;
    if (const auto error = second.Open(Count(secondChanges), nullptr)) return text + "second not opened: " + error.message();
    lx::AddIpv4Address("v0", address, mask);
    text += Waited(secondChanges, 0) ? "added told to the second; " : "added not told to the second; ";
    text += firstChanges == closed ? "the closed one silent" : "the closed one told";
    return text;
  };
  const Isolation isolation{{"link add v0 type veth peer name v1", "link set v0 up"}, "", false};
  const Outcome outcome = RunIsolated(isolation, Steps);
  if (!outcome.setUp) GTEST_SKIP() << "network namespaces with veth links are not available here";
  EXPECT_EQ(outcome.text, "added told; removed told; added told to the second; the closed one silent");

  const Outcome unprivileged = RunIsolated({{}, "", true}, [] {
    lx::net::IoContext context;
    context.Start();
    lx::net::AddressWatch watch(context);
    const std::error_code error = watch.Open([] {}, nullptr);
    return error ? error.message() : std::string("opened");
  });
  EXPECT_EQ(unprivileged.text, "opened");
}

}  // namespace
