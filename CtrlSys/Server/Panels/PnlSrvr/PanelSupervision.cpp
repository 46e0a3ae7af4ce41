// The panel server's background watch: polling and dropping silent panels, the update worker
// (display refreshes and renumbering), reloads of panel configurations, database changes and
// the partner synchronisation of the configuration files.
#include <cstdio>

#include "ConfigFileSynchronizer.h"
#include "PanelCodes.h"
#include "PanelServer.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

constexpr std::uint32_t kSyncPauseMs = 5000;
constexpr std::uint32_t kSyncReadingMs = 1000;
constexpr std::uint32_t kStackRestartSpacingMs = 200;

// Imitates a panel's start-up message, so that a restart can go through DoPanelStartup like a real
// one. The payload is the ID in four bytes, high byte first, then the type code: ID 300 gives 00
// 00 01 2C and the code.
PanelMsgPtr StartupRecord(std::int32_t panelId, const PanelEntry& entry) {
  std::vector<std::uint8_t> payload;
  AppendBigEndian32(payload, static_cast<std::uint32_t>(panelId));
  payload.push_back(entry.typeCode);
  return MakePanelMsg(kStartup, entry.ipAddress, entry.port, std::move(payload));
}

std::vector<std::uint8_t> PanelIdPayload(std::int32_t panelId) {
  std::vector<std::uint8_t> payload;
  AppendBigEndian32(payload, static_cast<std::uint32_t>(panelId));
  return payload;
}

bool IsStackServer(std::int32_t behaviour) {
  return behaviour == kBehaviour4742Server || behaviour == kBehaviour4749Server;
}
bool IsStackClient(std::int32_t behaviour) {
  return behaviour == kBehaviour4746Client || behaviour == kBehaviour4748Client;
}

}  // namespace

void CPanelServer::PollThread(lx::Event& stop) {
  if (stop.Wait(m_settings.firstPollDelayMs)) return;
  while (!stop.Wait(m_settings.pollPeriodMs)) {
    if (m_controller.IsActive()) {
      PollPanels();
    } else {
      m_tallyExpanders.GoStandby();  // each call holds its expanders off for a while again
    }
  }
}

// Counts a missed poll for every panel and polls it; a panel that let its count reach the
// maximum is dropped. While the message loop is behind (a backlog of received messages) the
// counting waits, so that answers not yet handled count; but a backlog that lasts longer than
// the maximum number of passes no longer hides a dead panel.
void CPanelServer::PollPanels() {
  // The role can lag behind the controller: after a standby the update worker sets it back to
  // active on one of its passes, and until then no poll goes out even though PollThread already
  // calls here.
  if (!m_initialized.load() || !m_session || m_role.load() != rtrLxActive) return;
  std::int32_t depth = 0;
  m_session->GetReceiveQueueDepth(&depth);
  if (m_log.IsLevelEnabled(llmLxDebug)) m_log.Log(llmLxDebug, "Receive queue depth: " + std::to_string(depth) + ".");
  // With the maximum at 5, a depth of 5 or more skips five passes; the sixth counts and resets the
  // counter. Under a lasting backlog one pass in six therefore still counts, and a dead panel is
  // dropped late rather than never.
  if (depth >= m_settings.maxMissedPolls && m_backlogPasses < m_settings.maxMissedPolls) {
    ++m_backlogPasses;
    return;
  }
  m_backlogPasses = 0;
  // Only IDs and addresses are copied under the lock. Sending and shutting down follow once it is
  // released, as they can take time and a shut-down changes the table being walked.
  struct Target {
    std::uint32_t ip;
    std::uint16_t port;
  };
  std::vector<Target> polls;
  std::vector<std::pair<std::int32_t, std::uint32_t>> dropped;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) {
      // The value before the increment decides. With the maximum at 5, a panel whose count is not
      // cleared is polled at 0 to 4 and dropped at 5, on the sixth counted pass. At 0 nothing is
      // overdue, so the log begins at 1.
      const std::int32_t old = entry->missedPolls++;
      if (old < m_settings.maxMissedPolls) {
        if (old >= 1) {
          m_log.Log(llmLxAllEvents, "Panel " + std::to_string(id) + " has missed " + std::to_string(old) + " poll(s).");
          entry->forceUpdate = true;
        }
        polls.push_back({entry->ipAddress, entry->port});
      } else {
        dropped.emplace_back(id, entry->ipAddress);
      }
    }
  }
  for (const auto& [id, ip] : dropped) {
    LogDroppedPanel(id, ip, depth);
    AddNetworkError(id, ip, pneLxDroppedPanel);
    m_controller.PostDroppedPanel(id);
    ShutdownPanel(id);
  }
  for (const Target& target : polls) {
    Send(kPoll, target.ip, target.port, {1});
    // The spacing lengthens the pass: at 5 ms, 100 panels take at least half a second, and the
    // wait for the next poll period begins only after that.
    if (m_settings.pollSpacingMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_settings.pollSpacingMs));
  }
}

