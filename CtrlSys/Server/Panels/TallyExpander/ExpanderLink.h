// CExpanderLink: the TCP connection to one tally expander. The expander's thread connects,
// reads and closes; notification threads send output frames on it at the same time. One lock
// serialises every use of the socket, so that a frame goes out whole with one send and the
// socket is never closed under another user. Only the connection attempt waits, and only on the
// calling thread, outside the lock, in slices that a stop request ends.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;

namespace lx::panel::tallyexp {

// The dotted form of an IPv4 address in network order.
std::string DottedAddress(std::uint32_t address);

// True when a TCP connection to the address and port is accepted within the time-out (it is
// closed again at once).
bool TcpConnects(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs);

class CExpanderLink {
 public:
  enum class ReadResult { kData, kNoData, kClosed };
  // Asked between the slices of a connection attempt; true ends the attempt.
  using StopCheck = std::function<bool()>;

  CExpanderLink(CLogFileManager2* log, std::uint32_t address, std::uint16_t port);
  ~CExpanderLink();
  CExpanderLink(const CExpanderLink&) = delete;
  CExpanderLink& operator=(const CExpanderLink&) = delete;

  // Closes any connection and connects anew within the time-out; true when connected.
  bool Connect(std::uint32_t timeoutMs, const StopCheck& stop);
  void Disconnect();
  bool IsConnected() const;
  // One frame with one send; false when not connected or the frame could not go out whole
  // (the connection is then closed).
  bool Send(std::string_view frame);
  // What has arrived, without waiting. The end of the stream or a receive error closes the
  // connection.
  ReadResult Read(std::string* bytes);

 private:
  void Log(LxLocalLogMode level, const std::string& text) const;
  void LogSocketError(int wsaError) const;
  void CloseLocked();

  CLogFileManager2* m_log;
  const std::uint32_t m_address;
  const std::uint16_t m_port;
  const std::string m_dotted;
  mutable std::mutex m_lock;  // the socket
  int m_socket = -1;
};

}  // namespace lx::panel::tallyexp
