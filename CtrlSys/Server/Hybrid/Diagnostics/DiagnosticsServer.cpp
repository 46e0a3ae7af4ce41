#include "DiagnosticsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/Hybrid/Frame/FrameSocket.h"
#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

constexpr int kWaitMs = 500;

const char* ReceiptText(std::uint32_t type) {
  switch (type) {
    case zrkd::kGetConfig: return " ZRKDiagnostics:Received Get Config Message for ";
    case zrkd::kGetStatus: return " ZRKDiagnostics:Received Get Status Message for ";
    case zrkd::kGetDisembedders: return " ZRKDiagnostics:Received Get Disembedders Message for ";
    case zrkd::kGetEmbedders: return " ZRKDiagnostics:Received Get Embedders Message for ";
    case zrkd::kClearDisembedder: return " ZRKDiagnostics:Received Clear Disembedder Message for ";
    case zrkd::kClearEmbedder: return " ZRKDiagnostics:Received Clear Embedder Message for ";
    case zrkd::kGetLevelInfo: return " ZRKDiagnostics:Received Get Level Info Message for ";
    case zrkd::kGetXpts: return " ZRKDiagnostics:Received Get XPTs Message for ";
    case zrkd::kGetPorts: return " ZRKDiagnostics:Received Get Ports Message for ";
    default: return nullptr;
  }
}

}  // namespace

bool DiagnosticsServer::DiagnosticsPortOpen() {
  const auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ);
  return key.ReadDword("HybridDiagnosticsPortOpen").value_or(0) != 0;
}

bool DiagnosticsServer::Start(std::uint16_t port, bool openToNetwork) {
  m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_listener < 0) {
    m_log.Log(kErrors, "ZRKD: Create listen socket failed in HandleZRKDConnection");
    return false;
  }
  const int on = 1;
  ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(openToNetwork ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listener, 4) != 0) {
    m_log.Log(kWarnings, "ZRKD Server: Unable to bind listening socket in diagnostics: Error: " + std::to_string(errno));
    ::close(m_listener);
    m_listener = -1;
    return false;
  }
  socklen_t length = sizeof address;
  ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
  m_boundPort = ntohs(address.sin_port);
  m_log.Log(kSystemEvents, "ZRKD Server: Listening for ZRKD client connection on port " + std::to_string(m_boundPort) +
                               (openToNetwork ? "" : " (this host only)"));
  m_thread = std::thread([this] { Serve(); });
  return true;
}

void DiagnosticsServer::Stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listener >= 0) ::close(m_listener);
  m_listener = -1;
}

void DiagnosticsServer::Serve() {
  while (!m_stop) {
    pollfd pfd{m_listener, POLLIN, 0};
    if (::poll(&pfd, 1, kWaitMs) <= 0) continue;  // the stop is seen between waits
    sockaddr_in peerAddress{};
    socklen_t length = sizeof peerAddress;
    const int fd = ::accept4(m_listener, reinterpret_cast<sockaddr*>(&peerAddress), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      m_log.Log(kErrors, "ZRKD: Server accept failed (" + std::to_string(fd) + ")");
      continue;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peerAddress.sin_addr, text, sizeof text);
    const std::string port = std::to_string(m_boundPort);
    m_log.Log(kSystemEvents, std::string("ZRKD Server: Accepted ZRKD client connection from ") + text + " on port " + port);
    ServeClient(fd, text);
    m_log.Log(kSystemEvents, std::string("ZRKD Server: Closed ZRKD client connection from ") + text + " on port " + port);
  }
}

void DiagnosticsServer::ServeClient(int fd, const std::string& peer) {
  FrameSocket client;
  client.Adopt(fd);
  auto lastRequest = std::chrono::steady_clock::now();
  while (!m_stop) {
    zrkd::Message request;
    const int status = zrkd::ReadMessage(client, kWaitMs, request);
    if (status == kLinkTimedOut) {
      if (std::chrono::steady_clock::now() - lastRequest < m_idleLimit) continue;
      m_log.Log(kWarnings, "ZRKD(" + peer + "): No request for " + std::to_string(m_idleLimit.count()) +
                               " ms: the connection is closed for the next client");
      return;
    }
    lastRequest = std::chrono::steady_clock::now();
    if (status != kLinkOk) {
      m_log.Log(kWarnings, "ZRKD(" + peer + "): Problem receiving ZRKD message, status: " + LinkStatusText(status));
      if (status == kLinkClosed || status == kLinkReadError) return;
      continue;  // the next read finds the next message by its magic
    }
    m_log.Log(kDebug, "RX: " + zrkd::FormatHex(zrkd::Encode(request), 2000));
    if (const char* receipt = ReceiptText(request.header[zrkd::kType])) {
      const bool clear = request.header[zrkd::kType] == zrkd::kClearDisembedder ||
                         request.header[zrkd::kType] == zrkd::kClearEmbedder;
      m_log.Log(clear ? kTransactions : kAllEvents, "ZRKD(" + peer + "):" + receipt + std::to_string(request.header[zrkd::kKey]));
    }
    for (const zrkd::Message& response : AnswerDiagnosticsRequest(request, m_routers, peer, m_log)) {
      const std::vector<std::uint8_t> bytes = zrkd::Encode(response);
      m_log.Log(kAllEvents, "TX:" + zrkd::FormatHex(bytes, 120));
      if (const int sent = client.SendAll(bytes.data(), bytes.size(), kWaitMs); sent != kLinkOk) {
        m_log.Log(kErrors, "SendZRKDResponse: SendMsg failed: " + LinkStatusText(sent));
        if (sent == kLinkClosed || sent == kLinkWriteError) return;
      }
    }
  }
}

}  // namespace lx::hybrid
