#include "EECPInterface.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "EECPProtocol.h"
#include "EECPServerLinks.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr unsigned kWorkerThreads = 10;
constexpr std::size_t kMaxConnections = 300;
// One address (a host that opens connections in a loop) cannot fill the port: it holds at most
// this many, and the last slots are kept for addresses that hold none.
constexpr std::size_t kMaxConnectionsPerPeer = 128;
constexpr std::size_t kRoomForNewPeers = 32;
constexpr auto kStartDelay = std::chrono::milliseconds(5000);
constexpr auto kMnemonicNoticeDelay = std::chrono::milliseconds(3000);
constexpr const char* kDbNoticeFailure = "Caught unknown exception sending database update notification to client.";
constexpr const char* kMnemonicNoticeFailure = "Caught unknown exception sending mnemonic update notification to client.";

class CEECPProtocolFactory final : public CLxepIOCPProtocolFactory {
 public:
  explicit CEECPProtocolFactory(std::shared_ptr<EECPServices> services) : m_services(std::move(services)) {}
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<CEECPProtocol>(m_services); }

 private:
  std::shared_ptr<EECPServices> m_services;
};

struct ServerState {
  // A delayed notice still pending at the program's end is not sent.
  ~ServerState() {
    {
      std::lock_guard guard(lock);
      stopping = true;
    }
    stopDelayed.notify_all();
    if (delayedNotice.joinable()) delayedNotice.join();
  }

  std::mutex lock;  // the server, the services and the delayed notice
  std::shared_ptr<EECPServices> services;
  std::unique_ptr<CLxepIOCPServer> server;
  std::thread delayedNotice;  // sends the mnemonic notices when they are due
  std::deque<std::chrono::steady_clock::time_point> noticesDue;
  std::condition_variable stopDelayed;
  bool stopping = false;

  std::mutex registryLock;
  std::map<const CEECPProtocol*, std::weak_ptr<CEECPProtocol>> registry;
};

ServerState& State() {
  static ServerState state;
  return state;
}

std::shared_ptr<EECPServices> Services() {
  std::lock_guard guard(State().lock);
  return State().services;
}

// Sends a change notice to every registered connection; one that fails is logged and the
// others are still told. The registry is copied first, so a connection that closes meanwhile
// is skipped and none is sent to outside the registry's lock twice.
void Broadcast(std::uint32_t code, const char* what, const char* failureText) {
  std::vector<std::weak_ptr<CEECPProtocol>> connections;
  {
    std::lock_guard guard(State().registryLock);
    for (const auto& [key, connection] : State().registry) connections.push_back(connection);
  }
  const std::shared_ptr<EECPServices> services = Services();
  for (const auto& weak : connections) {
    try {
      if (const auto connection = weak.lock()) connection->SendChangeNotice(code, what);
    } catch (...) {
      if (services && services->log) services->log->Log(llmLxErrors, failureText);
    }
  }
}

void RunDelayedNotices() {
  ServerState& state = State();
  std::unique_lock wait(state.lock);
  while (!state.stopping) {
    if (state.noticesDue.empty()) {
      state.stopDelayed.wait(wait);
      continue;
    }
    const auto due = state.noticesDue.front();
    if (state.stopDelayed.wait_until(wait, due, [&] { return state.stopping; })) break;
    if (std::chrono::steady_clock::now() < due) continue;
    state.noticesDue.pop_front();
    wait.unlock();
    CEECPInterface::NotifyMnemonicChanged();
    wait.lock();
  }
}

}  // namespace

void CEECPInterface::StartInterface(std::shared_ptr<EECPServices> services) {
  if (!services || !services->localDb) throw std::string("DB point passed to EECPInterface is null");
  ServerState& state = State();
  std::lock_guard guard(state.lock);
  if (state.server) return;
  services->LoadTables();
  const lx::lxep::LxepServerSettings settings = PortSettings(services->log);
  auto server = std::make_unique<CLxepIOCPServer>();
  services->openConnections = [raw = server.get()] { return raw->CountActiveConnections(); };
  if (!server->Start(settings, MakeFactory(services))) {
    throw std::string("The client protocol port " + std::to_string(kPort) + " could not be opened");
  }
  state.services = std::move(services);
  state.server = std::move(server);
  state.stopping = false;
}

// Listening clients (status displays, followers) are quiet for hours: the port closes only
// connections that leave a message unfinished, and keep-alive finds peers that went away.
lx::lxep::LxepServerSettings CEECPInterface::PortSettings(CLogFileManager2* log) {
  lx::lxep::LxepServerSettings settings;
  settings.port = kPort;
  settings.workers = kWorkerThreads;
  settings.maxConnections = kMaxConnections;
  settings.maxConnectionsPerPeer = kMaxConnectionsPerPeer;
  settings.roomForNewPeers = kRoomForNewPeers;
  settings.startDelay = kStartDelay;
  settings.protocolId = lx::eecp::kProtocolId;
  settings.maxMessageBytes = lx::eecp::kMaxFrameLength;
  settings.maxSendBytes = lx::eecp::kMaxFrameLength;
  settings.oversizeReplyError = lx::eecp::kStatusUnreadable;
  settings.admission = lx::lxep::LxepAdmission::AnyAddress();
  settings.log = [log](const std::string& line) {
    if (log != nullptr) log->Log(llmLxSystemEvents, line);
  };
  return settings;
}

std::shared_ptr<CLxepIOCPProtocolFactory> CEECPInterface::MakeFactory(std::shared_ptr<EECPServices> services) {
  return std::make_shared<CEECPProtocolFactory>(std::move(services));
}

void CEECPInterface::StopInterface() {
  ServerState& state = State();
  std::unique_ptr<CLxepIOCPServer> server;
  std::thread delayed;
  {
    std::lock_guard guard(state.lock);
    server = std::move(state.server);
    delayed = std::move(state.delayedNotice);
    state.stopping = true;
    state.noticesDue.clear();
  }
  state.stopDelayed.notify_all();
  if (delayed.joinable()) delayed.join();
  StopRelays();
  if (server) server->Stop();
  std::lock_guard guard(state.registryLock);
  state.registry.clear();
}

void CEECPInterface::RegisterForDbChanges(const std::shared_ptr<CEECPProtocol>& connection) {
  std::lock_guard guard(State().registryLock);
  State().registry[connection.get()] = connection;
}

void CEECPInterface::UnregisterForDbChanges(const CEECPProtocol* connection) {
  std::lock_guard guard(State().registryLock);
  State().registry.erase(connection);
}

void CEECPInterface::NotifyDbChanged() {
  if (const auto services = Services()) services->LoadTables();
  Broadcast(lx::eecp::kNotifyDatabaseChange, "DB change", kDbNoticeFailure);
}

void CEECPInterface::NotifyManualDbChanged() {
  Broadcast(lx::eecp::kManualNotifyDataChange, "manual DB change", kDbNoticeFailure);
}

void CEECPInterface::NotifyMnemonicChanged() {
  Broadcast(lx::eecp::kNotifyMnemonicChange, "mnemonic change", kMnemonicNoticeFailure);
}

void CEECPInterface::NotifyMnemonicChangedLater() {
  ServerState& state = State();
  std::lock_guard guard(state.lock);
  if (state.stopping || !state.server) return;
  state.noticesDue.push_back(std::chrono::steady_clock::now() + kMnemonicNoticeDelay);
  if (!state.delayedNotice.joinable()) state.delayedNotice = std::thread(RunDelayedNotices);
  state.stopDelayed.notify_all();
}
