#include "ExternalItf/NativeProtocol/NpServer.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <span>
#include <thread>

#include "Platform/Sys/TickCount.h"

namespace lx::np {
namespace {

constexpr std::size_t kMaxWorkers = 4;
// The most candidate frames (SOH and EOT at least) one read of the connection can hold, all
// queued even when the peer is held back after it.
constexpr std::size_t kChunkFrames = 16384 / 2;

bool SetClock(const std::tm& local) {
  std::tm copy = local;
  const std::time_t when = std::mktime(&copy);
  if (when == static_cast<std::time_t>(-1)) return false;
  const timespec now{when, 0};
  return clock_settime(CLOCK_REALTIME, &now) == 0;
}

NpSessionServices SessionServices(std::function<bool(const std::string&)> send, const NpLogSink& log,
                                  bool clockSettable) {
  NpSessionServices services;
  services.send = std::move(send);
  services.log = log;
  services.setClock = [clockSettable](const std::tm& local) { return clockSettable && SetClock(local); };
  services.pause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
  return services;
}

}  // namespace

struct NpConnection::Served : std::enable_shared_from_this<Served> {
  Served(const extitf::CTcpListener::Peer& accepted, INpLink& link, NpLogSink sink, bool clockSettable,
         extitf::RequestWorkers::Queue queue)
      : connection(accepted.connection),
        link(link),
        peer(accepted.addressText),
        log(std::move(sink)),
        requests(std::move(queue)),
        reader(link.Modes().pembrin),
        session(link, SessionServices([this](const std::string& frame) { return SendFrame(frame); }, log,
                                      clockSettable)) {}

  // Loop thread: the frames of the bytes, each queued as a request.
  void Received(std::span<const std::uint8_t> bytes);
  // A worker: one request, then the peer read on once half of what waited is done.
  void Handle(const std::string& frame);
  bool SendFrame(const std::string& frame);
  // Loop thread: the peer ended its sending. Every request read before is carried out and
  // answered; the connection closes once the last answer went to the system.
  void InputEnded();
  // A worker, after the peer's last request: closes now, or once what is queued has been sent.
  void CloseAfterAnswers();
  // Loop thread: every queued byte went to the system.
  void Drained();
  // Logs why the peer is let go and closes its connection, once (any thread).
  // A peer's normal close is told at System Events, anything else at Warnings.
  void End(const std::string& why, LxLocalLogMode level = llmLxWarnings);

