// One TCP connection of the client for client-protocol frames, on the process's network loop:
// whole frames out, queued and never waited for, whole frames in however the stream was split,
// handed to the owner's handlers on the loop thread. Closed by Shutdown or by the destructor;
// no handler runs once either has returned.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>

#include "Platform/Net/TcpConnection.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPBuffer.h"

class CEECPTransport {
 public:
  // A connect that gets no answer gives up after this long.
  static constexpr std::chrono::seconds kConnectWait{5};

  struct Handlers {
    // The next whole frame, its header sound.
    std::function<void(CEECPBuffer&& frame)> frame;
    // A frame that cannot be read (empty when its length was outside the protocol's range,
    // which also drops what came with it: no frame boundary after it can be trusted).
    std::function<void(const CEECPBuffer& frame)> malformed;
    // The peer or an error ended the connection (not after Shutdown).
    std::function<void(const std::error_code& why)> closed;
  };

  // Connects to an IPv4 address (host order) and port, waiting on the calling thread (never a
  // handler of the network loop); null with `error` set on failure.
  static std::shared_ptr<CEECPTransport> Connect(std::uint32_t address, std::uint16_t port,
                                                 std::error_code& error);
  ~CEECPTransport();
  CEECPTransport(const CEECPTransport&) = delete;
  CEECPTransport& operator=(const CEECPTransport&) = delete;

  // Starts reading: from now on the handlers run on the loop thread.
  void Start(Handlers handlers);
  // Ends the connection both ways: sends fail, no handler runs after it returns.
  void Shutdown();

  // Writes the length into word 2 and queues the whole frame; false when the connection is
  // gone or its send queue is full (the peer stopped reading).
  bool SendMessage(CEECPBuffer& buf);

  // Why the last send failed or the connection ended.
  std::error_code LastError() const;

 private:
  explicit CEECPTransport(std::shared_ptr<lx::net::TcpConnection> connection);
  // Loop thread: feeds the bytes to the frame reader and hands on every frame they complete.
  void OnReceived(std::span<const std::uint8_t> bytes);
  void SetLastError(const std::error_code& error);

  const std::shared_ptr<lx::net::TcpConnection> m_connection;
  lx::lxep::StreamReader m_reader;  // loop thread only
  Handlers m_handlers;              // loop thread only, once started
  mutable std::mutex m_errorLock;
  std::error_code m_lastError;
};
