/*
 * Sending stamps the link byte into the header, copies the header over the front of the buffer and
 * hands that buffer to the TCP link. Receiving reads the 8-byte header first, sizes the buffer
 * from its length field, then reads the rest against the same deadline. Keep-alives are answered
 * inside the receive loop, so a caller waiting for an answer is not given them.
 */
#include "LxRtrProtocolLawoCO/LawoEnetConn.h"

#include <string>

#include "Utilities/Log/LogFileManager2.h"

using Read = lx::rtrprotocol::CTcpRouterLink::Read;

bool CLawoEnetConn::SendLawoMesssage(CLawoMessage& message) {
  if (!message.HasBuffer() || message.GetHeader_l() <= 0) return false;
  message.SetLinkByte(m_linkByte);
  // The setters change only the header array, while Send() takes the data buffer, so without this
  // copy the router would not get the new link byte.
  message.CopyHeaderToData();
  if (!m_link.IsOpen()) return false;
  if (m_link.Send(message.Data())) return true;
  m_log.Log(llmLxErrors, "send() failed in CLawoEnetConn::SendLawoMesssage: the connection is gone");
  m_link.Close();
  return false;
}

int CLawoEnetConn::ReceiveLawoMessage(CLawoMessage& message, std::uint32_t timeoutMs) {
  // One deadline for the whole wait: a router that keeps sending keep-alives cannot hold the
  // caller beyond it.
  const auto deadline = lx::rtrprotocol::CTcpRouterLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (!IsOpen()) return -1;
    const Read header = m_link.ReceiveExact(std::span(message.Header(), lawo::kHeaderSize), deadline);
    if (header == Read::kTimedOut) {
      m_log.Log(llmLxErrors, "ReceiveLawoMessage timeout " + std::to_string(timeoutMs) + " ms.\n");
      // The link stays open here, so the caller can try again on the same connection.
      return 0;
    }
    if (header == Read::kClosed) {
      m_log.Log(llmLxErrors, "recv() of msg header failed in CLawoEnetConn::ReceiveLawoMessage: the router closed the connection");
      m_link.Close();
      return -1;
    }
    message.AllocateDataBuffer();
    message.CopyHeaderToData();
    const std::int16_t length = message.GetHeader_l();
    // No length, or one that reads negative: where the next message starts is unknown.
    if (length <= 0) {
      m_link.Close();
      return -1;
    }
    if (length > static_cast<std::int16_t>(lawo::kHeaderSize)) {
      const std::span body(message.Data().data() + lawo::kHeaderSize, static_cast<std::size_t>(length) - lawo::kHeaderSize);
      const Read read = m_link.ReceiveExact(body, deadline);
      if (read != Read::kData) {
        m_log.Log(llmLxErrors, "recv() of msg data failed in CLawoEnetConn::ReceiveLawoMessage");
        m_link.Close();  // the stream has lost its place
        // A time-out in the body returns 0 like a quiet line, but the link is now closed; callers
        // see the difference through IsOpen().
        return read == Read::kTimedOut ? 0 : -1;
      }
    }
    if (message.IsMessage(lawo::kKeepAlive, lawo::kKeepAliveSub)) {
      m_log.Log(llmLxDebug, "CLawoEnetConn::ReceiveLawoMessage: Received Keep Alive\n");
      if (!SendLawoMesssage(message)) return -1;
      m_log.Log(llmLxDebug, "CLawoEnetConn::ReceiveLawoMessage: Replied to Keep Alive\n");
      continue;
    }
    if (message.IsMessage(lawo::kInitialisation, lawo::kInitialisationReply)) {
      // Body offset 37 is byte 45 of the message; a shorter reply makes the link byte 0.
      m_linkByte = message.GetBodyByte(lawo::kLinkByteOffset);
    }
    return 1;
  }
}
