// Who may connect to a port of the LXEP server: every address, only this host, or this host and
// a list of further addresses (the partner controller's). This host's addresses are the loopback
// range and the addresses of its adapters, read when a client connects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::lxep {

class LxepAdmission {
 public:
  static LxepAdmission AnyAddress();
  static LxepAdmission ThisHostOnly();
  // Addresses in dotted form; texts that are not IPv4 addresses are left out.
  static LxepAdmission ThisHostAnd(const std::vector<std::string>& dottedAddresses);
  // This host and the partner controller named by PartnerControllerNumber: its
  // Controller<n>IP setting; this host only when either is not set.
  static LxepAdmission ThisHostAndPartnerController();

  // `address` in host byte order.
  bool Admits(std::uint32_t address) const;
  std::string Describe() const;

 private:
  enum class Kind { kAny, kListed };
  Kind m_kind = Kind::kListed;
  std::vector<std::uint32_t> m_extra;  // host byte order
};

// Whether the IPv4 address (host order) is one of this host's: loopback or an adapter's.
bool IsThisHostAddress(std::uint32_t address);
// Whether the IPv4 address (host order) is in 127.0.0.0/8.
bool IsLoopbackAddress(std::uint32_t address);

}  // namespace lx::lxep
