#include "Utilities/CtrlState/testutils/NetNamespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace lx::testing {

bool RunCommand(const std::string& commandLine) { return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0; }

bool EnterPrivateNetworkNamespace(std::string& why) {
  if (::geteuid() != 0) {
    why = "needs root to create a network namespace";
    return false;
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    why = "unshare(CLONE_NEWNET) failed";
    return false;
  }
  if (!RunCommand("ip link set lo up")) {
    why = "could not bring the loopback up in the new namespace";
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

TwoControllerNetwork::TwoControllerNetwork(int subnet) : m_subnet(subnet) {
  m_prefix = "lxcs" + std::to_string(::getpid() % 100000) + "_";
  m_nsA = m_prefix + "a";
  m_nsB = m_prefix + "b";
  m_bridge = "lxcsbr" + std::to_string(::getpid() % 100000);
  if (::geteuid() != 0) return;
  const std::string net = "10.77." + std::to_string(subnet) + ".";
  m_ok = RunCommand("ip link add " + m_bridge + " type bridge") &&
         RunCommand("ip addr add " + net + "254/24 dev " + m_bridge) && RunCommand("ip link set " + m_bridge + " up");
  for (int c = 1; m_ok && c <= 2; ++c) {
    const std::string ns = Namespace(c);
    const std::string host = "lxcsv" + std::to_string(::getpid() % 100000) + (c == 1 ? "a" : "b");
    m_ok = RunCommand("ip netns add " + ns) && RunCommand("ip link add " + host + " type veth peer name eth0 netns " + ns) &&
           RunCommand("ip link set " + host + " master " + m_bridge) && RunCommand("ip link set " + host + " up") &&
           RunCommand("ip -n " + ns + " addr add " + Address(c) + "/24 dev eth0") &&
           RunCommand("ip -n " + ns + " link set eth0 up") && RunCommand("ip -n " + ns + " link set lo up");
  }
}

TwoControllerNetwork::~TwoControllerNetwork() {
  RunCommand("ip netns del " + m_nsA);
  RunCommand("ip netns del " + m_nsB);
  RunCommand("ip link del " + m_bridge);
}

std::string TwoControllerNetwork::Address(int controller) const {
  return "10.77." + std::to_string(m_subnet) + "." + std::to_string(controller);
}

std::string TwoControllerNetwork::BridgeAddress() const { return "10.77." + std::to_string(m_subnet) + ".254"; }

std::string TwoControllerNetwork::Exec(int controller, const std::string& command) const {
  return "ip netns exec " + Namespace(controller) + " " + command;
}

}  // namespace lx::testing
