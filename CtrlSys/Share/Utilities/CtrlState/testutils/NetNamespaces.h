// Network namespaces for tests of the controller-state service (root only): a private namespace
// for the calling process, so that it can own UDP port 6557, and two namespaces joined by a
// bridge, one per controller.
#pragma once

#include <string>

namespace lx::testing {

// Moves the calling thread, and the process's shared network loop, into a new network namespace
// with its loopback up and the kernel's defaults otherwise (ICMP echo sockets for no group, as
// on many hosts: a program without CAP_NET_RAW cannot ping); each case of a test program may move into one of its own. Threads started
// from the calling thread afterwards, and the processes it starts, are in it too; other threads
// are not. False with the reason when that is not possible (not root).
bool EnterPrivateNetworkNamespace(std::string& why);

// Runs a shell command line; true when it exits with 0.
bool RunCommand(const std::string& commandLine);

// Two namespaces "<prefix>a" and "<prefix>b", each with a veth to one bridge; the namespaces get
// 10.77.<subnet>.1 and .2, the bridge (this namespace) .254. The subnet is one that no other
// bridge of this host holds: tests running side by side each get their own (two bridges on one
// subnet would route one test's packets into the other's network). Removed again on destruction,
// or when the process dies, by a process started with it: it keeps the right to remove them when
// the test process gives up its own (a test on a private bus drops CAP_NET_ADMIN).
class TwoControllerNetwork {
 public:
  TwoControllerNetwork();
  ~TwoControllerNetwork();
  TwoControllerNetwork(const TwoControllerNetwork&) = delete;
  TwoControllerNetwork& operator=(const TwoControllerNetwork&) = delete;

  bool Ok() const { return m_ok; }
  const std::string& Namespace(int controller) const { return controller == 1 ? m_nsA : m_nsB; }
  std::string Address(int controller) const;
  std::string BridgeAddress() const;
  // Host `host` of the subnet (1 and 2 are the controllers, 254 the bridge).
  std::string SubnetAddress(int host) const;
  // Runs a command inside one controller's namespace.
  std::string Exec(int controller, const std::string& command) const;

 private:
  // Starts the process that removes the network once this object or its process ends.
  void StartRemover();
  std::string RemovalCommands() const;
  // Picks a free subnet and builds the bridge on it, both under a lock that every test process
  // of this host takes, so that no other test takes the same subnet in between.
  bool BuildBridge();

  int m_subnet = 0;
  std::string m_prefix;
  std::string m_nsA;
  std::string m_nsB;
  std::string m_bridge;
  bool m_ok = false;
  int m_remover = -1;
  int m_removerPipe = -1;
};

// Makes the calling thread enter a named namespace (from "ip netns add"); sockets it creates
// afterwards live there.
bool EnterNamedNetworkNamespace(const std::string& name);

}  // namespace lx::testing
