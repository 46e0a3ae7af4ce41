// The service in a network namespace of its own, on a bridge with one veth to each client
// namespace, answering Debian's dhclient there. Root only.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Registry/RegistryKey.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Server/LxDHCP/ScopeRegistry.h"
#include "Server/LxDHCP/ScopeServer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A scope notices at once, from its watch of the host's addresses, that its address came or went:
// its retry every second would take up to twice as long.
constexpr auto kAddressNoticed = 500ms;

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Runs `command`, its standard output and error into `output`: whether it succeeded.
bool Output(const std::string& command, std::string& output) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return false;
  char buffer[512];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  return ::pclose(pipe) == 0;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits until `done` holds, for at most `limit`.
template <typename F>
bool WaitFor(F done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

pid_t Spawn(const std::vector<std::string>& argv, const fs::path& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int Finish(pid_t pid, int signal) {
  if (pid <= 0) return -1;
  if (signal) kill(pid, signal);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The registry's scopes served by this process, on a network loop moved into the namespace
// `netns`, so that a test can stop one while the others run (as the service's stop does, one
// after another); log lines are appended to `logFile`.
class ScopesHere {
 public:
  ScopesHere(const std::string& netns, fs::path logFile) : m_logFile(std::move(logFile)) {
    m_context.Start();
    const int fd = ::open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    m_context.RunOnLoop([&] { m_inNamespace = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0; });
    if (fd >= 0) ::close(fd);
  }
  ~ScopesHere() {
    m_servers.clear();
    m_context.Stop();
  }
  ScopesHere(const ScopesHere&) = delete;
  ScopesHere& operator=(const ScopesHere&) = delete;

  bool InNamespace() const { return m_inNamespace; }
  bool Start(int index) {
    const lx::dhcp::ScopeReading reading = lx::dhcp::ReadScope(index);
    if (reading.outcome != lx::dhcp::ScopeReading::Outcome::kServed) return false;
    auto server = std::make_unique<lx::dhcp::ScopeServer>(
        m_context, reading.scope, m_adapters,
        [file = m_logFile](const std::string& line) { std::ofstream(file, std::ios::app) << line << "\n"; });
    server->Start();
    m_servers[index] = std::move(server);
    return true;
  }
  void Stop(int index) { m_servers.erase(index); }

 private:
  fs::path m_logFile;
  bool m_inNamespace = false;
  lx::net::IoContext m_context;
  lx::dhcp::AdapterScopes m_adapters;  // outlives the servers
  std::map<int, std::unique_ptr<lx::dhcp::ScopeServer>> m_servers;
};

// Scope 0: 10.123.7.10 and .11 served from 10.123.7.1 (bridge br0, clients 0 to 2), router .254.
// Scope 1: 10.123.8.10 served from 10.123.8.1 (bridge br1, client 3), an address br1 gets only
// when a test gives it.
class Dhclient : public ::testing::Test {
 protected:
  static constexpr int kClients = 4;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
    if (!Shell("command -v dhclient")) GTEST_SKIP() << "dhclient is not installed (scripts/install-deps)";
    m_dir = fs::path(registry.Dir()) / "run";
    fs::create_directories(m_dir);
    m_tag = "lxd" + std::to_string(getpid());
    ASSERT_TRUE(BuildNetwork());
    WriteScope();
    WriteClientFiles();
  }

  void TearDown() override {
    for (pid_t& pid : m_clients) Finish(pid, SIGTERM), pid = -1;
    StopService();
    if (m_otherServer > 0) Finish(m_otherServer, SIGTERM);
    for (int i = 0; i < kClients; ++i) Shell("ip netns del " + ClientNamespace(i));
    Shell("ip netns del " + OtherServerNamespace());
    Shell("ip netns del " + ServerNamespace());
  }

  std::string ServerNamespace() const { return m_tag + "S"; }
  std::string OtherServerNamespace() const { return m_tag + "O"; }
  std::string ClientNamespace(int i) const { return m_tag + "C" + std::to_string(i); }
  std::string ClientAdapter(int i) const { return m_tag + "c" + std::to_string(i); }

  bool BuildNetwork() {
    const std::string s = ServerNamespace();
    std::vector<std::string> commands = {"ip netns add " + s,
                                         "ip -n " + s + " link set lo up",
                                         "ip -n " + s + " link add br0 type bridge",
                                         "ip -n " + s + " addr add 10.123.7.1/24 dev br0",
                                         "ip -n " + s + " link set br0 up",
                                         "ip -n " + s + " link add br1 type bridge",
                                         "ip -n " + s + " link set br1 up"};
    for (int i = 0; i < kClients; ++i) {
      const std::string c = ClientNamespace(i), near = m_tag + "s" + std::to_string(i), bridge = i == 3 ? "br1" : "br0";
      commands.insert(
          commands.end(),
          {"ip netns add " + c, "ip link add " + near + " type veth peer name " + ClientAdapter(i),
           "ip link set " + near + " netns " + s, "ip link set " + ClientAdapter(i) + " netns " + c,
           "ip -n " + s + " link set " + near + " master " + bridge, "ip -n " + s + " link set " + near + " up",
           "ip -n " + c + " link set lo up", "ip -n " + c + " link set " + ClientAdapter(i) + " up"});
    }
    for (const auto& command : commands) {
      if (!Shell(command)) {
        ADD_FAILURE() << "failed: " << command;
        return false;
      }
    }
    return true;
  }

  void WriteScope() {
    WriteScope(0, "10.123.7.", "11");
    WriteScope(1, "10.123.8.", "10");
  }
  static void WriteScope(int index, const std::string& network, const std::string& last) {
    const auto key =
        lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\DHCP\\Scope" + std::to_string(index));
    for (const auto& [name, host] : std::vector<std::pair<const char*, std::string>>{{"InterfaceIP", "1"},
                                                                                     {"StartingIP", "10"},
                                                                                     {"EndingIP", last},
                                                                                     {"SubnetMask", ""},
                                                                                     {"BCastAddr", "255"},
                                                                                     {"Gateway", "254"}}) {
      key.WriteString(name, host.empty() ? "255.255.255.0" : network + host);
    }
  }

  // The client's script records what it was told and keeps the adapter's address as a device's
  // own script would: none when it starts (a device that reboots), then the address bound, also
  // the one of its lease file that it binds when no server answers (TIMEOUT); its renewals go out
  // from there. The configuration asks for router and broadcast and makes the client renew after
  // two seconds instead of 36 hours, and give up on an unanswered reboot after 2 s instead of 10.
  void WriteClientFiles() {
    std::ofstream script(m_dir / "script");
    script << "#!/bin/sh\n"
              "echo \"$reason $new_ip_address $new_subnet_mask $new_routers $new_broadcast_address\" >> "
           << (m_dir / "events-").string()
           << "$interface\n"
              "case $reason in\n"
              "  PREINIT) ip -4 addr flush dev $interface;;\n"
              "  BOUND|RENEW|REBOOT|TIMEOUT) ip addr replace $new_ip_address/24 dev $interface;;\n"
              "esac\n";
    script.close();
    fs::permissions(m_dir / "script", fs::perms::owner_all);
    std::ofstream(m_dir / "dhclient.conf") << "timeout 8;\nretry 1;\ninitial-interval 1;\nreboot 2;\n"
                                              "request subnet-mask, routers, broadcast-address;\n"
                                              "supersede dhcp-renewal-time 2;\n";
  }

  void StartService() {
    m_service = Spawn({"ip", "netns", "exec", ServerNamespace(), LX_DHCP_PROGRAM}, m_dir / "service.log");
    ASSERT_TRUE(WaitFor([&] { return ServiceLog().find("Scope 0: serving") != std::string::npos; }, 5000ms))
        << ServiceLog();
  }
  // A second LxDHCP on br0, with a registry of its own: `network`.50 and .51 served from
  // `network`.2 ("10.123.7." is the subnet of the service under test's scope 0).
  void StartOtherServer(const std::string& network) {
    const std::string o = OtherServerNamespace(), near = m_tag + "so", far = m_tag + "o";
    for (const std::string& command :
         {"ip netns add " + o, "ip -n " + o + " link set lo up", "ip link add " + near + " type veth peer name " + far,
          "ip link set " + near + " netns " + ServerNamespace(), "ip link set " + far + " netns " + o,
          "ip -n " + ServerNamespace() + " link set " + near + " master br0",
          "ip -n " + ServerNamespace() + " link set " + near + " up", "ip -n " + o + " addr add " + network + "2/24 dev " + far,
          "ip -n " + o + " link set " + far + " up"}) {
      ASSERT_TRUE(Shell(command)) << command;
    }
    const fs::path registryDir = m_dir / "other-registry";
    fs::create_directories(registryDir);
    std::ofstream(registryDir / "HKLM.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\DHCP\\Scope0]\n"
        << "\"InterfaceIP\"=\"" << network << "2\"\n\"StartingIP\"=\"" << network << "50\"\n\"EndingIP\"=\"" << network
        << "51\"\n\"SubnetMask\"=\"255.255.255.0\"\n\"BCastAddr\"=\"" << network << "255\"\n\"Gateway\"=\"" << network
        << "254\"\n";
    m_otherServer = Spawn({"ip", "netns", "exec", o, "env", "LX_REGISTRY_DIR=" + registryDir.string(), LX_DHCP_PROGRAM},
                          m_dir / "other-service.log");
    ASSERT_TRUE(WaitFor([&] { return ReadFile(m_dir / "other-service.log").find("Scope 0: serving") != std::string::npos; },
                        5000ms))
        << ReadFile(m_dir / "other-service.log");
  }

  void StopService() {
    if (m_service > 0) {
      EXPECT_EQ(Finish(m_service, SIGTERM), 0) << ServiceLog();
    }
    m_service = -1;
  }
  std::string ServiceLog() const { return ReadFile(m_dir / "service.log"); }
  // Whether the service's log holds `line` `times` times within `limit`.
  bool WaitForLog(const std::string& line, std::size_t times = 1, std::chrono::milliseconds limit = 5000ms) const {
    return WaitFor(
        [&] {
          const std::string log = ServiceLog();
          std::size_t found = 0;
          for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++found;
          return found >= times;
        },
        limit);
  }

  void StartClient(int i) {
    m_clients[i] =
        Spawn({"ip", "netns", "exec", ClientNamespace(i), "dhclient", "-d", "-1", "-cf",
               (m_dir / "dhclient.conf").string(), "-lf", (m_dir / ("leases" + std::to_string(i))).string(), "-pf",
               (m_dir / ("pid" + std::to_string(i))).string(), "-sf", (m_dir / "script").string(), ClientAdapter(i)},
              m_dir / ("client" + std::to_string(i) + ".log"));
  }
  void StopClient(int i) {
    Finish(m_clients[i], SIGTERM);
    m_clients[i] = -1;
  }
  // The client's recorded events, one line each ("BOUND 10.123.7.10 255.255.255.0 ...").
  std::vector<std::string> Events(int i) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(m_dir / ("events-" + ClientAdapter(i))));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("PREINIT", 0) != 0) lines.push_back(line);
    }
    return lines;
  }
  bool WaitForEvents(int i, std::size_t count, std::chrono::milliseconds limit) {
    return WaitFor([&] { return Events(i).size() >= count; }, limit);
  }
  // Whether the last lease of client i's lease file is a whole lease of `address`, within 2 s
  // (dhclient writes it after its script ran).
  bool WaitForLeaseFile(int i, const std::string& address) const {
    return WaitFor(
        [&] {
          const std::string leases = ReadFile(m_dir / ("leases" + std::to_string(i)));
          const auto at = leases.rfind("fixed-address ");
          const std::string last = "fixed-address " + address + ";";
          return at != std::string::npos && leases.compare(at, last.size(), last) == 0 &&
                 leases.find('}', at) != std::string::npos;
        },
        2000ms);
  }
  // Whether client i's adapter holds `address` and no other IPv4 address, within 2 s (its script
  // puts it there after recording the event).
  bool WaitForClientAddress(int i, const std::string& address) const {
    return WaitFor([&] { return ClientAddresses(i) == address + "/24"; }, 2000ms);
  }
  // The IPv4 addresses on client i's adapter as `ip` shows them, each followed by a blank but the
  // last ("10.123.7.10/24").
  std::string ClientAddresses(int i) const {
    std::string shown;
    if (!Output("ip -n " + ClientNamespace(i) + " -4 -o addr show dev " + ClientAdapter(i), shown))
      return "ip failed: " + shown;
    std::string addresses;
    std::istringstream in(shown);
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line);  // "2: adapter    inet 10.123.7.10/24 brd ..."
      std::string field, address;
      while (fields >> field && field != "inet") {
      }
      fields >> address;
      addresses += (addresses.empty() ? "" : " ") + address;
    }
    return addresses;
  }
  // The service started, and client 0 bound to scope 0's first address and stopped, its lease
  // file holding that lease.
  void LeaseTheFirstAddress() {
    StartService();
    StartClient(0);
    ASSERT_TRUE(WaitForEvents(0, 1, 4000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
    ASSERT_EQ(Address(Events(0)[0]), "10.123.7.10");
    ASSERT_TRUE(WaitForLeaseFile(0, "10.123.7.10"));
    StopClient(0);
  }
  // Client 0's address after a DISCOVER (without a lease file), once its lease file holds it, or
  // what went wrong.
  std::string DiscoveredAddress() {
    fs::remove(m_dir / "leases0");
    const std::size_t before = Events(0).size();
    StartClient(0);
    const bool bound = WaitForEvents(0, before + 1, 8000ms) && WaitForLeaseFile(0, Address(Events(0)[before]));
    StopClient(0);
    return bound ? Address(Events(0)[before]) : "nothing: " + ReadFile(m_dir / "client0.log") + ServiceLog();
  }
  static std::string Address(const std::string& event) {
    std::istringstream in(event);
    std::string reason, address;
    in >> reason >> address;
    return address;
  }

  lx::testing::TempRegistry registry;
  fs::path m_dir;
  std::string m_tag;
  pid_t m_service = -1;
  pid_t m_otherServer = -1;
  pid_t m_clients[kClients] = {-1, -1, -1, -1};
};

TEST_F(Dhclient, GetsALeaseWithTheScopesOptionsQuicklyRenewsItAndKeepsItAcrossARestart) {
  StartService();
  const auto started = std::chrono::steady_clock::now();
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(0, 1, 2000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2000ms);
  EXPECT_EQ(Events(0)[0], "BOUND 10.123.7.10 255.255.255.0 10.123.7.254 10.123.7.255");

  ASSERT_TRUE(WaitForEvents(0, 2, 6000ms)) << ReadFile(m_dir / "client0.log");
  EXPECT_EQ(Events(0)[1], "RENEW 10.123.7.10 255.255.255.0 10.123.7.254 10.123.7.255");
  StopClient(0);

  StopService();
  StartService();
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(0, 3, 8000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_EQ(Address(Events(0)[2]), "10.123.7.10") << Events(0)[2];
  const auto lease = lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\DHCP\\Scope0\\Leases").ValueNames();
  EXPECT_EQ(lease.size(), 1u);
}

TEST_F(Dhclient, TwoClientsNeverShareAnAddressAndAThirdPastThePoolGetsNoOfferAndIsLogged) {
  StartService();
  StartClient(0);
  StartClient(1);
  ASSERT_TRUE(WaitForEvents(0, 1, 4000ms) && WaitForEvents(1, 1, 4000ms)) << ServiceLog();
  const std::string first = Address(Events(0)[0]), second = Address(Events(1)[0]);
  EXPECT_NE(first, second);
  EXPECT_TRUE((first == "10.123.7.10" && second == "10.123.7.11") ||
              (first == "10.123.7.11" && second == "10.123.7.10"))
      << first << " " << second;

  StartClient(2);
  EXPECT_EQ(Finish(m_clients[2], 0), 2) << ReadFile(m_dir / "client2.log");  // dhclient -1 gives up
  m_clients[2] = -1;
  for (const auto& event : Events(2)) EXPECT_EQ(event.rfind("BOUND", 0), std::string::npos) << event;
  EXPECT_NE(ServiceLog().find("no free address for"), std::string::npos) << ServiceLog();
}

// The other server on scope 0's subnet, or on a subnet that no scope here serves; its client new
// to this service, or one that held a lease here and took the other server's address while this
// service was stopped.
struct OtherServerCase {
  const char* name;
  const char* network;
  bool leasedHereBefore;
};
void PrintTo(const OtherServerCase& c, std::ostream* out) { *out << c.name; }
class DhclientBesideAnotherServer : public Dhclient, public ::testing::WithParamInterface<OtherServerCase> {};

TEST_P(DhclientBesideAnotherServer, ARebootingClientOfTheOtherServerIsLeftToItAndKeepsItsAddress) {
  const std::string network = GetParam().network, itsAddress = network + "50";
  if (GetParam().leasedHereBefore) {
    ASSERT_NO_FATAL_FAILURE(LeaseTheFirstAddress());
    StopService();
  }
  StartOtherServer(network);
  std::size_t before = Events(0).size();
  StartClient(0);  // a reboot into 10.123.7.10 that nobody answers, then a DISCOVER, when it held it
  ASSERT_TRUE(WaitForEvents(0, before + 1, 12000ms)) << ReadFile(m_dir / "client0.log");
  ASSERT_EQ(Events(0)[before], "BOUND " + itsAddress + " 255.255.255.0 " + network + "254 " + network + "255");
  ASSERT_TRUE(WaitForLeaseFile(0, itsAddress));
  StopClient(0);

  StartService();
  bool discoveredAgain = false;
  for (int reboot = 0; reboot < 3; ++reboot) {
    before = Events(0).size();
    StartClient(0);  // from its lease file: INIT-REBOOT, asking for its address again
    ASSERT_TRUE(WaitForEvents(0, before + 1, 8000ms)) << ReadFile(m_dir / "client0.log");
    // Its own server's answer to the reboot keeps the address. On a machine so loaded that the
    // answer comes after dhclient gave up on it, the client discovers again and takes the first
    // offer, of either server: that choice is the client's, so only the reboots before it are judged.
    const std::string event = Events(0)[before];
    if (event.rfind("REBOOT ", 0) != 0) {
      StopClient(0);
      EXPECT_EQ(event.rfind("BOUND ", 0), 0u) << event;
      discoveredAgain = true;
      break;
    }
    EXPECT_EQ(Address(event), itsAddress) << event;
    EXPECT_TRUE(WaitForClientAddress(0, itsAddress)) << ClientAddresses(0);
    EXPECT_TRUE(WaitForLeaseFile(0, itsAddress)) << ReadFile(m_dir / "leases0");
    StopClient(0);
  }
  const std::string log = ReadFile(m_dir / "client0.log");
  EXPECT_EQ(log.find("DHCPNAK"), std::string::npos) << log;
  EXPECT_EQ(log.find("DHCPACK of " + itsAddress + " from 10.123.7.1"), std::string::npos) << "the reboot was answered here";
  if (!discoveredAgain) {
    const auto leases =
        lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\DHCP\\Scope0\\Leases").ValueNames();
    EXPECT_EQ(leases.size(), GetParam().leasedHereBefore ? 1u : 0u) << "only a lease given here is kept here";
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, DhclientBesideAnotherServer,
                         ::testing::Values(OtherServerCase{"OnTheSameSubnet", "10.123.7.", false},
                                           OtherServerCase{"OnAnotherSubnet", "10.123.9.", false},
                                           OtherServerCase{"OnAnotherSubnetAfterALeaseHere", "10.123.9.", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Dhclient, AClientWithALeaseHereRebootingIntoAnotherAddressIsRefusedAndGetsItsLeaseAgain) {
  ASSERT_NO_FATAL_FAILURE(LeaseTheFirstAddress());
  // Its lease file now names the scope's other address, free here: the reboot asks for that one.
  std::string leases = ReadFile(m_dir / "leases0");
  for (std::size_t at; (at = leases.find("10.123.7.10")) != std::string::npos;) leases.replace(at, 11, "10.123.7.11");
  std::ofstream(m_dir / "leases0", std::ios::trunc) << leases;

  StartClient(0);
  // Unanswered, dhclient would in the end take the address of its file as its own.
  const auto rebound = [&] {
    const std::vector<std::string> events = Events(0);
    return events.size() > 1 && events.back().rfind("BOUND ", 0) == 0;
  };
  ASSERT_TRUE(WaitFor(rebound, 6000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_EQ(Address(Events(0).back()), "10.123.7.10") << Events(0).back();
  EXPECT_NE(ReadFile(m_dir / "client0.log").find("DHCPNAK from 10.123.7.1"), std::string::npos)
      << ReadFile(m_dir / "client0.log");
  for (const auto& event : Events(0)) EXPECT_NE(Address(event), "10.123.7.11") << event;
}

// Scope 1's address on br0 beside scope 0's: both scopes hear every broadcast there, and a renewal
// sent to one of them must reach it, not the other.
TEST_F(Dhclient, AClientKeepsItsAddressThroughRenewalsAndARebootWhileAnotherScopeSharesItsAdapter) {
  StartService();
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(0, 1, 4000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  ASSERT_EQ(Address(Events(0)[0]), "10.123.7.10");
  ASSERT_TRUE(Shell("ip -n " + ServerNamespace() + " addr add 10.123.8.1/24 dev br0"));
  ASSERT_TRUE(WaitForLog("Scope 1: serving 10.123.8.10 to 10.123.8.10 on br0", 1, kAddressNoticed)) << ServiceLog();
  const std::size_t before = Events(0).size();
  ASSERT_TRUE(WaitForEvents(0, before + 2, 8000ms)) << ReadFile(m_dir / "client0.log");  // renewals every 2 s
  StopClient(0);
  const std::size_t renewed = Events(0).size();
  StartClient(0);  // from its lease file: INIT-REBOOT, asking for 10.123.7.10 again
  ASSERT_TRUE(WaitForEvents(0, renewed + 1, 8000ms)) << ReadFile(m_dir / "client0.log");
  StopClient(0);
  const std::vector<std::string> events = Events(0);
  for (std::size_t i = 1; i < events.size(); ++i) {
    const std::string expected = i < renewed ? "RENEW " : "REBOOT ";
    EXPECT_EQ(events[i].rfind(expected, 0), 0u) << events[i];
    EXPECT_EQ(Address(events[i]), "10.123.7.10") << events[i];
  }
  const std::string log = ReadFile(m_dir / "client0.log");
  EXPECT_EQ(log.find("DHCPNAK"), std::string::npos) << log;

  // Without its lease file it discovers: only its own scope offers.
  fs::remove(m_dir / "leases0");
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(0, events.size() + 1, 8000ms)) << ReadFile(m_dir / "client0.log");
  StopClient(0);
  EXPECT_EQ(Events(0).back(), "BOUND 10.123.7.10 255.255.255.0 10.123.7.254 10.123.7.255");
  EXPECT_EQ(ReadFile(m_dir / "client0.log").find("from 10.123.8.1"), std::string::npos) << ReadFile(m_dir / "client0.log");
}

// Scope 1's address on br0 beside scope 0's; a client of scope 1 gets no offer from scope 0 until
// scope 1 stops.
TEST_F(Dhclient, AScopeStoppedWhileItsSiblingOnTheAdapterRunsLeavesItsClientsToTheSibling) {
  ASSERT_TRUE(Shell("ip -n " + ServerNamespace() + " addr add 10.123.8.1/24 dev br0"));
  ScopesHere scopes(ServerNamespace(), m_dir / "service.log");
  ASSERT_TRUE(scopes.InNamespace());
  ASSERT_TRUE(scopes.Start(1));
  ASSERT_TRUE(WaitForLog("Scope 1: serving 10.123.8.10 to 10.123.8.10 on br0")) << ServiceLog();
  ASSERT_EQ(DiscoveredAddress(), "10.123.8.10");
  ASSERT_TRUE(scopes.Start(0));
  ASSERT_TRUE(WaitForLog("Scope 0: serving 10.123.7.10 to 10.123.7.11 on br0")) << ServiceLog();
  EXPECT_EQ(DiscoveredAddress(), "10.123.8.10") << "scope 1 leases to the client";
  EXPECT_EQ(ReadFile(m_dir / "client0.log").find("from 10.123.7.1"), std::string::npos)
      << ReadFile(m_dir / "client0.log");

  scopes.Stop(1);
  EXPECT_EQ(DiscoveredAddress(), "10.123.7.10");
}

// Both scopes on br0, served here; scope 1's address leaves the adapter while both run. Scope 1
// can then send nothing, yet its client stays its own: scope 0 offers it nothing, so the client
// rebooting meanwhile keeps the address of its lease file, and once the address is back its next
// reboot is answered by scope 1 with that address. What the client holds is read from its own
// lease file and adapter.
TEST_F(Dhclient, AScopeWhoseAddressLeavesItsAdapterKeepsItsClientsWhichKeepTheirAddressesThroughTheOutage) {
  const std::string addScope1 = "ip -n " + ServerNamespace() + " addr add 10.123.8.1/24 dev br0";
  const std::string serving1 = "Scope 1: serving 10.123.8.10 to 10.123.8.10 on br0";
  const std::string itsLease = "10.123.8.10 255.255.255.0 10.123.8.254 10.123.8.255";
  ASSERT_TRUE(Shell(addScope1));
  ScopesHere scopes(ServerNamespace(), m_dir / "service.log");
  ASSERT_TRUE(scopes.InNamespace());
  ASSERT_TRUE(scopes.Start(1));
  ASSERT_TRUE(WaitForLog(serving1)) << ServiceLog();
  ASSERT_EQ(DiscoveredAddress(), "10.123.8.10");
  ASSERT_TRUE(scopes.Start(0));
  ASSERT_TRUE(WaitForLog("Scope 0: serving 10.123.7.10 to 10.123.7.11 on br0")) << ServiceLog();

  ASSERT_TRUE(Shell("ip -n " + ServerNamespace() + " addr del 10.123.8.1/24 dev br0"));
  ASSERT_TRUE(WaitForLog("Scope 1: 10.123.8.1 is no longer on br0", 1, kAddressNoticed)) << ServiceLog();
  std::size_t before = Events(0).size();
  // INIT-REBOOT, then DISCOVER: nobody answers, and it binds the lease of its file. That comes
  // late, and late by chance: the client leaves INIT-REBOOT only at the first retransmission past
  // its reboot time, which its random back-off can put 7 s after the start, then gives DISCOVER up
  // to its time-out and 1 s more: some 17 s at worst.
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(0, before + 1, 30000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_EQ(Events(0)[before], "TIMEOUT " + itsLease) << ReadFile(m_dir / "client0.log");
  EXPECT_TRUE(WaitForClientAddress(0, "10.123.8.10")) << ClientAddresses(0);
  StopClient(0);
  EXPECT_EQ(ReadFile(m_dir / "client0.log").find("from 10.123.7.1"), std::string::npos)
      << "scope 0 answered: " << ReadFile(m_dir / "client0.log");
  EXPECT_FALSE(lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quorvex\\DHCP\\Scope0\\Leases").ValueNames().size())
      << "scope 0 leased to scope 1's client";

  ASSERT_TRUE(Shell(addScope1));
  ASSERT_TRUE(WaitForLog(serving1, 2, kAddressNoticed)) << ServiceLog();
  before = Events(0).size();
  StartClient(0);  // from its own lease file: INIT-REBOOT, asking for 10.123.8.10
  ASSERT_TRUE(WaitForEvents(0, before + 1, 8000ms)) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_EQ(Events(0)[before], "REBOOT " + itsLease) << ReadFile(m_dir / "client0.log") << ServiceLog();
  EXPECT_TRUE(WaitForClientAddress(0, "10.123.8.10")) << ClientAddresses(0);
  EXPECT_TRUE(WaitForLeaseFile(0, "10.123.8.10")) << ReadFile(m_dir / "leases0");
  StopClient(0);
  EXPECT_NE(ReadFile(m_dir / "client0.log").find("DHCPACK of 10.123.8.10 from 10.123.8.1"), std::string::npos)
      << ReadFile(m_dir / "client0.log");
}

TEST_F(Dhclient, AScopeWaitsForItsAddressAndEachScopeAnswersOnItsOwnAdapterAlone) {
  StartService();
  ASSERT_TRUE(
      WaitFor([&] { return ServiceLog().find("Scope 1: no adapter holds 10.123.8.1") != std::string::npos; }, 2000ms))
      << ServiceLog();
  ASSERT_TRUE(Shell("ip -n " + ServerNamespace() + " addr add 10.123.8.1/24 dev br1"));
  ASSERT_TRUE(WaitForLog("Scope 1: serving", 1, kAddressNoticed)) << ServiceLog();
  StartClient(3);
  StartClient(0);
  ASSERT_TRUE(WaitForEvents(3, 1, 4000ms) && WaitForEvents(0, 1, 4000ms)) << ServiceLog();
  EXPECT_EQ(Events(3)[0], "BOUND 10.123.8.10 255.255.255.0 10.123.8.254 10.123.8.255");
  EXPECT_EQ(Address(Events(0)[0]), "10.123.7.10");
}

}  // namespace
