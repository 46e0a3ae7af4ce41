/*
 * Takes diagnostics clients in on the network loop and answers them one after another on a thread
 * of its own. An admitted connection goes to the back of a queue guarded by m_queueLock; the
 * serving thread takes the front one and stays with it until the client leaves, fails or goes
 * idle, or the server stops. Each turn reads a request, logs it and sends its responses in order.
 * Both sides meet only in the queue and in m_stop, so stopping has to end the accepting first,
 * then wake and join the thread.
 */
#include "DiagnosticsServer.h"

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/SharedIoContext.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/Hybrid/Frame/FrameSocket.h"
#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

// Bounds one wait of a read as well as of a send. The serving thread looks at m_stop between
// reads, so a larger value makes Stop slower.
constexpr int kWaitMs = 500;

// Gives null for a type without a text, such as kGetControlCards; the request is then answered
// without a receipt in the log. The texts end in a space because the caller appends the router
// key.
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

// A missing value counts as 0, so the port stays closed to the network unless the setting is there
// and not zero.
bool DiagnosticsServer::DiagnosticsPortOpen() {
  const auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ);
  return key.ReadDword("HybridDiagnosticsPortOpen").value_or(0) != 0;
}

bool DiagnosticsServer::Start(std::uint16_t port, bool openToNetwork) {
  // The limit is 1 + 4 = 5 connections: the one being served and those in the queue.
  const lx::net::Admission who = openToNetwork ? lx::net::Admission::Anyone() : lx::net::Admission::LoopbackOnly();
  m_acceptor = std::make_unique<lx::net::TcpAcceptor>(
      lx::net::SharedIoContext(), who.And(lx::net::Admission::AtMost(1 + kWaitingClients)),
      [this](std::shared_ptr<lx::net::TcpConnection> connection) { Accepted(std::move(connection)); },
      [this](const lx::net::Ipv4Endpoint& peer, const std::string& admission) {
        m_log.Log(kWarnings, "ZRKD Server: Refused ZRKD client connection from " + lx::net::FormatIpv4(peer.address) +
                                 " (" + admission + ")");
      },
      [this](const std::error_code& error, bool listening) {
        m_log.Log(kErrors, "ZRKD: Server accept failed (" + error.message() + ")" +
                               (listening ? "" : "; no longer listening"));
      });
  // Address 0 binds every interface. Without openToNetwork the bind itself is to loopback, besides
  // the admission rule above.
  const lx::net::Ipv4Endpoint local{openToNetwork ? 0 : lx::net::kLoopbackAddress, port};
  if (const std::error_code failed = m_acceptor->Listen(local)) {
    m_log.Log(kWarnings, "ZRKD Server: Unable to bind listening socket in diagnostics: Error: " +
                             std::to_string(failed.value()));
    m_acceptor.reset();
    return false;
  }
  // Read back from the acceptor because the port asked for may be 0. It is set before the thread
  // starts, since Serve reads it without a lock.
  m_boundPort = m_acceptor->LocalEndpoint().port;
  m_log.Log(kSystemEvents, "ZRKD Server: Listening for ZRKD client connection on port " + std::to_string(m_boundPort) +
                               (openToNetwork ? "" : " (this host only)"));
  // A client accepted before this point is not missed: NextClient checks the queue before it
  // sleeps.
  m_thread = std::thread([this] { Serve(); });
  return true;
}

// May be called again, as the destructor does after an explicit Stop, and without a successful
// Start: there is then no acceptor to drop and no thread to join.
void DiagnosticsServer::Stop() {
  m_acceptor.reset();  // no client joins the queue after this
  {
    // m_stop is atomic, but it is still set under the lock. Otherwise it could change just after
    // NextClient found it false and before it slept; the notification would be lost and the join
    // would never return.
    const std::lock_guard lock(m_queueLock);
    m_stop = true;
  }
  m_queued.notify_all();
  if (m_thread.joinable()) m_thread.join();
  // Needs no lock: the acceptor and the serving thread, the queue's other users, are both gone.
  m_waiting.clear();
}

void DiagnosticsServer::Accepted(std::shared_ptr<lx::net::TcpConnection> connection) {
  {
    const std::lock_guard lock(m_queueLock);
    m_waiting.push_back(std::move(connection));
  }
  m_queued.notify_one();
}

std::shared_ptr<lx::net::TcpConnection> DiagnosticsServer::NextClient() {
  std::unique_lock lock(m_queueLock);
  m_queued.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
  // Stopping goes before waiting clients; those still queued are dropped by Stop unanswered.
  if (m_stop) return nullptr;
  std::shared_ptr<lx::net::TcpConnection> next = std::move(m_waiting.front());
  m_waiting.pop_front();
  return next;
}

void DiagnosticsServer::Serve() {
  while (std::shared_ptr<lx::net::TcpConnection> connection = NextClient()) {
    // Taken before the connection is moved away, because the closing log line needs it too.
    const std::string text = lx::net::FormatIpv4(connection->Peer().address);
    const std::string port = std::to_string(m_boundPort);
    m_log.Log(kSystemEvents, "ZRKD Server: Accepted ZRKD client connection from " + text + " on port " + port);
    ServeClient(std::move(connection), text);
    m_log.Log(kSystemEvents, "ZRKD Server: Closed ZRKD client connection from " + text + " on port " + port);
  }
}

// Serves one client until it closes, fails or stays idle too long, or until the server stops.
// Other failures cost only the message concerned.
void DiagnosticsServer::ServeClient(std::shared_ptr<lx::net::TcpConnection> connection, const std::string& peer) {
  FrameSocket client;
  client.Adopt(std::move(connection));
  auto lastRequest = std::chrono::steady_clock::now();
  while (!m_stop) {
    zrkd::Message request;
    const int status = zrkd::ReadMessage(client, kWaitMs, request);
    if (status == kLinkTimedOut) {
      // The idle limit is checked only when a read times out, so it is overrun by up to about one
      // wait. With a limit of 1000 ms, the timeout near 500 ms continues and one at or past 1000
      // ms closes.
      if (std::chrono::steady_clock::now() - lastRequest < m_idleLimit) continue;
      m_log.Log(kWarnings, "ZRKD(" + peer + "): No request for " + std::to_string(m_idleLimit.count()) +
                               " ms: the connection is closed for the next client");
      return;
    }
    // Also restarts the idle time for a message that arrived damaged, as only a timeout counts as
    // silence.
    lastRequest = std::chrono::steady_clock::now();
    if (status != kLinkOk) {
      m_log.Log(kWarnings, "ZRKD(" + peer + "): Problem receiving ZRKD message, status: " + LinkStatusText(status));
      if (status == kLinkClosed || status == kLinkReadError) return;
      continue;  // the next read finds the next message by its magic
    }
    m_log.Log(kDebug, "RX: " + zrkd::FormatHex(zrkd::Encode(request), 2000));
    if (const char* receipt = ReceiptText(request.header[zrkd::kType])) {
      // Clears are logged as transactions because they change the router; the other requests only
      // read it.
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
