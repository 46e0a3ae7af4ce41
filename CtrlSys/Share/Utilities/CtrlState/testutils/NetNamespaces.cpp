#include "Utilities/CtrlState/testutils/NetNamespaces.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Platform/Net/SharedIoContext.h"
#include "Platform/Sys/ExclusiveFileLock.h"

namespace lx::testing {

bool RunCommand(const std::string& commandLine) { return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0; }

namespace {

// CAP_NET_ADMIN in the calling thread's effective set while it lives, where its permitted set
// holds it (a test on a private bus keeps it there only: see DropSocketBufferPrivilege).
class NetAdminForAMoment {
 public:
  NetAdminForAMoment() {
    if (::syscall(SYS_capget, &m_header, m_before) != 0) return;
    __user_cap_data_struct raised[_LINUX_CAPABILITY_U32S_3];
    std::memcpy(raised, m_before, sizeof raised);
    raised[CAP_NET_ADMIN / 32].effective |= raised[CAP_NET_ADMIN / 32].permitted & kBit;
    m_raised = ::syscall(SYS_capset, &m_header, raised) == 0;
  }
  ~NetAdminForAMoment() {
    if (m_raised) ::syscall(SYS_capset, &m_header, m_before);
  }
  NetAdminForAMoment(const NetAdminForAMoment&) = delete;
  NetAdminForAMoment& operator=(const NetAdminForAMoment&) = delete;

 private:
  static constexpr unsigned kBit = 1u << (CAP_NET_ADMIN % 32);
  __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct m_before[_LINUX_CAPABILITY_U32S_3] = {};
  bool m_raised = false;
};

// Brings up the loopback of the calling thread's network namespace.
// A namespace holds the calling thread alone: the process's shared network loop, which opens the
// sockets of the blocking links (TcpLink, the client protocol's client) and which an earlier case
// of the program may have started, joins the calling thread's.
bool MoveSharedNetworkLoop() {
  const int own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (own < 0) return false;
  bool moved = false;
  lx::net::SharedIoContext().RunOnLoop([&] { moved = ::setns(own, CLONE_NEWNET) == 0; });
  ::close(own);
  return moved;
}

bool BringLoopbackUp() {
  NetAdminForAMoment netAdmin;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

}  // namespace

bool EnterPrivateNetworkNamespace(std::string& why) {
  if (::geteuid() != 0) {
    why = "needs root to create a network namespace";
    return false;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why = "unshare(CLONE_NEWNET) failed";
    return false;
  }
  if (!BringLoopbackUp()) {
    why = "could not bring the loopback up in the new namespace";
    return false;
  }
  if (!MoveSharedNetworkLoop()) {
    why = "could not move the shared network loop into the new namespace";
    return false;
  }
  return true;
}

bool EnterNamedNetworkNamespace(const std::string& name) {
  const int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
  ::close(fd);
  return ok;
}

namespace {

// The subnets a test network may take, 10.77.<n>.0/24; 10.77.250.0 and above stay unused, so
// that a test can name an address there that leads nowhere.
constexpr int kFirstSubnet = 20;
constexpr int kSubnetCount = 220;

// The n of every 10.77.<n>.254 address this host's namespace holds.
std::set<int> SubnetsInUse() {
  std::set<int> used;
  FILE* out = ::popen("ip -4 -o addr show 2>/dev/null", "r");
  if (out == nullptr) return used;
  char line[512];
  while (std::fgets(line, sizeof(line), out) != nullptr) {
    for (const char* at = std::strstr(line, " 10.77."); at != nullptr; at = std::strstr(at + 1, " 10.77.")) {
      int subnet = 0, host = 0;
      if (std::sscanf(at, " 10.77.%d.%d/", &subnet, &host) == 2 && host == 254) used.insert(subnet);
    }
  }
  ::pclose(out);
  return used;
}

}  // namespace

TwoControllerNetwork::TwoControllerNetwork() {
  m_prefix = "lxcs" + std::to_string(::getpid() % 100000) + "_";
  m_nsA = m_prefix + "a";
  m_nsB = m_prefix + "b";
  m_bridge = "lxcsbr" + std::to_string(::getpid() % 100000);
  if (::geteuid() != 0) return;
  StartRemover();
  m_ok = BuildBridge();
  for (int c = 1; m_ok && c <= 2; ++c) {
    const std::string ns = Namespace(c);
    const std::string host = "lxcsv" + std::to_string(::getpid() % 100000) + (c == 1 ? "a" : "b");
    m_ok = RunCommand("ip netns add " + ns) && RunCommand("ip link add " + host + " type veth peer name eth0 netns " + ns) &&
           RunCommand("ip link set " + host + " master " + m_bridge) && RunCommand("ip link set " + host + " up") &&
           RunCommand("ip -n " + ns + " addr add " + Address(c) + "/24 dev eth0") &&
           RunCommand("ip -n " + ns + " link set eth0 up") && RunCommand("ip -n " + ns + " link set lo up");
  }
}

std::string TwoControllerNetwork::RemovalCommands() const {
  return "ip netns del " + m_nsA + "; ip netns del " + m_nsB + "; ip link del " + m_bridge;
}

void TwoControllerNetwork::StartRemover() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string script = "read -r _; " + RemovalCommands();
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[0], STDIN_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  if (child < 0) {
    ::close(fds[1]);
    return;
  }
  m_remover = child;
  m_removerPipe = fds[1];
}

bool TwoControllerNetwork::BuildBridge() {
  // Every test process of this host takes it in turn.
  const lx::ExclusiveFileLock lock("/run/lx-test-networks.lock");
  const std::set<int> used = SubnetsInUse();
  for (int subnet = kFirstSubnet; subnet < kFirstSubnet + kSubnetCount; ++subnet) {
    if (used.count(subnet) != 0) continue;
    m_subnet = subnet;
    return RunCommand("ip link add " + m_bridge + " type bridge") &&
           RunCommand("ip addr add " + BridgeAddress() + "/24 dev " + m_bridge) &&
           RunCommand("ip link set " + m_bridge + " up");
  }
  return false;
}

TwoControllerNetwork::~TwoControllerNetwork() {
  if (m_remover < 0) {
    if (::geteuid() == 0) RunCommand(RemovalCommands());
    return;
  }
  ::close(m_removerPipe);
  ::waitpid(m_remover, nullptr, 0);
}

std::string TwoControllerNetwork::Address(int controller) const { return SubnetAddress(controller); }

std::string TwoControllerNetwork::BridgeAddress() const { return SubnetAddress(254); }

std::string TwoControllerNetwork::SubnetAddress(int host) const {
  return "10.77." + std::to_string(m_subnet) + "." + std::to_string(host);
}

std::string TwoControllerNetwork::Exec(int controller, const std::string& command) const {
  return "ip netns exec " + Namespace(controller) + " " + command;
}

}  // namespace lx::testing
