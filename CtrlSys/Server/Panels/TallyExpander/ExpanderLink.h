// CExpanderLink: the TCP connection to one tally expander, on the process's network loop. The
// expander's thread connects, reads and closes; notification threads send output frames on it at
// the same time. A frame is queued whole and goes out whole, in order; what the device sends is
// kept until read, and past a bound the device is held back until the reader catches up. Only
// the connection attempt waits, on the calling thread, until it is made, fails, times out or
// the thread is asked to stop. No call waits for the loop with the link's lock held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "Interfaces/LxTypes.h"
#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/TcpConnection.h"
#include "Platform/Sys/SyncObjects.h"

class CLogFileManager2;

namespace lx::panel::tallyexp {

// The dotted form of an IPv4 address in network order.
std::string DottedAddress(std::uint32_t address);

// True when a TCP connection to the address (network order) and port is accepted within the
// time-out (it is closed again at once).
bool TcpConnects(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs);

class CExpanderLink {
 public:
  enum class ReadResult { kData, kNoData, kClosed };
  // Bytes received and not yet read past which the device is held back.
  static constexpr std::size_t kInputLimit = 64 * 1024;

  CExpanderLink(CLogFileManager2* log, std::uint32_t address, std::uint16_t port,
                lx::net::IoContext& context = lx::net::SharedIoContext());
  ~CExpanderLink();
  CExpanderLink(const CExpanderLink&) = delete;
  CExpanderLink& operator=(const CExpanderLink&) = delete;

  // Closes any connection and connects anew within the time-out; true when connected. `stop`
  // set ends the attempt at once (false).
  bool Connect(std::uint32_t timeoutMs, lx::Event& stop);
  void Disconnect();
  bool IsConnected() const;
  // One frame, queued whole; false when not connected or the send queue refused it (the
  // connection is then closed, since a missing frame would leave the device's state unknown).
  bool Send(std::string_view frame);
  // What has arrived (at most 512 bytes at a time), without waiting. kClosed once the device
  // ended the connection or it failed, after what came before was read.
  ReadResult Read(std::string* bytes);

 private:
  void Log(LxLocalLogMode level, const std::string& text) const;
  void LogSocketError(int wsaError) const;
  // The connection, not yet started, or null (the failure logged) after the time-out, a refusal
  // or a stop request.
  std::shared_ptr<lx::net::TcpConnection> Attempt(std::uint32_t timeoutMs, lx::Event& stop);
  // Loop thread: what a connection's handlers bring, unless it is no longer the link's.
  void OnReceived(std::uint64_t generation, std::span<const std::uint8_t> bytes);
  void OnClosed(std::uint64_t generation);
  // Takes the connection out (only `expected` when given) with what it brought; the caller
  // closes it, outside the lock.
  std::shared_ptr<lx::net::TcpConnection> TakeConnection(const lx::net::TcpConnection* expected = nullptr);
  std::shared_ptr<lx::net::TcpConnection> TakeConnectionLocked();

  CLogFileManager2* m_log;
  const std::uint32_t m_address;
  const std::uint16_t m_port;
  const std::string m_dotted;
  lx::net::TcpClient m_client;
  mutable std::mutex m_lock;  // the connection and its input
  std::shared_ptr<lx::net::TcpConnection> m_connection;
  std::uint64_t m_generation = 0;  // counts the connections made and taken
  std::string m_input;
  bool m_heldBack = false;    // reading paused until the input is read down
  bool m_peerClosed = false;  // the device ended the connection or it failed; read to its end
};

}  // namespace lx::panel::tallyexp
