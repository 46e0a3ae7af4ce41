// One TCP connection of the LXEP server, as a port's own subclass sees it: ProcessMessage gets
// each whole message that arrives, builds its reply with the helpers and calls SendReply;
// other threads may send unsolicited messages at any time. The server calls the handlers of
// one connection one at a time; those of different connections run at the same time, so what a
// subclass shares between its connections needs a lock of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "Utilities/LxepServer/LxepReceiveBuffer.h"
#include "Utilities/LxepServer/LxepReply.h"

namespace lx::lxep {
class ConnectionLink;
}

class CLxepIOCPProtocol {
 public:
  explicit CLxepIOCPProtocol(std::uint32_t protocolId);
  virtual ~CLxepIOCPProtocol();
  CLxepIOCPProtocol(const CLxepIOCPProtocol&) = delete;
  CLxepIOCPProtocol& operator=(const CLxepIOCPProtocol&) = delete;

  // A client was taken in; false closes it at once. The base answers true.
  virtual bool OnAccept();
  // The connection ends (closed by the peer, an error, an unfinished message or the server's
  // stop). A subclass that keeps state per connection drops it here and calls the base.
  virtual bool CloseConnection();
  // Sends the reply built with the helpers.
  virtual void SendReply();
  // Sends a whole message of the subclass's own; may be called from any thread, also after the
  // connection ended (then nothing is sent). The bytes are copied only when the socket does not
  // take them at once.
  virtual void SendUnsolicited(std::span<const std::uint8_t> message);
  virtual void ProcessMessage(const lx::lxep::LxepMessage& message) = 0;
  virtual void LogSocketError(const std::string& functionName, const std::error_code& error) = 0;
  virtual void LogMessage(const std::string& text) = 0;
  virtual bool IsVerbose() = 0;

  // Reply helpers, answering the message in hand.
  void InitReplyHeader(std::uint32_t code);
  void SetAckReply();
  void SetErrorReply(std::uint32_t value);
  void SetListReply(std::uint32_t value, std::span<const std::uint32_t> list);
  void AppendIntList(std::span<const std::uint32_t> list);
  void FillStatusList(std::uint32_t n);
  void AppendWideString(const std::string& text);
  lx::lxep::LxepReply& Reply() { return m_reply; }

  std::uint32_t ProtocolId() const { return m_protocolId; }
  // The peer's and this side's IPv4 address, host byte order; dotted form of the peer's.
  std::uint32_t RemoteAddress() const { return m_remoteAddress; }
  std::uint32_t LocalAddress() const { return m_localAddress; }
  std::string RemoteAddressText() const;
  // A number per server for each connection taken in, counting from 1.
  std::uint64_t ConnectionNumber() const { return m_connectionNumber; }

 protected:
  // The connection's next message number, for replies and the subclass's unsolicited messages.
  std::uint32_t NextSequence() { return ++m_sequence; }

 private:
  friend class lx::lxep::ConnectionLink;
  // The text of the verbose trace line of a sent message.
  std::string SentTrace(std::span<const std::uint8_t> bytes) const;
  void Send(std::span<const std::uint8_t> bytes);
  std::shared_ptr<lx::lxep::ConnectionLink> Link();

  const std::uint32_t m_protocolId;
  std::atomic<std::uint32_t> m_sequence{0};
  std::uint32_t m_answeredRaw = 0;  // word 1 of the message in hand, as received
  lx::lxep::LxepReply m_reply;
  std::uint32_t m_remoteAddress = 0;
  std::uint32_t m_localAddress = 0;
  std::uint64_t m_connectionNumber = 0;

  std::mutex m_linkLock;
  std::weak_ptr<lx::lxep::ConnectionLink> m_link;
};

// Makes the connection object of each client a port takes in.
class CLxepIOCPProtocolFactory {
 public:
  virtual std::shared_ptr<CLxepIOCPProtocol> Create() = 0;
  virtual ~CLxepIOCPProtocolFactory() = default;
};
