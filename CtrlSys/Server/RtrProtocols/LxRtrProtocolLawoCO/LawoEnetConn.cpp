#include "LxRtrProtocolLawoCO/LawoEnetConn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "RtrProtocolFramework/TcpRouterSocket.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds TimeUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

}  // namespace

bool CLawoEnetConn::OpenTCPSocket(std::uint16_t port, std::uint32_t address) {
  m_port = port;
  m_address = address;
  CloseSocket();
  const int socket = lx::rtrprotocol::ConnectTcp(address, port, kConnectTimeout);
  if (socket < 0) {
    m_log.Log(llmLxErrors, "Connect failed for " + lx::rtrprotocol::DottedAddress(address) +
                               " WSAGetLastError() = " + std::to_string(errno));
    return false;
  }
  m_socket = socket;
  m_log.Log(llmLxAllEvents, "Connected to " + lx::rtrprotocol::DottedAddress(address));
  return true;
}

bool CLawoEnetConn::CloseSocket() {
  const int socket = m_socket.exchange(-1);
  if (socket < 0) return false;
  m_log.Log(llmLxAllEvents, "Closed socket " + std::to_string(socket));
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  return true;
}

bool CLawoEnetConn::SendLawoMesssage(CLawoMessage& message) {
  if (!message.HasBuffer() || message.GetHeader_l() <= 0) return false;
  message.SetLinkByte(m_linkByte);
  message.CopyHeaderToData();
  const int socket = m_socket.load();
  if (socket < 0) return false;
  if (lx::rtrprotocol::SendAll(socket, message.Data())) return true;
  m_log.Log(llmLxErrors, "send() failed in CLawoEnetConn::SendLawoMesssage WSAGetLastError() = " + std::to_string(errno));
  CloseSocket();
  return false;
}

CLawoEnetConn::Wait CLawoEnetConn::WaitReadable(Clock::time_point deadline) {
  const int ready = lx::rtrprotocol::WaitReadable(m_socket.load(), TimeUntil(deadline));
  if (ready < 0) return Wait::kFailed;
  return ready == 0 ? Wait::kTimedOut : Wait::kReady;
}

CLawoEnetConn::Wait CLawoEnetConn::ReceiveExact(std::uint8_t* buffer, std::size_t count, Clock::time_point deadline) {
  for (std::size_t received = 0; received < count;) {
    const Wait wait = WaitReadable(deadline);
    if (wait != Wait::kReady) return wait;
    const ssize_t n = ::recv(m_socket.load(), buffer + received, count - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Wait::kFailed;  // the router closed the connection, or it broke
    received += static_cast<std::size_t>(n);
  }
  return Wait::kReady;
}

int CLawoEnetConn::ReceiveLawoMessage(CLawoMessage& message, std::uint32_t timeoutMs) {
  // One deadline for the whole wait: a router that keeps sending keep-alives cannot hold the
  // caller beyond it.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    if (!IsOpen()) return -1;
    const Wait header = ReceiveExact(message.Header(), lawo::kHeaderSize, deadline);
    if (header == Wait::kTimedOut) {
      m_log.Log(llmLxErrors, "ReceiveLawoMessage timeout " + std::to_string(timeoutMs) + " ms.\n");
      return 0;
    }
    if (header == Wait::kFailed) {
      m_log.Log(llmLxErrors, "recv() of msg header failed in CLawoEnetConn::ReceiveLawoMessage:\n\t WSAGetLastError() = " +
                                 std::to_string(errno));
      CloseSocket();  // the stream has lost its place
      return -1;
    }
    message.AllocateDataBuffer();
    message.CopyHeaderToData();
    const std::int16_t length = message.GetHeader_l();
    // No length, or one that reads negative: where the next message starts is unknown.
    if (length <= 0) {
      CloseSocket();
      return -1;
    }
    if (length > static_cast<std::int16_t>(lawo::kHeaderSize)) {
      const Wait body = ReceiveExact(message.Data().data() + lawo::kHeaderSize, length - lawo::kHeaderSize, deadline);
      if (body != Wait::kReady) {
        m_log.Log(llmLxErrors, "recv() of msg data failed in CLawoEnetConn::ReceiveLawoMessage WSAGetLastError() = " +
                                   std::to_string(errno));
        CloseSocket();
        return body == Wait::kTimedOut ? 0 : -1;
      }
    }
    if (message.IsMessage(lawo::kKeepAlive, lawo::kKeepAliveSub)) {
      m_log.Log(llmLxDebug, "CLawoEnetConn::ReceiveLawoMessage: Received Keep Alive\n");
      if (!SendLawoMesssage(message)) return -1;
      m_log.Log(llmLxDebug, "CLawoEnetConn::ReceiveLawoMessage: Replied to Keep Alive\n");
      continue;
    }
    if (message.IsMessage(lawo::kInitialisation, lawo::kInitialisationReply)) {
      m_linkByte = message.GetBodyByte(lawo::kLinkByteOffset);
    }
    return 1;
  }
}