// Relies on the caller having found the session open. The traffic counts are looked up only when
// all events are logged, though their lines go out at the system-event level.
void CPanelServer::LogDroppedPanel(std::int32_t panelId, std::uint32_t ipAddress, std::int32_t depth) {
  if (!m_log.IsLevelEnabled(llmLxSystemEvents)) return;
  const std::string id = std::to_string(panelId);
  m_log.Log(llmLxSystemEvents, "Setting panel " + id + " inactive, missed too many polls.");
  if (m_log.IsLevelEnabled(llmLxAllEvents)) {
    Traffic traffic;
    const std::string at = "Panel " + id + " at " + DottedAddress(ipAddress) + " has had ";
    if (m_session->TrafficTo(ipAddress, &traffic)) {
      m_log.Log(llmLxSystemEvents, at + std::to_string(traffic.datagrams) + " packets and " +
                                       std::to_string(traffic.bytes) + " bytes sent to it.");
    }
    if (m_session->TrafficFrom(ipAddress, &traffic)) {
      m_log.Log(llmLxSystemEvents, at + std::to_string(traffic.datagrams) + " packets and " +
                                       std::to_string(traffic.bytes) + " bytes received from it.");
    }
    m_log.Log(llmLxAllEvents, "Receive queue depth: " + std::to_string(depth) + ".");
  }
  // Unsigned subtraction keeps the age right when the tick count wraps: from FFFFFF00 to 00000100
  // it is 512 ms.
  m_log.Log(llmLxSystemEvents, "Last packet received on interface " +
                                   std::to_string(::GetTickCount() - m_lastReceiveTick.load()) + " msecs ago.");
}

// Every period: the panels are asked to refresh (and every second period to refresh their
// informational displays), or the first pending renumbering is carried out. On standby the
// worker returns the server to active once the controller is active again.
void CPanelServer::UpdateWorker(lx::Event& stop) {
  bool secondCycle = false;
  while (!stop.Wait(m_settings.workerPeriodMs)) {
    try {
      if (m_role.load() == rtrLxActive) {
        std::pair<std::int32_t, std::int32_t> renumber{0, 0};
        {
          std::lock_guard guard(m_tableLock);
          for (const auto& [id, entry] : m_table) {
            // The exchange takes the request and clears it in one step, so one set a moment later
            // is kept for a later pass. The walk stops there: with panels 3, 7 and 9 and a request
            // on 7, panel 3 has been marked for refresh, 7 is renumbered and 9 has to wait.
            if (const std::int32_t pending = entry->pendingNewId.exchange(0); pending != 0) {
              renumber = {id, pending};
              break;
            }
            entry->notificationUpdate = true;
            if (secondCycle) entry->informationalUpdate = true;
          }
        }
        // Done with the table lock released, since it looks the panel up again and shuts it down.
        // Zero stands for no request.
        if (renumber.second != 0) InternalChangePanelID(renumber.first, renumber.second);
      } else if (m_controller.IsActive()) {
        m_log.Log(llmLxSystemEvents, "Panel Server going active.");
        SetRole(rtrLxActive);
      }
    } catch (...) {
      lx::LogCaught(m_log, "CPanelServer::UpdateWorker()");
    }
    secondCycle = !secondCycle;
  }
}

// Renumbers by restart: the panel is told its new ID, the old entry is shut down, and a start-up
// record with the new ID and the old address goes to DoPanelStartup. The shared pointer keeps the
// old entry's data usable throughout. A panel that has gone since the request was taken is passed
// over in silence.
void CPanelServer::InternalChangePanelID(std::int32_t oldId, std::int32_t newId) {
  const PanelEntryPtr entry = MatchPanel(oldId);
  if (!entry) return;
  Send(kChangeAddress, entry->ipAddress, entry->port, PanelIdPayload(newId));
  PanelMsgPtr startup = StartupRecord(newId, *entry);
  ShutdownPanel(oldId);
  try {
    DoPanelStartup(std::move(startup));
  } catch (...) {
    lx::LogCaught(m_log, "CPanelServer::InternalChangePanelID() calling DoPanelStartup");
  }
}

HRESULT CPanelServer::ReloadPanelConfig(std::int32_t panelId) {
  std::set<std::int32_t> reloading;
  return ReloadPanelConfig(panelId, reloading);
}

