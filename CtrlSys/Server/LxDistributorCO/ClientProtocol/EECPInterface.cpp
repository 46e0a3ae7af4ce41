#include "EECPInterface.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "EECPProtocol.h"
#include "EECPServerLinks.h"
#include "Utilities/Core/CoalescedWork.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// A take waits for the router to make it (on a level kept on disk, for its record to be durable),
// so a worker is held for that long: enough of them that the takes of many clients are in flight
// together and share the router's disk waits.
constexpr unsigned kWorkerThreads = 32;
constexpr std::size_t kMaxConnections = 300;
// One address (a host that opens connections in a loop) cannot fill the port: it holds at most
// this many, and the last slots are kept for addresses that hold none.
constexpr std::size_t kMaxConnectionsPerPeer = 128;
constexpr std::size_t kRoomForNewPeers = 32;
// This controller's own programs (the native-protocol interface LxNPExternal, which connects
// again every second while it has no connection, the S-Bus interface, the SNMP control-system
// subagent, the command-line tools) connect over loopback: outside clients never take the last
// slots, and the room for new peers does not shut them out for sharing 127.0.0.1.
constexpr std::size_t kRoomForThisHost = 32;
constexpr auto kMnemonicNoticeDelay = std::chrono::milliseconds(3000);
constexpr const char* kDbNoticeFailure = "sending database update notification to client";
constexpr const char* kMnemonicNoticeFailure = "sending mnemonic update notification to client";

class CEECPProtocolFactory final : public CLxepIOCPProtocolFactory {
 public:
  explicit CEECPProtocolFactory(std::shared_ptr<EECPServices> services) : m_services(std::move(services)) {}
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<CEECPProtocol>(m_services); }

 private:
  std::shared_ptr<EECPServices> m_services;
};

// The state of the port. It is never destroyed: its threads (the server's workers, the delayed
// notice) would outlive what they use if it went with the program's statics; the program stops
// them (StopInterface) before it ends.
struct ServerState {
  std::mutex lock;  // the server and the services
  std::shared_ptr<EECPServices> services;
  std::unique_ptr<CLxepIOCPServer> server;
  bool stopping = false;

  std::mutex registryLock;
  std::map<const CEECPProtocol*, std::weak_ptr<CEECPProtocol>> registry;
  // The mnemonic notice, after the mnemonics had time to reload; notices meanwhile join it.
  std::unique_ptr<lx::CCoalescedWork> mnemonicNotice;
};

ServerState& State() {
  static ServerState* const state = new ServerState;
  return *state;
}

std::shared_ptr<EECPServices> Services() {
  std::lock_guard guard(State().lock);
  return State().services;
}

// Sends a change notice to every registered connection; one that fails is logged and the
// others are still told. The registry is copied first, so a connection that closes meanwhile
// is skipped and none is sent to outside the registry's lock twice.
void Broadcast(std::uint32_t code, const char* what, const char* failing) {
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
      if (services) lx::LogCaught(services->log, failing);
    }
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
  state.mnemonicNotice =
      std::make_unique<lx::CCoalescedWork>(kMnemonicNoticeDelay, [] { CEECPInterface::NotifyMnemonicChanged(); });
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
  settings.roomForLoopback = kRoomForThisHost;
  // The distributor opens the port once it serves (its last start step): a client that connects
  // is served at once, never left waiting on a port that only listens.
  settings.startDelay = std::chrono::milliseconds(0);
  settings.protocolId = lx::eecp::kProtocolId;
  settings.maxMessageBytes = lx::eecp::kMaxFrameLength;
  settings.maxSendBytes = lx::eecp::kMaxFrameLength;
  settings.oversizeReplyError = lx::eecp::kStatusUnreadable;
  settings.admission = lx::lxep::LxepAdmission::AnyAddress();
  settings.log = [log](const std::string& line) {
    if (log != nullptr) log->Log(llmLxSystemEvents, line);
  };
  settings.warn = [log](const std::string& line) {
    if (log != nullptr) log->Log(llmLxWarnings, line);
  };
  return settings;
}

std::shared_ptr<CLxepIOCPProtocolFactory> CEECPInterface::MakeFactory(std::shared_ptr<EECPServices> services) {
  return std::make_shared<CEECPProtocolFactory>(std::move(services));
}

void CEECPInterface::StopInterface() {
  ServerState& state = State();
  std::unique_ptr<CLxepIOCPServer> server;
  std::unique_ptr<lx::CCoalescedWork> mnemonicNotice;
  {
    std::lock_guard guard(state.lock);
    server = std::move(state.server);
    mnemonicNotice = std::move(state.mnemonicNotice);
    state.stopping = true;
  }
  mnemonicNotice.reset();  // a notice not yet due is not sent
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
  if (state.stopping || !state.mnemonicNotice) return;
  state.mnemonicNotice->Request();
}
