#include "ExternalItf/NativeProtocol/NpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Platform/Sys/TickCount.h"

namespace lx::np {
namespace {

constexpr std::size_t kReadBytes = 1452;

void Wake(int eventFd) {
  const std::uint64_t one = 1;
  (void)!write(eventFd, &one, sizeof one);
}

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

NpConnection::NpConnection(const extitf::CTcpListener::Peer& peer, INpLink& link, NpLogSink log, bool clockSettable)
    : m_socket(peer.fd),
      m_wake(eventfd(0, EFD_CLOEXEC)),
      m_link(link),
      m_peer(peer.addressText),
      m_log(std::move(log)),
      m_idleLimit(peer.idleLimit),
      m_session(link, SessionServices([this](const std::string& frame) { return SendFrame(frame); }, m_log,
                                      clockSettable)),
      m_thread([this] { Serve(); }) {}

NpConnection::~NpConnection() {
  Wake(m_wake);
  m_thread.join();
  close(m_socket);
  close(m_wake);
}

bool NpConnection::SendFrame(const std::string& frame) {
  if (m_broken) return false;
  std::size_t sent = 0;
  while (sent < frame.size()) {
    const ssize_t n = send(m_socket, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_log(llmLxErrors, "We could not send a response (Socket error " + std::to_string(errno) + "), closing Socket.");
      m_broken = true;
      shutdown(m_socket, SHUT_RDWR);
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void NpConnection::Serve() {
  NpFrameReader reader(m_link.Modes().pembrin);
  // The NUL-padding peers stay however long they are quiet.
  const bool idleEnds = !m_link.Modes().pembrin && m_idleLimit.count() > 0;
  std::string why;
  while (!m_broken) {
    pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake, POLLIN, 0}};
    const int ready = poll(fds, 2, idleEnds ? static_cast<int>(m_idleLimit.count()) : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      why = "select, SOCKET_ERROR " + std::to_string(errno);
      break;
    }
    if (fds[1].revents != 0) return;  // closed by the server
    if (ready == 0) {
      why = "select, TIMEOUT " + m_peer;
      break;
    }
    char buffer[kReadBytes];
    const ssize_t n = recv(m_socket, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      why = "recv, closed gracefully by " + m_peer;
      break;
    }
    if (n < 0) {
      why = "recv, SOCKET_ERROR " + std::to_string(errno);
      break;
    }
    reader.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (auto frame = reader.Next()) m_session.HandleFrame(*frame);
  }
  if (!why.empty()) m_log(llmLxWarnings, "Tessel/MCPU Request handler: RX loop: " + why);
  m_log(llmLxWarnings, m_link.ControllerActive() ? "Leaving Tessel/MCPU Request handler, socket closed by remote host."
                                                 : "Leaving Tessel/MCPU Request handler, Controller went INACTIVE");
  shutdown(m_socket, SHUT_RDWR);
}

NpServer::NpServer(std::vector<NpController*> links, NpServerSettings settings, NpAppLogSink log)
    : m_links(std::move(links)),
      m_settings(std::move(settings)),
      m_log(std::move(log)),
      m_strangers([this](LxLocalLogMode level, const std::string& text) { m_log(0, level, text); },
                  llmLxSystemEvents, "NP Service refused peers of unknown addresses"),
      m_early([this](LxLocalLogMode level, const std::string& text) { m_log(0, level, text); }, llmLxSystemEvents,
              "NP Service refused peers before their application was ready"),
      m_listener(extitf::CTcpListener::Lifetime{.idleLimit = m_settings.idleLimit},
                 [this](const extitf::CTcpListener::Peer& peer) { return Admit(peer); },
                 [this](const extitf::CTcpListener::Peer& peer, int appId, bool replaced) {
                   return Serve(peer, appId, replaced);
                 },
                 [this](LxLocalLogMode level, const std::string& text) { m_log(0, level, "NP Service: " + text); },
                 [this] {
                   m_strangers.Flush(GetTickCount());
                   m_early.Flush(GetTickCount());
                 }) {
  m_log(0, llmLxSystemEvents, "Tessel/ZMX2400 PeerServer starting");
  for (NpController* link : m_links) {
    link->SetPeerShutdown([this, appId = link->AppId()] { CloseConnection(appId); });
  }
}

NpServer::~NpServer() {
  for (NpController* link : m_links) link->SetPeerShutdown(nullptr);
  m_listener.Stop();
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
      m_settings.clockSettable);
}

void NpServer::CloseConnection(std::int32_t appId) {
  if (m_listener.EndConnection(appId)) {
    m_log(appId, llmLxWarnings, "Watchdog Thread: Shutting down Tessel/ZMX2400 Response handler: App ID " +
                                    std::to_string(appId));
  }
}

}  // namespace lx::np
