// The client's TCP transport for client-protocol frames: whole frames out in one write under a
// lock, whole frames in however the stream was split.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>
#include <system_error>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/EECP/EECPBuffer.h"

class CEECPTransport {
 public:
  enum Result { kClosed = 0, kFrame = 1, kSocketError = 2, kNothing = 3, kMalformed = 4 };

  CEECPTransport();
  ~CEECPTransport();
  CEECPTransport(const CEECPTransport&) = delete;
  CEECPTransport& operator=(const CEECPTransport&) = delete;

  // Blocking connect to an IPv4 address (host order) and port; the socket then reads without
  // blocking. On failure the error is returned and the transport stays closed.
  std::error_code Connect(std::uint32_t address, std::uint16_t port);
  void Close();
  bool IsOpen() const { return m_socket.is_open(); }

  // True when data can be read within `ms` milliseconds.
  bool WaitForData(int ms);
  // One frame into `buf`. A frame of which part has arrived waits for the rest for five 10 ms
  // rounds; after that it is dropped (kNothing). kMalformed leaves the header read in `buf`.
  Result ReceiveMessage(CEECPBuffer& buf);
  // Writes the length into word 2 and sends the whole frame; true when every byte went out.
  bool SendMessage(CEECPBuffer& buf);
  // The socket error of the last failed operation.
  std::error_code LastError() const { return m_lastError; }

 private:
  Result TakeFrame(CEECPBuffer& buf);
  // Reads what is there; kFrame when bytes were added, else the result to report.
  Result ReadAvailable();

  asio::io_context m_io;
  asio::ip::tcp::socket m_socket;
  std::mutex m_sendLock;
  lx::lxep::StreamReader m_reader;
  std::optional<std::vector<std::uint8_t>> m_pendingFrame;  // whole frame already cut out
  std::error_code m_lastError;
};
