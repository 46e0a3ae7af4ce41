// The partner link's connection over the client-protocol client, to the partner controller's
// router server port. The client is made on the first reach, on the background task, so that a
// partner that is down does not hold up the router server's start.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Server/LxRtrServerCO/Partner/PartnerLink.h"

class CEECPProtocolClient;
class CLogFileManager2;

namespace rtr_partner {

class CEECPPartnerConnection final : public IPartnerConnection {
 public:
  static constexpr int kPingTimeoutMs = 50;
  using Ping = std::function<bool(std::uint32_t address, int timeoutMs)>;

  // `address` IPv4 in host order; `ping` null: the host's ICMP echo.
  CEECPPartnerConnection(std::uint32_t address, std::uint16_t port, CLogFileManager2* log, Ping ping = nullptr);
  ~CEECPPartnerConnection() override;

  // The partner named by PartnerControllerNumber and its Controller<n>IP, on port 9196; null
  // when the number is 0 or the address is not dotted IPv4 (logged).
  static std::unique_ptr<CEECPPartnerConnection> ForConfiguredPartner(CLogFileManager2* log);

  bool IsConnected() override;
  bool Reach() override;
  void Close() override;
  bool TakeByLevel(std::int32_t userId, const LxRtrTakeData2& take) override;
  bool TakeByDevice(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take) override;
  bool SetLPR(std::int32_t userId, const LxRtrLPRSetData& state) override;

 private:
  // Whether a call got the partner's answer; a refusal is logged.
  bool Answer(const char* what, HRESULT hr, LxStatus overall);

  const std::uint32_t m_address;
  const std::uint16_t m_port;
  CLogFileManager2* const m_log;
  const Ping m_ping;
  std::unique_ptr<CEECPProtocolClient> m_client;  // the background task's only
};

}  // namespace rtr_partner
