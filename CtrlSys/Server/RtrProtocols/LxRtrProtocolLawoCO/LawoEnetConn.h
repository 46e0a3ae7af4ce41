// The Lawo messages over the plug-in's TCP link: send, and receive one message within a
// time-out, answering the router's keep-alives on the way. The link byte of the router's last
// initialisation reply goes into every message sent. A message that cannot be read whole closes
// the link: the stream has lost its place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "LxRtrProtocolLawoCO/LawoMessage.h"
#include "RtrProtocolFramework/TcpRouterLink.h"

class CLogFileManager2;

class CLawoEnetConn {
 public:
  CLawoEnetConn(lx::rtrprotocol::CTcpRouterLink& link, CLogFileManager2& log) : m_link(link), m_log(log) {}
  CLawoEnetConn(const CLawoEnetConn&) = delete;
  CLawoEnetConn& operator=(const CLawoEnetConn&) = delete;

  bool IsOpen() const { return m_link.IsOpen(); }
  // Sends the whole message with the link byte; a failed send closes the connection.
  bool SendLawoMesssage(CLawoMessage& message);
  // 1: a message arrived into `message`; 0: none within `timeoutMs` (keep-alives, answered on
  // the way, do not extend it); -1: no connection, or it failed.
  int ReceiveLawoMessage(CLawoMessage& message, std::uint32_t timeoutMs);
  std::uint8_t LinkByte() const { return m_linkByte; }

 private:
  lx::rtrprotocol::CTcpRouterLink& m_link;
  CLogFileManager2& m_log;
  std::uint8_t m_linkByte = 0;
};
