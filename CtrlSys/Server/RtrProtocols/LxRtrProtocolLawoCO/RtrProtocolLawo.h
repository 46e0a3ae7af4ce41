// The device class of the Lawo plug-in: one level of a Lawo router over TCP (port 55555), switched
// and read back one output at a time. The level numbers asked for are not sent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "LxRtrProtocolLawoCO/LawoEnetConn.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"

class CRtrProtocolLawo : public CRtrProtocolTcpDevice<RtrProtocolBase> {
 public:
  static constexpr std::uint16_t kRouterPort = 55555;
  static constexpr std::uint32_t kNoAddress = lx::rtrprotocol::kNoRouterAddress;
  // However long the host takes to answer, a connect gives up after this.
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};
  static constexpr std::uint32_t kMinTimeoutMs = 500;
  static constexpr std::uint32_t kInitialisationWaitMs = 5000;
  static constexpr std::uint32_t kQueryWaitMs = 500;

  CRtrProtocolLawo();
  ~CRtrProtocolLawo() override;

  // "E,<address>[,[T]<time-out>]" or just the address.
  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  // The connection is opened by the detection and open until a send or read fails; these do
  // nothing.
  LxStatus OpenCommChannel(bool) override { return sLxSuccess; }
  LxStatus CloseCommChannel() override { return sLxSuccess; }
  LxStatus PerformDetectRouter() override;
  LxStatus PerformInitializeRouter() override;
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;

  std::uint32_t Address() const { return RouterAddress(); }
  std::uint32_t TimeoutMs() const { return m_timeoutMs; }

 private:
  CLawoMessage Message(std::uint16_t type, std::uint8_t subType, std::uint16_t length);
  // Connects and initialises when there is no connection; whether there is one then.
  bool EnsureConnected();
  // Queries one output and waits for its answer; messages that answer something else, such as
  // the acknowledgement of a take, are passed over.
  LxOutputXPT QueryOutput(CLawoMessage& query, std::int32_t output);

  std::uint32_t m_timeoutMs = kMinTimeoutMs;
  std::unique_ptr<CLawoEnetConn> m_connection;
};
