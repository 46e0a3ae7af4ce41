// The device class of the Pellton ES-Bus plug-in: drives the routers of a Pellton control system
// through its system controller, or through a Euphonix console, over one or two serial ports.
// It reads no crosspoint status: takes are queued and sent at the router server's next change
// call, and the crosspoints come back as update frames the far end sends.
#pragma once
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "EsBusFrame.h"
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"
#include "RtrProtocolFramework/RtrProtocolXPTChangeBase.h"
#include "RtrProtocolFramework/SerialRouterPort.h"

namespace lx::pellton {

// A crosspoint the far end reported: its first input, or none.
struct EsBusUpdateRecord {
  std::int32_t level = 0;
  std::int32_t output = 0;
  std::int32_t input = 0;
  bool hasInput = true;
  friend bool operator==(const EsBusUpdateRecord&, const EsBusUpdateRecord&) = default;
};

struct EsBusTakeRecord {
  std::int32_t level = 0;
  std::int32_t output = 0;
  std::int32_t input = 0;
};

// The entries of an update frame (data byte 0 '#'), as received from the STX on; none for any
// other frame.
std::vector<EsBusUpdateRecord> DecodeUpdateFrame(std::span<const std::uint8_t> frame);
// The take frames of the controller mode: up to 30 take groups each, in order.
std::vector<std::vector<std::uint8_t>> BuildControllerTakeFrames(std::span<const EsBusTakeRecord> takes);

// An ES-Bus line on a serial router port.
class EsBusPortLine : public lx::esbus::Line {
 public:
  explicit EsBusPortLine(CSerialRouterPort& port) : m_port(port) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t timeoutMs) override {
    return m_port.Read(std::span(buffer, count), received, timeoutMs);
  }
  bool Write(const std::uint8_t* bytes, std::size_t count) override { return m_port.Send(std::span(bytes, count)); }

 private:
  CSerialRouterPort& m_port;
};

// The protocol base comes first: the serial settings report to its log, which must exist by then.
class RtrProtocolEsbP : public CRtrProtocolXPTChangeBase, public CRtrProtocolBaseSerial {
 public:
  // Takes waiting for the next change call; beyond this a take is refused, not dropped.
  static constexpr std::size_t kMaxPendingTakes = 4096;
  static constexpr std::int32_t kPresetDestinations = 767;

  RtrProtocolEsbP();
  ~RtrProtocolEsbP() override;

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);

  LxStatus GetOutputXPTs(std::int32_t, std::int32_t, std::span<LxOutputXPT>) override { return sLxFeatureNotSupported; }
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  bool IsCommChannelAvailable() override;
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  LxStatus StartCommLog(const std::string& fileName) override;
  LxStatus StopCommLog() override;
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return 0; }
  std::int32_t GetMinTimeBetweenStatusRequests() override { return 0; }
  std::int32_t GetBackgroundStatusBlockSize() override { return 16; }
  LxStatus GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& levels) override;

 private:
  lx::esbus::Line& TakeLine() { return m_secondPort != 0 ? m_line2 : m_line1; }
  CSerialRouterPort& TakePort() { return m_secondPort != 0 ? m_port2 : m_port1; }
  // The port `number` with the init string's serial settings.
  bool OpenPort(CSerialRouterPort& port, int number, bool logOpenErrors);
  bool SendMuteMessage();
  bool SendJXStatusRead();
  bool InitializePresets();
  void SendPendingTakes();
  bool CheckForUpdateFromJX();
  void RecordAsyncUpdate(const EsBusUpdateRecord& update);
  void SendPresetUpdateRequest(std::int32_t destination);
  void RequestNextPresetUpdate();
  bool SendLinkCheck();
  // A frame on the first line, waiting for its answer from a console (a controller's is not read).
  bool SendSetUpFrame(std::span<const std::uint8_t> frame);
  bool SendFrameWithRetries(bool waitForAck, lx::esbus::Line& line, std::span<const std::uint8_t> frame);
  bool WaitForAck(lx::esbus::Line& line, CSerialRouterPort& port);

  bool m_euphonixMode = false;
  // Reads wait only as long as each caller asks.
  CSerialRouterPort m_port1{0};
  CSerialRouterPort m_port2{0};
  EsBusPortLine m_line1{m_port1};
  EsBusPortLine m_line2{m_port2};
  std::int32_t m_secondPort = 0;
  bool m_online = false;
  std::vector<EsBusUpdateRecord> m_updates;
  std::deque<EsBusTakeRecord> m_pendingTakes;
  // Per object, so that two control points never move each other's cursor or re-check.
  std::int32_t m_presetCursor = 0;
  std::int32_t m_failedPolls = 0;
};

}  // namespace lx::pellton
