// The TCP connection to a Lawo router: connect, send, and receive one message within a time-out,
// answering the router's keep-alives on the way. The link byte of the router's last
// initialisation reply goes into every message sent.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "LxRtrProtocolLawoCO/LawoMessage.h"

class CLogFileManager2;

class CLawoEnetConn {
 public:
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;
  // However long the host takes to answer, a connect gives up after this.
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};

  explicit CLawoEnetConn(CLogFileManager2& log) : m_log(log) {}
  ~CLawoEnetConn() { CloseSocket(); }
  CLawoEnetConn(const CLawoEnetConn&) = delete;
  CLawoEnetConn& operator=(const CLawoEnetConn&) = delete;

  // `address` in network byte order; an open socket is closed first.
  bool OpenTCPSocket(std::uint16_t port, std::uint32_t address);
  bool CloseSocket();
  bool IsOpen() const { return m_socket.load() >= 0; }
  // Sends the whole message with the link byte; a failed send closes the connection.
  bool SendLawoMesssage(CLawoMessage& message);
  // 1: a message arrived into `message`; 0: none within `timeoutMs` (keep-alives, answered on
  // the way, do not extend it); -1: no connection, or it failed.
  int ReceiveLawoMessage(CLawoMessage& message, std::uint32_t timeoutMs);
  std::uint8_t LinkByte() const { return m_linkByte; }

 private:
  enum class Wait { kReady, kTimedOut, kFailed };
  Wait WaitReadable(std::chrono::steady_clock::time_point deadline);
  // Exactly `count` bytes before the deadline; kTimedOut leaves what came in `buffer` unused.
  Wait ReceiveExact(std::uint8_t* buffer, std::size_t count, std::chrono::steady_clock::time_point deadline);

  CLogFileManager2& m_log;
  std::atomic<int> m_socket{-1};  // asked without the plug-in's lock (IsCommChannelAvailable)
  std::uint16_t m_port = 0;
  std::uint32_t m_address = kNoAddress;
  std::uint8_t m_linkByte = 0;
};
