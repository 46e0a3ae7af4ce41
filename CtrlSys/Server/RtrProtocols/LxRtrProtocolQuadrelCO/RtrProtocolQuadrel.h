// The device class of the Quadrel plug-in: a router of the Quadrel family over UDP. The wake-up
// handshake, the initialisation and the heart-beats are frames of the message file; the router
// sends its crosspoints unasked, into a table that status reads answer from, and a take is
// verified by waiting until that table shows the new input.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "LxRtrProtocolQuadrelCO/QuadrelDatagrams.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/UdpSocket.h"
#include "Platform/Sys/StoppableThread.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"

namespace lx::quadrel {

class CRtrProtocolQuadrel : public RtrProtocolBase {
 public:
  static constexpr std::uint16_t kRouterPort = 6050;
  static constexpr const char* kMessageFile = "\\Quorvex\\QuadrelMessages.cfg";

  CRtrProtocolQuadrel();
  ~CRtrProtocolQuadrel() override;

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  bool IsCommChannelAvailable() override { return m_open; }
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  LxStatus PerformInitializeRouter() override;
  LxStatus StartCommLog(const std::string&) override { return sLxFailedFileIO; }
  LxStatus StopCommLog() override { return sLxSuccess; }
  std::int32_t GetBackgroundStatusBlockSize() override { return 128; }

 private:
  // Sends the frames; false when one failed (the others are still sent when `all`).
  bool SendFrames(const std::vector<Frame>& frames, const char* failureLine, bool all);
  void HeartBeats(Event& stop);
  // On the socket's loop thread.
  void Handle(std::span<const std::uint8_t> datagram);
  lx::net::Ipv4Endpoint Router() const;

  static constexpr std::size_t kLargestDatagram = 1500;

  std::string m_messageText;  // the message file, cleaned; empty until loaded
  std::vector<Frame> m_heartBeat100, m_heartBeat1s, m_heartBeat3s, m_heartBeat15s, m_handshake;
  // Read without a lock by the calls that only ask whether the channel is open; changed under
  // m_sendLock.
  std::atomic<bool> m_open{false};
  std::uint32_t m_routerIP = 0xFFFFFFFFu;
  std::uint16_t m_routerPort = kRouterPort;
  std::atomic<std::int32_t> m_ticks{0};
  std::atomic<bool> m_wakeUpSeen{false}, m_heartBeatsEnabled{false}, m_responseSeen{false}, m_routerActive{false};
  // Per object, so that one router's silence never counts against another.
  std::int32_t m_noResponseCount = 1;
  std::mutex m_statusLock;
  std::array<std::int32_t, kOutputs> m_inputs{};  // 1-based, 0 none
  std::array<LxStatus, kOutputs> m_states{};
  std::array<std::int32_t, kOutputs> m_rawSources{};
  std::mutex m_sendLock;  // the heart-beats and the calls send on one socket
  // Last, so that the receiving and the heart-beats stop before the rest goes.
  lx::net::IoContext m_io;
  lx::net::UdpSocket m_socket{m_io};
  StoppableThread m_heartBeatThread;
};

}  // namespace lx::quadrel
