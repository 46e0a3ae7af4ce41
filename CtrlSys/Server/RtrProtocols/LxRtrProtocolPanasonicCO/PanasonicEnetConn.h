// The TCP connection to a Panasonic router: a connect that gives up after a bounded time,
// whole-message sends, and reads of one byte at a time, each with its own wait. A failed send
// closes the socket, so that the router server sees the channel down and opens it again; a
// failed read leaves it open.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

class CLogFileManager2;

namespace lx::panasonic {

class CPEnetConn {
 public:
  enum class RecvResult { Byte, Timeout, NoSocket, Failed };
  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;
  static constexpr std::chrono::milliseconds kConnectTimeout{3000};

  explicit CPEnetConn(CLogFileManager2& log) : m_log(log) {}
  ~CPEnetConn() { CloseSocket(); }
  CPEnetConn(const CPEnetConn&) = delete;
  CPEnetConn& operator=(const CPEnetConn&) = delete;

  // `address` in network order; an open socket is closed first.
  bool OpenTCPSocket(std::uint16_t port, std::uint32_t address);
  bool CloseSocket();
  // Asked without the plug-in's lock.
  bool SocketExists() const { return m_socket.load() >= 0; }
  bool SendTCPMsg(std::span<const std::uint8_t> bytes);
  // Waits up to `timeoutMs` for one byte.
  RecvResult RecvByte(std::uint8_t& byte, std::uint32_t timeoutMs);

  // The connection keeps no trace file; both answer success.
  bool StartTrace(const std::string&) { return true; }
  void StopTrace() {}

 private:
  CLogFileManager2& m_log;
  std::atomic<int> m_socket{-1};
};

}  // namespace lx::panasonic
