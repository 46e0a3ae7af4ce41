// Cluster naming: a RouterControl row whose control parameters begin with the name of another
// system ("<system>,<address>") names a router of that system, reached through the peer
// control-system plug-in at that address. It applies while the registry's UsesClusterNaming is
// not 0 and SystemName is set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ClusterNaming {
  bool enabled = false;
  std::string systemName;
  std::vector<std::uint32_t> ownAddresses;  // this machine's IPv4 addresses, host byte order

  // From the registry and the machine's adapters.
  static ClusterNaming Read();
};

enum class ClusterRow {
  kLocal,       // a router of this system: the row stands as it is
  kRemote,      // a router of another system at *address
  kUnusable,    // another system without a usable dotted IPv4 address
  kOwnAddress,  // another system's name with an address of this machine
};

// What the control parameters of a row name; *address is the dotted address for kRemote.
ClusterRow CheckClusterRow(const ClusterNaming& naming, const std::string& controlParams, std::string* address);
