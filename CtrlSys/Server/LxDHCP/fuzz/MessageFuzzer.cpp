// Any datagram through the parser and, when it parses, through a scope's answer: no read or
// write outside the datagram or the reply, and every reply of the fixed size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Server/LxDHCP/ScopeLeases.h"

namespace {

class NoStore : public lx::dhcp::LeaseStore {
 public:
  bool Save(const lx::dhcp::HardwareAddress&, std::uint32_t) override { return true; }
  bool Remove(const lx::dhcp::HardwareAddress&) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const lx::dhcp::ScopeConfig scope{0, 0x0A010001, 0x0A010014, 0x0A010016, 0xFFFFFF00, 0x0A0100FF, 0x0A0100FE};
  NoStore store;
  lx::dhcp::ScopeLeases leases(scope, store, [](const std::string&) {});
  std::string why;
  const auto reply = lx::dhcp::AnswerDatagram({data, size}, scope, leases, lx::dhcp::Clock::now(), why);
  if (reply && reply->size() != lx::dhcp::kReplySize) std::abort();
  return 0;
}
