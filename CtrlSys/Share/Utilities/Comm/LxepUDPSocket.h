// A UDP socket carrying one LXEP message per datagram (16 to 511 bytes, length word equal to
// the datagram's size). Every operation fills a result pair; no exceptions, no sequence
// handling. One thread uses a socket at a time. The socket is the network layer's datagram link
// on the process's shared loop: a receive waits on the calling thread, no thread is kept per
// socket; datagrams not yet read wait up to 256, more are dropped and counted.
#pragma once

#include <cstdint>

#include "Platform/Net/UdpLink.h"

struct LxepUdpResult {
  enum Code : std::int32_t { kSuccess = 0, kSocketError = 2, kInvalidMessage = 3 };
  std::int32_t code = kSuccess;
  std::int32_t wsaError = 0;  // the WinSock number of a socket-level failure
  bool operator==(const LxepUdpResult&) const = default;
};

class CLxepUDPSocket {
 public:
  static constexpr std::uint32_t kMaxMessageBytes = 511;
  static constexpr std::uint32_t kMinMessageBytes = 16;

  virtual ~CLxepUDPSocket() = default;
  // Address in network order, port in host order.
  virtual bool Open(std::uint32_t localAddress, std::uint16_t localPort, LxepUdpResult& result) = 0;
  virtual bool Open(std::uint16_t localPort, LxepUdpResult& result) = 0;
  virtual bool Reopen(LxepUdpResult& result) = 0;
  virtual void Close(LxepUdpResult& result) = 0;
  // Converts the message (host order, as many words as its length word says) to network order
  // in place, then sends it.
  virtual bool SendMessage(std::uint32_t address, std::uint16_t port, std::uint32_t* message,
                           LxepUdpResult& result) = 0;
  // Receives one message into a buffer of at least 512 bytes, converted to host order.
  virtual bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                              LxepUdpResult& result) = 0;
  virtual bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                              LxepUdpResult& result, std::uint32_t& senderAddress) = 0;
  virtual bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                              LxepUdpResult& result, std::uint32_t& senderAddress,
                              std::uint16_t& senderPort) = 0;
  virtual bool SendAndReceive(std::uint32_t address, std::uint16_t port, std::uint32_t* message,
                              std::uint32_t* reply, std::uint32_t timeoutMs,
                              LxepUdpResult& result) = 0;
};

class CLxepUDPSocketWin : public CLxepUDPSocket {
 public:
  CLxepUDPSocketWin() = default;
  CLxepUDPSocketWin(const CLxepUDPSocketWin&) = delete;
  CLxepUDPSocketWin& operator=(const CLxepUDPSocketWin&) = delete;
  ~CLxepUDPSocketWin() override;

  bool Open(std::uint32_t localAddress, std::uint16_t localPort, LxepUdpResult& result) override;
  bool Open(std::uint16_t localPort, LxepUdpResult& result) override;
  bool Reopen(LxepUdpResult& result) override;
  void Close(LxepUdpResult& result) override;
  bool SendMessage(std::uint32_t address, std::uint16_t port, std::uint32_t* message,
                   LxepUdpResult& result) override;
  bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                      LxepUdpResult& result) override;
  bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs, LxepUdpResult& result,
                      std::uint32_t& senderAddress) override;
  bool ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs, LxepUdpResult& result,
                      std::uint32_t& senderAddress, std::uint16_t& senderPort) override;
  bool SendAndReceive(std::uint32_t address, std::uint16_t port, std::uint32_t* message,
                      std::uint32_t* reply, std::uint32_t timeoutMs,
                      LxepUdpResult& result) override;

  // A message already in network order.
  virtual bool SendRaw(std::uint32_t address, std::uint16_t port, const std::uint32_t* message,
                       LxepUdpResult& result);
  // One message left in network order; sender address in network order, port in host order.
  virtual bool ReceiveRaw(std::uint32_t* buffer, std::uint32_t timeoutMs, LxepUdpResult& result,
                          std::uint32_t& senderAddress, std::uint16_t& senderPort);
  virtual bool TransactRaw(std::uint32_t address, std::uint16_t port,
                           const std::uint32_t* message, std::uint32_t* reply,
                           std::uint32_t timeoutMs, LxepUdpResult& result);

  bool IsOpen() const { return m_link.IsOpen(); }
  // The bound port (host order), 0 while closed.
  std::uint16_t GetLocalPort() const { return m_localPort; }
  // Datagrams dropped because they came faster than they were read.
  std::uint64_t DroppedDatagrams() const { return m_link.Dropped(); }

 private:
  // Reports the failure that ended receiving and opens the socket again on its address and
  // port, so that the next receive hears the peers again.
  bool ReceiveFailed(LxepUdpResult& result);

  lx::net::UdpLink m_link;
  std::uint32_t m_localAddress = 0;  // network order, as opened
  std::uint16_t m_localPort = 0;
};