// `reloading` holds the panels of this reload already under way: a dependent configuration that
// leads back to one of them is not reloaded again.
HRESULT CPanelServer::ReloadPanelConfig(std::int32_t panelId, std::set<std::int32_t>& reloading) {
  m_log.Log(llmLxTransactions, "ReloadPanelConfig() entered with panel ID " + std::to_string(panelId) +
                                   ".  Entering MatchPanel() .  ");
  const PanelEntryPtr entry = MatchPanel(panelId);
  if (!entry) {
    m_log.Log(llmLxAllEvents, "Cannot find panel ID.  Possibly already restarted.  ");
    return E_INVALIDARG;
  }
  // If panel 10 depends on 11 and 11 on 10, reloading 10 leads to 11 and back to 10, which is
  // already in the set; that call returns, then 11 restarts, then 10. The answer is S_OK because
  // the reload is under way further up.
  if (!reloading.insert(panelId).second) {
    m_log.Log(llmLxWarnings, "ReloadPanelConfig: panel " + std::to_string(panelId) +
                                 " depends on itself through its dependent configurations; not reloaded again.");
    return S_OK;
  }
  m_log.Log(llmLxTransactions, "ReloadPanelConfig() entered with PanelBehaviorModel:  " +
                                   std::to_string(entry->behaviourModel));
  if (IsStackServer(entry->behaviourModel)) return ReloadStackServer(entry);
  if (IsStackClient(entry->behaviourModel)) return ReloadStackClient(entry);
  const std::int32_t dependent = entry->object->DependentConfiguration();
  if (dependent > 0) {
    char text[128];
    std::snprintf(text, sizeof text, "ReloadPanelConfig: Client Panel %d adding dependent config = %d", panelId,
                  dependent);
    m_log.Log(llmLxSystemEvents, text);
    // The dependent panel goes first, and its result is ignored: one that is not running does not
    // keep this panel from restarting.
    ReloadPanelConfig(dependent, reloading);
  }
  return RestartInPlace(entry);
}

// Replays the panel's start-up under the same ID, address and port. The answer is S_OK even if
// DoPanelStartup throws, and the start-up itself runs on the panel's thread, so success here does
// not mean that the panel is back.
HRESULT CPanelServer::RestartInPlace(const PanelEntryPtr& entry) {
  PanelMsgPtr startup = StartupRecord(entry->panelId, *entry);
  ShutdownPanel(entry->panelId);
  try {
    DoPanelStartup(std::move(startup));
  } catch (...) {
    lx::LogCaught(m_log, "CPanelServer::RestartInPlace() calling DoPanelStartup");
  }
  return S_OK;
}

HRESULT CPanelServer::ReloadStackServer(const PanelEntryPtr& entry) {
  const std::string id = std::to_string(entry->panelId);
  m_log.Log(llmLxSystemEvents, "ReloadPanelConfig() ShutdownPanel server ID " + id + " for config change in the stack.  ");
  // The server is given the ID it already has, which takes it through the renumbering call. If
  // that fails, the clients are left alone.
  HRESULT hr = IPChangePanelID(entry->panelId, entry->ipAddress);
  if (FAILED(hr)) {
    m_log.Log(llmLxWarnings, "ReloadPanelConfig()Shutdown of the server panel " + id + " failed.  ");
    return hr;
  }
  hr = RestartStackClients(entry->panelId, "ReloadPanelConfig() Restart panel client ID ", hr);
  m_log.Log(llmLxSystemEvents, "TransLog() all panels should be shut down at this point in the stack "
                               "(Master/Server Initiated). Server ID: " + id + "  oHr:  " + std::to_string(hr));
  return hr;
}

HRESULT CPanelServer::ReloadStackClient(const PanelEntryPtr& entry) {
  // Reloading a client starts with the servers it belongs to; one not running is skipped, and a
  // failure is logged without ending the loop. If no server lists the client, lastServer stays 0
  // and S_OK is returned with nothing restarted.
  HRESULT hr = S_OK;
  std::int32_t lastServer = 0;
  for (const std::int32_t server : m_stack.ServersOf(entry->panelId)) {
    lastServer = server;
    const PanelEntryPtr running = MatchPanel(server);
    if (!running) continue;
    const std::string serverId = std::to_string(server);
    m_log.Log(llmLxSystemEvents, "ReloadPanelConfig() ShutdownPanel server ID " + serverId + " for config change in the stack");
    hr = IPChangePanelID(server, running->ipAddress);
    if (FAILED(hr)) m_log.Log(llmLxWarnings, "ReloadPanelConfig()Shutdown of the server panel " + serverId + " failed.  ");
  }
  if (lastServer == 0) return hr;
  hr = RestartStackClients(lastServer, "ReloadPanelConfig() Restart Panel client ID ", hr);
  m_log.Log(llmLxTransactions, "ReloadPanelConfig() all panels should be shut down at this point in the stack "
                               "(EXP/Client Activated). Server ID: " + std::to_string(lastServer));
  return hr;
}