  const std::shared_ptr<lx::net::TcpConnection> connection;
  INpLink& link;
  const std::string peer;
  const NpLogSink log;
  extitf::RequestWorkers::Queue requests;
  NpFrameReader reader;  // the loop's
  NpSession session;     // the workers', one request at a time
  std::atomic<bool> heldBack{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> closeWhenDrained{false};
  std::atomic<std::uint64_t> lostRequests{0};
};

void NpConnection::Served::Received(std::span<const std::uint8_t> bytes) {
  reader.Feed(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  while (std::optional<std::string> frame = reader.Next()) {
    if (!requests.Post([served = shared_from_this(), frame = std::move(*frame)] { served->Handle(frame); })) {
      const std::uint64_t lost = ++lostRequests;
      if ((lost & (lost - 1)) == 0) {
        log(llmLxErrors, "Requests of " + peer + " not carried out, too many waiting: " + std::to_string(lost) + " so far");
      }
    }
  }
  if (requests.Pending() < kPendingLimit || heldBack.load()) return;
  connection->PauseReading();
  heldBack = true;
  // The workers may have caught up in between, without a pause to end.
  if (requests.Pending() <= kPendingLimit / 2 && heldBack.exchange(false)) connection->ResumeReading();
}

void NpConnection::Served::Handle(const std::string& frame) {
  session.HandleFrame(frame);
  if (requests.Pending() <= kPendingLimit / 2 + 1 && heldBack.exchange(false)) connection->ResumeReading();
}

bool NpConnection::Served::SendFrame(const std::string& frame) {
  if (ended) return false;
  if (connection->Send(std::vector<std::uint8_t>(frame.begin(), frame.end()))) return true;
  if (!connection->IsOpen()) {
    // The peer closed before it had its answers: its own choice, not a fault here.
    End("send, the peer closed before its answer", llmLxSystemEvents);
  } else if (!ended) {
    // The peer takes no answers (or is gone): what it asks for next would go unanswered too.
    log(llmLxErrors, "We could not send a response (" + std::to_string(connection->RefusedSends()) +
                         " refused, the peer does not read them), closing Socket.");
    End({});
  }
  return false;
}

void NpConnection::Served::InputEnded() {
  if (requests.Post([served = shared_from_this()] { served->CloseAfterAnswers(); })) return;
  // No room even for the close: the requests past the bound were counted as lost already.
  End("recv, closed gracefully by " + peer + " with too many requests waiting", llmLxSystemEvents);
}

void NpConnection::Served::CloseAfterAnswers() {
  closeWhenDrained = true;
  if (connection->QueuedBytes() == 0) End("recv, closed gracefully by " + peer, llmLxSystemEvents);
}

void NpConnection::Served::Drained() {
  if (closeWhenDrained && connection->QueuedBytes() == 0) End("recv, closed gracefully by " + peer, llmLxSystemEvents);
}

void NpConnection::Served::End(const std::string& why, LxLocalLogMode level) {
  if (ended.exchange(true)) return;
  // One line: why the connection ends, and how the handler leaves.
  const std::string leaving = link.ControllerActive() ? "Leaving Tessel/MCPU Request handler, socket closed by remote host."
                                                      : "Leaving Tessel/MCPU Request handler, Controller went INACTIVE";
  log(level, why.empty() ? leaving : "Tessel/MCPU Request handler: RX loop: " + why + "; " + leaving);
  connection->Close();
}

NpConnection::NpConnection(const extitf::CTcpListener::Peer& peer, INpLink& link, NpLogSink log, bool clockSettable,
                           extitf::RequestWorkers& workers)
    : m_served(std::make_shared<Served>(peer, link, std::move(log), clockSettable,
                                        workers.MakeQueue(kPendingLimit + kChunkFrames))),
      m_idle(*peer.loop) {
  // The NUL-padding peers stay however long they are quiet.
  const std::chrono::milliseconds idleLimit =
      link.Modes().pembrin ? std::chrono::milliseconds(0) : peer.idleLimit;
  const auto restartIdle = [this, idleLimit] {
    if (idleLimit.count() > 0) m_idle.Start(idleLimit, [this] { m_served->End("select, TIMEOUT " + m_served->peer); });
  };
  restartIdle();
  m_served->connection->Start(
      {[this, restartIdle](std::span<const std::uint8_t> bytes) {
         restartIdle();
         m_served->Received(bytes);
       },
       [this](const std::error_code& why) {
         m_idle.Cancel();
         m_served->End("recv, SOCKET_ERROR " + std::to_string(why.value()));
       },
       [this] {
         m_idle.Cancel();
         m_served->InputEnded();
       },
       [this] { m_served->Drained(); }});
}

NpConnection::~NpConnection() {
  m_served->ended = true;  // closed by the server: nothing more is logged
  m_served->requests.Close();
  m_served->connection->Close();
  m_idle.Cancel();
}

NpServer::NpServer(std::vector<NpController*> links, NpServerSettings settings, NpAppLogSink log)
    : m_links(std::move(links)),
      m_settings(std::move(settings)),
      m_log(std::move(log)),
      m_strangers([this](LxLocalLogMode level, const std::string& text) { m_log(0, level, text); },
                  llmLxSystemEvents, "NP Service refused peers of unknown addresses"),
      m_early([this](LxLocalLogMode level, const std::string& text) { m_log(0, level, text); }, llmLxSystemEvents,
              "NP Service refused peers before their application was ready"),
      m_workers(std::clamp<std::size_t>(m_links.size(), 1, kMaxWorkers)),
      m_listener(extitf::CTcpListener::Lifetime{.idleLimit = m_settings.idleLimit},
                 [this](const extitf::CTcpListener::Peer& peer) { return Admit(peer); },
                 [this](const extitf::CTcpListener::Peer& peer, int appId, bool replaced) {
                   return Serve(peer, appId, replaced);
                 },
                 [this](LxLocalLogMode level, const std::string& text) { m_log(0, level, "NP Service: " + text); },
                 [this] {
                   m_strangers.Flush(GetTickCount());
                   m_early.Flush(GetTickCount());
                 },
                 extitf::CTcpListener::Handover::kConnection) {
  m_log(0, llmLxSystemEvents, "Tessel/ZMX2400 PeerServer starting");
  for (NpController* link : m_links) {
    link->SetPeerShutdown([this, appId = link->AppId()] { CloseConnection(appId); });
  }
}

NpServer::~NpServer() {
  for (NpController* link : m_links) link->SetPeerShutdown(nullptr);
  m_listener.Stop();
  m_workers.Stop();  // the requests under way end before the links they use
}

bool NpServer::Start() {
  int error = 0;
  if (!m_listener.Start(m_settings.listenAddress, m_settings.port, &error)) {
    m_log(0, llmLxErrors, "Peer server's bind-socket returned error " + std::to_string(error) + " (" +
                              m_settings.listenAddress + ":" + std::to_string(m_settings.port) + ")");
    return false;
  }
  m_log(0, llmLxSystemEvents, "NP Interface: Waiting for incoming connections on port " + std::to_string(m_listener.Port()));
  return true;
}

std::optional<int> NpServer::Admit(const extitf::CTcpListener::Peer& accepted) {
  const std::string& peer = accepted.addressText;
  NpController* link = nullptr;
  std::string targets;
  for (NpController* candidate : m_links) {
    if (candidate->PeerAddress() == peer) {
      link = candidate;
      break;
    }
    targets += (targets.empty() ? "[" : ", [") + candidate->PeerAddress() + "]";
  }
  if (link == nullptr) {
    m_strangers.Write("NP Service App IP Addresses don't match: Remote IP: [" + peer + "], Target IP: " + targets,
                      GetTickCount());
    return std::nullopt;
  }
  if (!link->Initialised() || !link->ControllerActive()) {
    m_early.Write("NP Interface: refused " + peer + ", its application is not connected to an active controller yet",
                  GetTickCount());
    return std::nullopt;
  }
  return link->AppId();
}

NpController* NpServer::LinkOf(std::int32_t appId) const {
  for (NpController* link : m_links) {
    if (link->AppId() == appId) return link;
  }
  return nullptr;
}

std::unique_ptr<extitf::CTcpListener::Connection> NpServer::Serve(const extitf::CTcpListener::Peer& accepted,
                                                                  std::int32_t appId, bool replaced) {
  const std::string& peer = accepted.addressText;
  if (replaced) m_log(appId, llmLxSystemEvents, "NP Interface: deleted previous instance for the device at " + peer);
  m_log(appId, llmLxSystemEvents,
        "NP Interface: accepted remote connection from " + peer + " on port " + std::to_string(accepted.port));
  return std::make_unique<NpConnection>(
      accepted, *LinkOf(appId),
      [this, appId](LxLocalLogMode level, const std::string& text) { m_log(appId, level, text); },
      m_settings.clockSettable, m_workers);
}

void NpServer::CloseConnection(std::int32_t appId) {
  if (m_listener.EndConnection(appId)) {
    m_log(appId, llmLxWarnings, "Watchdog Thread: Shutting down Tessel/ZMX2400 Response handler: App ID " +
                                    std::to_string(appId));
  }
}

}  // namespace lx::np
