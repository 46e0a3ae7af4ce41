// The device base of plug-ins whose router is reached over one TCP connection and answers each
// request on the calling thread: the router's address, the connection (a connect that gives up
// at a deadline, closed when the router's answers cannot be read), the channel state asked
// without the plug-in's lock, and the failures counted and logged the same for every such
// protocol. `DeviceBase` is the framework base the protocol's router needs (RtrProtocolBase,
// CRtrProtocolExBase ...); the protocol adds its requests and replies on Link().
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/TcpRouterLink.h"

namespace lx::rtrprotocol {

inline constexpr std::uint32_t kNoRouterAddress = 0xFFFFFFFF;

// The address part of a TCP router's init string: "E,<address>[,[T]<time-out>]" or the bare
// address (the E form at most 50 characters). The address in network order (a broadcast address
// names no router); the time-out when the E form has a third field (text that is no number reads
// as 0).
struct TcpRouterAddress {
  std::uint32_t address = kNoRouterAddress;
  std::optional<std::uint32_t> timeoutMs;
};
std::optional<TcpRouterAddress> ParseTcpRouterAddress(const std::string& text);
// The address (network order) in dotted form.
std::string DottedRouterAddress(std::uint32_t address);

}  // namespace lx::rtrprotocol

template <class DeviceBase>
class CRtrProtocolTcpDevice : public DeviceBase {
 public:
  CRtrProtocolTcpDevice(std::uint16_t port, std::chrono::milliseconds connectDeadline)
      : m_port(port), m_connectDeadline(connectDeadline) {}

  bool IsCommChannelAvailable() override { return m_link.IsOpen(); }
  LxStatus OpenCommChannel(bool logOpenErrors) override { return Connect(logOpenErrors) ? sLxSuccess : sLxRouterOffline; }
  LxStatus CloseCommChannel() override {
    Disconnect();
    return sLxSuccess;
  }
  // The connection keeps no trace file.
  LxStatus StartCommLog(const std::string&) override { return sLxSuccess; }
  LxStatus StopCommLog() override { return sLxSuccess; }

  // Network order; kNoRouterAddress until an init string named one.
  std::uint32_t RouterAddress() const { return m_address; }

 protected:
  void SetRouterAddress(std::uint32_t address) { m_address = address; }
  lx::rtrprotocol::CTcpRouterLink& Link() { return m_link; }
  bool HasRouterAddress() const { return m_address != lx::rtrprotocol::kNoRouterAddress; }

  // Connects to the router (an open connection closed first); a failure is counted, and logged
  // when `logErrors`.
  bool Connect(bool logErrors = true) {
    const std::string where = lx::rtrprotocol::DottedRouterAddress(m_address);
    const std::error_code error =
        HasRouterAddress() ? m_link.Connect(m_address, m_port, m_connectDeadline) : std::make_error_code(std::errc::invalid_argument);
    if (!error) {
      this->Log().Log(llmLxAllEvents, "Connected to " + where);
      return true;
    }
    this->CountCommLinkError();
    if (logErrors) this->Log().Log(llmLxErrors, "Connect failed for " + where + ": " + error.message());
    return false;
  }
  void Disconnect() {
    if (m_link.Close()) this->Log().Log(llmLxAllEvents, "Closed the connection to " + lx::rtrprotocol::DottedRouterAddress(m_address));
  }
  // An exchange that failed: counted, and logged at Errors with what was asked.
  LxStatus CommFailure(LxStatus status, const std::string& what) {
    this->CountCommLinkError();
    this->Log().Log(llmLxErrors, what);
    return status;
  }

 private:
  const std::uint16_t m_port;
  const std::chrono::milliseconds m_connectDeadline;
  std::uint32_t m_address = lx::rtrprotocol::kNoRouterAddress;
  lx::rtrprotocol::CTcpRouterLink m_link;
};
