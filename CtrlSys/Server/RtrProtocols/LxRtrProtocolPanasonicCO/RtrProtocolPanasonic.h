// The device class of the Panasonic plug-in: one router over TCP port 62000, its destinations
// called buses. Output and input numbers go to the router as they stand. Which devices sit on
// which ports comes from the control database: outputs without a destination device are
// neither polled nor switched, and the log names sources and destinations by their devices.
// Every exchange runs on the calling thread: a command is sent and its answer read frame by
// frame, each byte within the receive time-out. An answer that belongs to something else (a
// late answer to an earlier command, another bus) is passed over, so that answers never
// shift onto the wrong outputs.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "LxRtrProtocolPanasonicCO/PanasonicMsg.h"
#include "LxRtrProtocolTesselCO/TesselMnemonics.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"

class RtrProtocolPanasonic : public CRtrProtocolTcpDevice<RtrProtocolBase> {
 public:
  static constexpr std::uint16_t kRouterPort = 62000;
  static constexpr std::chrono::milliseconds kConnectTimeout{3000};
  static constexpr std::uint32_t kMinReceiveTimeoutMs = 500;
  // The most frames one exchange passes over before it gives up on its answer.
  static constexpr int kMaxFramesPassedOver = 8;

  RtrProtocolPanasonic();

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  bool IsCommChannelAvailable() override;
  LxStatus OpenCommChannel(bool logErrors) override;
  LxStatus PerformDetectRouter() override { return Link().IsOpen() ? sLxSuccess : sLxFailed; }
  LxStatus PerformInitializeRouter() override;
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return 300; }
  std::int32_t GetBackgroundStatusBlockSize() override { return 32; }
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;

  // The per-byte receive time-out without its minimum; the previous one.
  std::uint32_t SetReceiveTimeout(std::uint32_t timeoutMs);
  std::uint32_t ReceiveTimeoutMs() const { return m_receiveTimeoutMs; }
  bool SetsSourceNames() const { return m_setSourceNames; }

  // Exchanges.
  LxStatus SendPanasonicMessage(const lx::panasonic::CPanasonicMsg& message);
  bool RecievePanasonicMessage(lx::panasonic::CPanasonicMsg& message);
  bool GetPanasonicResponse(lx::panasonic::CPanasonicMsg& message, std::string_view command);
  LxStatus SendPanasonicCommand(std::string_view text);

 private:
  struct BusSource {
    std::int32_t bus = 0;
    std::int32_t source = 0;
  };

  LxStatus SetPanasonicOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output);
  // The answer to a take: the take's status, or nothing when the frame is passed over.
  std::optional<LxStatus> TakeAnswer(lx::panasonic::CPanasonicMsg& frame, std::int32_t level, std::int32_t input,
                                     std::int32_t output);
  // The answer to a query of `output` (entry `index` of the poll): true when it ends the query
  // (the entry set, or an error in `status`).
  bool QueryAnswer(lx::panasonic::CPanasonicMsg& frame, std::int32_t output, std::size_t index, LxOutputXPT& entry,
                   LxStatus& status);
  std::optional<BusSource> ProcessABSCMsg(lx::panasonic::CPanasonicMsg& frame);
  bool SetSourceNameMsg(std::int32_t input, const std::string& name);
  bool SendSourceName(std::int32_t input, const std::string& name);
  bool ProcessASNMMessage(const std::string& name);
  bool Build(lx::panasonic::CPanasonicMsg& message, std::string_view command,
             std::initializer_list<std::string> fields) const;
  std::string SourceName(std::int32_t level, std::int32_t input, std::int32_t& displayIndex) const;
  void LogUnexpectedError(int code, const char* where);
  // One byte within the receive time-out; a connection that is gone stays closed.
  bool ReceiveByte(std::uint8_t& byte);
  std::string SocketExists() { return Link().IsOpen() ? "1" : "0"; }

  std::uint32_t m_receiveTimeoutMs = kMinReceiveTimeoutMs;
  lx::tessel::CMnemonicLookup m_lookup;
  bool m_setSourceNames = false;
  std::int32_t m_controlPointID = 0;
  std::int32_t m_routerID = 0;
};
