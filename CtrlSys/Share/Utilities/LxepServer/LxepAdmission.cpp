/*
 * Answers whether a client address may connect. A rule is either open to every address or a list
 * that adds to this host's own; the static makers build it and Admits tests it. Addresses are
 * compared as host-order numbers throughout, so adapter addresses and dotted texts are converted
 * first.
 */
#include "Utilities/LxepServer/LxepAdmission.h"

#include <algorithm>
#include <asio/ip/address_v4.hpp>

#include "Platform/Net/AdapterAddresses.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::lxep {

namespace {

constexpr std::uint32_t kLoopbackNet = 0x7F000000u;
constexpr std::uint32_t kLoopbackMask = 0xFF000000u;

}  // namespace

bool IsLoopbackAddress(std::uint32_t address) { return (address & kLoopbackMask) == kLoopbackNet; }

bool IsThisHostAddress(std::uint32_t address) {
  if (IsLoopbackAddress(address)) return true;
  const auto adapters = GetAdapterIpv4Addresses();
  // When the adapters cannot be read, only loopback still counts as this host.
  if (!adapters) return false;
  return std::any_of(adapters->begin(), adapters->end(),
                     [address](const AdapterIpv4Address& a) { return NetToHost(a.address) == address; });
}

LxepAdmission LxepAdmission::AnyAddress() {
  LxepAdmission rule;
  rule.m_kind = Kind::kAny;
  return rule;
}

LxepAdmission LxepAdmission::ThisHostOnly() { return LxepAdmission(); }

LxepAdmission LxepAdmission::ThisHostAnd(const std::vector<std::string>& dottedAddresses) {
  LxepAdmission rule;
  for (const std::string& text : dottedAddresses) {
    asio::error_code error;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(text, error);
    if (!error) rule.m_extra.push_back(address.to_uint());
  }
  return rule;
}

LxepAdmission LxepAdmission::ThisHostAndPartnerController() {
  const std::uint32_t partner = ReadPartnerControllerNumber();
  if (partner == 0) return ThisHostOnly();
  // A setting that does not parse as an IPv4 address is dropped by ThisHostAnd, which leaves this
  // host only.
  return ThisHostAnd({ReadControllerIP(partner)});
}

bool LxepAdmission::Admits(std::uint32_t address) const {
  if (m_kind == Kind::kAny) return true;
  // A listed address is answered here without reading the adapters.
  if (std::find(m_extra.begin(), m_extra.end(), address) != m_extra.end()) return true;
  return IsThisHostAddress(address);
}

std::string LxepAdmission::Describe() const {
  if (m_kind == Kind::kAny) return "any address";
  std::string text = "this host";
  for (std::uint32_t a : m_extra) text += ", " + asio::ip::address_v4(a).to_string();
  return text;
}

}  // namespace lx::lxep
