// The line to a Probel router: a serial port or one TCP connection, and the receive thread that
// reads everything the router sends into a ProBelReceiver (which answers ACK/NAK and hands the
// reports on). Sends never wait for a reply. A TCP connection (on the network layer, what it
// receives handled on its loop thread) that the router closed, or whose send failed, is
// connected again by the next send; every connect gives up after a bounded time, since the call
// that sends holds the plug-in's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "LxRtrProtocolProBelCO/ProBelReceiver.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Sys/StoppableThread.h"
#include "RtrProtocolFramework/SerialRouterPort.h"

class CLogFileManager2;
class CRtrProtocolBaseSerial;

namespace lx::probel {

struct TcpAddress {
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;
  std::uint32_t address = kNoAddress;  // network order
  std::uint16_t port = 0;
};

// "E,<a.b.c.d>:<port>" (options may follow the port): the address and port, or nothing.
std::optional<TcpAddress> ParseEthernetInitString(const std::string& initString);

class RtrProBelTransport {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{2000};
  // However many times a send has to connect again, it gives up after this.
  static constexpr std::chrono::milliseconds kSendDeadline{2000};
  static constexpr int kReconnectAttempts = 15;
  static constexpr std::uint32_t kSerialReadMs = 50;
  static constexpr std::uint32_t kFrameByteWaitMs = 1000;
  static constexpr std::size_t kReceiveBuffer = 8195;
  static constexpr std::size_t kMaxCapture = 4096;

  // `inactive`: whether this controller is the standby one of a redundant pair that must not
  // answer the router (asked before each acknowledgement).
  RtrProBelTransport(CLogFileManager2& log, ProBelReportSink& sink, std::function<bool()> inactive);
  ~RtrProBelTransport();
  RtrProBelTransport(const RtrProBelTransport&) = delete;
  RtrProBelTransport& operator=(const RtrProBelTransport&) = delete;

  void SetSwp08(bool swp08) { m_swp08 = swp08; }
  void UseTcp(const TcpAddress& address) { m_tcp = address; m_isTcp = true; }
  bool IsTcp() const { return m_isTcp; }
  // Multiplies the waits of a SW-P-08 frame on a serial line (0: none).
  void SetTimeoutFactor(std::uint32_t factor) { m_timeoutFactor = factor; }

  bool OpenSerial(const CRtrProtocolBaseSerial& settings);
  bool OpenEthernet() { return OpenEthernet(kConnectTimeout); }
  void Close();
  // TCP: connected and read; serial: the port is open. Asked without the plug-in's lock.
  bool IsOpen() const;
  // A TCP send connects again when it has to; a serial line sends only while open.
  bool CanSend() const { return m_isTcp || IsOpen(); }

  // The bytes as they stand (a finished SW-P-08 frame or a SW-P-02 message).
  bool Send(std::span<const std::uint8_t> bytes);

  // What the router sends, byte for byte, from BeginCapture on, for exchanges that look for
  // their reply among the bytes that follow a request. WaitCaptured answers what arrived once
  // `done` holds for it or `timeout` passed.
  void BeginCapture();
  std::vector<std::uint8_t> WaitCaptured(const std::function<bool(std::span<const std::uint8_t>)>& done,
                                         std::chrono::milliseconds timeout);
  void EndCapture();

 private:
  bool OpenEthernet(std::chrono::milliseconds connectTimeout);
  bool SendTcp(std::span<const std::uint8_t> bytes);
  // The receiver of the line just opened (`connection` null on a serial line, which then gets
  // its receive thread).
  void StartReceiver(const std::shared_ptr<lx::net::TcpConnection>& connection);
  void Received(std::span<const std::uint8_t> bytes);
  // Loop thread: the router or an error ended the connection.
  void TcpEnded(const std::error_code& why);
  void SerialReceiveLoop(Event& stop);
  void CloseTcp();
  // The connection standing, or null.
  std::shared_ptr<lx::net::TcpConnection> Connection();

  CLogFileManager2& m_log;
  ProBelReportSink& m_sink;
  std::function<bool()> m_inactive;
  bool m_swp08 = false;
  bool m_isTcp = false;
  TcpAddress m_tcp;
  std::uint32_t m_timeoutFactor = 0;

  CSerialRouterPort m_serial{kSerialReadMs};
  lx::net::IoContext m_io;
  std::unique_ptr<lx::net::TcpClient> m_client;
  mutable std::mutex m_connectionLock;  // the pointer, not the connection's work
  std::shared_ptr<lx::net::TcpConnection> m_connection;
  std::atomic<bool> m_readerEnded{true};
  std::unique_ptr<ProBelReceiver> m_receiver;  // used by the receive thread (or loop) only
  std::unique_ptr<StoppableThread> m_thread;

  std::mutex m_captureLock;
  std::condition_variable m_captured;
  bool m_capturing = false;
  std::vector<std::uint8_t> m_capture;
};

}  // namespace lx::probel
