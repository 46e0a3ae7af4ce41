// The host's own controller directory: registry settings, name lookup and ICMP echo.
#include <asio.hpp>

#include "Platform/Net/Ping.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPProtocolClient.h"

namespace {

// A dotted address or a host name; the first IPv4 address it stands for.
std::optional<std::uint32_t> ResolveIpv4(const std::string& host) {
  if (host.empty()) return std::nullopt;
  std::error_code ec;
  asio::ip::address_v4 dotted = asio::ip::make_address_v4(host, ec);
  if (!ec) return dotted.to_uint();
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  auto results = resolver.resolve(asio::ip::tcp::v4(), host, "", ec);
  if (ec) return std::nullopt;
  for (const auto& entry : results) {
    const asio::ip::address address = entry.endpoint().address();
    if (address.is_v4()) return address.to_v4().to_uint();
  }
  return std::nullopt;
}

bool Answers(std::uint32_t address, int timeoutMs) {
  return lx::WorthConnecting(lx::lxep::HostToNet(address), static_cast<std::uint32_t>(timeoutMs));
}

}  // namespace

EECPControllerDirectory DefaultControllerDirectory() {
  return {ReadCtrlSysConfigString, ResolveIpv4, Answers};
}