// Restarts the running clients of a stack's server one after the other; the result of the last.
HRESULT CPanelServer::RestartStackClients(std::int32_t serverId, const char* logPrefix, HRESULT hr) {
  // `hr` comes in as the server's result and is returned unchanged when no client is running. Each
  // restart is followed by a 200 ms pause on the calling thread, so five running clients take at
  // least a second.
  for (const StackClient& client : m_stack.ClientsOf(serverId)) {
    const PanelEntryPtr running = MatchPanel(client.clientId);
    if (!running) continue;
    const std::string clientId = std::to_string(client.clientId);
    m_log.Log(llmLxSystemEvents, logPrefix + clientId + " for config change in the stack");
    hr = IPChangePanelID(client.clientId, running->ipAddress);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStackRestartSpacingMs));
    if (FAILED(hr)) m_log.Log(llmLxWarnings, "ReloadPanelConfig()Shutdown of the client panel " + clientId + " failed.  ");
  }
  return hr;
}

bool CPanelServer::IPReloadPanelConfig(std::uint32_t ipAddress) {
  m_log.Log(llmLxVerboseDebug, "Entering IPReloadPanelConfig().");
  std::int32_t panelId = 0;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) {
      // The first match in ascending ID order is taken; the port is not compared. The reload waits
      // until the lock is released because it searches the table itself.
      if (entry->ipAddress == ipAddress) {
        panelId = id;
        break;
      }
    }
  }
  return panelId != 0 && SUCCEEDED(ReloadPanelConfig(panelId));
}

void CPanelServer::NotifyDBChanged() {
  m_log.Log(llmLxSystemEvents, "NotifyDBChanged(), reading updated configuration database.");
  if (!m_db.Load(&m_log)) {
    m_log.Log(llmLxErrors, "NotifyDBChanged(), updating panel configuration database failed.");
    return;
  }
  const std::shared_ptr<const PanelRecords> records = m_db.Records();
  for (const auto& [id, record] : *records) {
    if (record.changeState != ConfigChange::kChanged) continue;
    m_log.Log(llmLxAllEvents, "UpdatePanelDBContext() calling ReloadPanelCongfig() with panel ID " +
                                  std::to_string(id) + ".  ");
    // The result is ignored, since a changed panel need not be running.
    ReloadPanelConfig(id);
  }
  m_log.Log(llmLxTransactions, "UpdatePanelDBContext() has completed calling ReloadPanelConfig() without incident.  ");
  std::vector<PanelEntryPtr> running;
  {
    std::lock_guard guard(m_tableLock);
    // Copied so that shut-downs and panel calls run without the lock. With records for 1 and 2 and
    // panels 1, 2 and 3 running, 3 is shut down and the others are notified; an exception from one
    // does not keep the news from the rest.
    for (const auto& [id, entry] : m_table) running.push_back(entry);
  }
  for (const PanelEntryPtr& entry : running) {
    if (records->count(entry->panelId) == 0) {
      ShutdownPanel(entry->panelId);
      continue;
    }
    try {
      entry->object->DatabaseChanged();
    } catch (...) {
      lx::LogCaught(m_log, "notifying panel " + std::to_string(entry->panelId) + " of db updates");
    }
  }
}

// On a standby controller that has stayed standby for five readings, the configuration files
// are copied from the active one; once active for five readings, no longer.
void CPanelServer::PartnerSyncThread(lx::Event& stop) {
  CConfigFileSynchronizer synchronizer;
  CPartnerSyncRule rule;
  std::uint32_t pause = kSyncPauseMs;
  while (!stop.Wait(pause)) {
    try {
      pause = kSyncReadingMs;
      switch (rule.Reading(m_controller.IsActive())) {
        case CPartnerSyncRule::Action::kStart:
          m_log.Log(llmLxSystemEvents, "Beginning To Sync Panel Configs from Inactive System");
          synchronizer.Start();
          break;
        case CPartnerSyncRule::Action::kStop:
          m_log.Log(llmLxSystemEvents, "Ending Sync of Panel Configs from Active System");
          synchronizer.Stop();
          break;
        case CPartnerSyncRule::Action::kNone:
          break;
      }
    } catch (...) {
      lx::LogCaught(m_log, "CPanelServer::PartnerSyncThread()");
      // After a failure the copying is stopped and the rule forgets its readings, so a new start
      // has to be earned afresh, after the longer pause.
      synchronizer.Stop();
      rule.Reset();
      pause = kSyncPauseMs;
    }
  }
  // Reached with the copying on or off, so Stop must also be callable when nothing was started.
  synchronizer.Stop();
  m_log.Log(llmLxSystemEvents, "Exiting Sync of Panel Configs from Active System");
}

}  // namespace lx::panel
