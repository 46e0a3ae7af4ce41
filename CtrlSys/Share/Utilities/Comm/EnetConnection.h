// One client socket (TCP or UDP) towards an IPv4 address and port, with an optional traffic
// log file. Failures are reported in a CEnetConnectionStatus or thrown as CSocketException,
// by the form of the operation; a socket that failed is closed before the failure is
// reported, so IsOpen tells whether the connection survived. One thread uses it at a time;
// IsOpen alone may also be asked from another thread (a status query beside the user).
// The sockets are the network layer's blocking links on the process's shared loop: a call
// waits on the calling thread for its own completion, no thread is kept per connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "Platform/Net/Ping.h"
#include "Platform/Net/TcpLink.h"
#include "Platform/Net/UdpLink.h"
#include "Utilities/Comm/EnetConnectionStatus.h"
#include "Utilities/Comm/LxepFrame.h"

class CEnetConnection {
 public:
  // Kinds of LogTraffic.
  enum TrafficKind : int { kSent = 0, kReceived = 1, kFailedToSend = 2 };

  static constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;
  static constexpr std::uint32_t kPingTimeoutMs = 500;
  // A TCP open that gets no answer in this time fails with "Connection attempt timed out. ".
  static constexpr std::uint32_t kConnectTimeoutMs = 3000;
  // A datagram carries one whole LXEP message, up to the largest one (a status read of 1017
  // outputs answers 8168 bytes); a smaller limit would cut long replies and fail them.
  static constexpr std::size_t kMaxDatagram = lx::lxep::kMaxMessageBytes;

  CEnetConnection() = default;
  CEnetConnection(const CEnetConnection&) = delete;
  CEnetConnection& operator=(const CEnetConnection&) = delete;
  virtual ~CEnetConnection();

  virtual bool IsLogging() const;
  virtual void LogTimeStamp();
  // Truncates and opens the traffic log; false when the file cannot be opened.
  virtual bool OpenLog(const std::string& fileName);
  virtual void CloseLog();
  virtual void SetTcpMode(bool tcp);
  // Where the owner's log takes what the connection notices about this host rather than the
  // peer (once a process: that echoes are not permitted here, so a TCP open connects unpinged).
  void SetHostNotice(std::function<void(const std::string&)> notice) { m_hostNotice = std::move(notice); }
  // The echo a TCP open sends first (address in network order, time-out): lx::PingIpv4 unless
  // replaced, as a test does to stand for a host's rule on echoes.
  using Echo = std::function<lx::PingResult(std::uint32_t address, std::uint32_t timeoutMs)>;
  void SetEcho(Echo echo) { m_echo = std::move(echo); }
  // A TCP connection goes out from the address the route to the peer gives: `localAddress` is
  // kept for OpenUdpBound only.
  virtual bool OpenTcp(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress,
                       CEnetConnectionStatus& status);
  virtual bool OpenTcp(std::uint16_t port, CEnetConnectionStatus& status);
  virtual bool OpenTcp(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress);
  virtual bool OpenTcp(CEnetConnectionStatus& status);
  virtual bool OpenTcp();
  virtual bool OpenUdp(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress,
                       CEnetConnectionStatus& status);
  virtual bool OpenUdp(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress);
  virtual bool OpenUdp(CEnetConnectionStatus& status);
  virtual bool OpenUdp();
  virtual bool OpenUdpBound(std::uint16_t port, std::uint32_t address,
                            std::uint32_t localAddress, CEnetConnectionStatus& status);
  virtual bool SendTcp(const void* buffer, std::size_t length);
  // One LXEP message: its length is taken from its header when size is 8192, else `size`
  // bytes are read.
  virtual bool ReceiveMessage(void* buffer, std::size_t size, std::uint32_t timeoutMs);
  // Exactly `count` bytes over TCP; one datagram of at most `count` bytes in UDP mode.
  virtual bool ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus& status,
                            std::uint32_t timeoutMs);
  virtual bool CloseTcp();
  virtual void CloseUdp();
  virtual bool IsOpen() const;
  // A TCP connection held here that the peer has ended meanwhile (a card that restarted): a
  // request would fail on it before it went out.
  bool PeerEnded() const;
  virtual bool Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress,
                    CEnetConnectionStatus& status);
  virtual bool Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress);
  virtual bool Open(CEnetConnectionStatus& status);
  virtual bool Open();
  virtual void Close();
  virtual bool SendUdp(CEnetConnectionStatus& status, const void* buffer, std::size_t length);
  virtual bool ReceiveUdp(void* buffer, std::size_t size, CEnetConnectionStatus& status,
                          std::uint32_t timeoutMs);
  virtual void LogTraffic(int kind, const void* bytes, std::size_t count);
  [[noreturn]] virtual void RaiseError(const std::string& text, std::int32_t code);

  // Stores a new remote address; a different one closes an open TCP connection.
  void SetAddress(std::uint32_t address);
  void SetPortAndAddress(std::uint16_t port, std::uint32_t address);
  std::uint32_t GetAddress() const { return m_address; }
  std::uint16_t GetPort() const { return m_port; }
  bool IsTcpMode() const { return m_tcpMode; }
  // The local port of an open socket (host order), 0 when closed.
  std::uint16_t GetLocalPort() const;
  // Datagrams dropped in UDP mode because they came faster than they were read.
  std::uint64_t DroppedDatagrams() const { return m_udp.Dropped(); }

 protected:
  // Writes the label and the buffer's 32-bit words (as they lie in memory) in hexadecimal.
  void LogWords(const char* label, const void* buffer, std::size_t bytes, bool breakLines);
  // Bytes of the last datagram ReceiveUdp took.
  std::size_t LastDatagramSize() const { return m_lastDatagram; }
  void StoreEndpoints(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress);

 private:
  // How a wait for TCP bytes ended.
  enum class TcpRead { kData, kTimedOut, kPeerClosed, kFailed };
  bool OpenUdpSocket(bool bound, CEnetConnectionStatus& status);
  // Exactly `count` bytes within `timeoutMs`; `wsa` is the failure's number (kFailed).
  TcpRead ReadTcp(void* buffer, std::size_t count, std::uint32_t timeoutMs, std::int32_t& wsa);
  // ReadTcp, the connection closed and the failure thrown unless the bytes came.
  void ReadTcpOrThrow(void* buffer, std::size_t count, std::uint32_t timeoutMs);
  void CloseSocket();
  void NoteDroppedDatagrams();

  std::uint16_t m_port = 0;
  std::ofstream m_log;
  bool m_tcpMode = true;
  std::function<void(const std::string&)> m_hostNotice;
  Echo m_echo = lx::PingIpv4;
  // A socket is held (the TCP link or the UDP one) until it is closed here: bytes the peer sent
  // before it closed are still read.
  std::atomic<bool> m_open{false};
  lx::net::TcpLink m_tcp;
  lx::net::UdpLink m_udp;
  std::uint32_t m_address = kNoAddress;
  std::uint32_t m_localAddress = kNoAddress;
  std::size_t m_lastDatagram = 0;
  std::uint64_t m_droppedNoted = 0;
};
