// One TCP connection of the client for client-protocol frames: whole frames out in one write
// under a lock, whole frames in however the stream was split. The descriptor is closed when the
// last holder lets the object go, so that a thread still sending on a connection that another
// thread ended never writes to a descriptor number used again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPBuffer.h"

class CEECPTransport {
 public:
  enum Result { kClosed = 0, kFrame = 1, kSocketError = 2, kNothing = 3, kMalformed = 4 };

  // Blocking connect to an IPv4 address (host order) and port; null with `error` set on failure.
  static std::shared_ptr<CEECPTransport> Connect(std::uint32_t address, std::uint16_t port,
                                                 std::error_code& error);
  ~CEECPTransport();
  CEECPTransport(const CEECPTransport&) = delete;
  CEECPTransport& operator=(const CEECPTransport&) = delete;

  int Descriptor() const { return m_fd; }
  // Ends the connection both ways: a thread waiting on the descriptor wakes, sends fail.
  void Shutdown();

  // Writes the length into word 2 and sends the whole frame; true when every byte went out.
  bool SendMessage(CEECPBuffer& buf);

  // For the one thread that reads: what the socket holds now, without blocking. kFrame when
  // bytes were added, kNothing when there were none, else how the stream ended.
  Result ReadAvailable();
  // The next whole frame into `buf` (kFrame), none yet (kNothing), or a frame that cannot be
  // read (kMalformed; a length outside the protocol's range also drops the rest of the stream,
  // as no frame boundary after it can be trusted).
  Result TakeFrame(CEECPBuffer& buf);

  // The socket error of the last failed operation.
  std::error_code LastError() const;

 private:
  explicit CEECPTransport(int fd);

  const int m_fd;
  std::mutex m_sendLock;
  lx::lxep::StreamReader m_reader;
  mutable std::mutex m_errorLock;
  std::error_code m_lastError;
};
