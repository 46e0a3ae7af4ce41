/*
 * Takes panel messages from the network session, finds the sender's entry by address and port, and
 * queues them for that panel's own thread, which delivers them to the model object. A start-up
 * message creates an entry that waits in m_starting until its model is initialised and then moves
 * to m_table; m_tableLock guards both. Whoever takes an entry out of these tables sees to the end
 * of its thread. Start opens the session before the threads that use it, and Stop ends threads and
 * panels before it closes the session. Messages are processed only while the controller is active.
 */
#include "PanelServer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include "ArdoPin.h"
#include "PanelCodes.h"
#include "PanelModels.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/TickCount.h"
#include "TallyExpanderConfig.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Component/StopBounds.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

namespace {

// Longest sleep of the message loop and of an idle panel thread. A panel thread therefore looks at
// its update flags at least this often, even when no event wakes it.
constexpr std::uint32_t kWaitMs = 500;
// How long a shut-down waits for panel threads before it goes on without them: the master's stop
// waits longer for the panel server's process.
using lx::kPanelStopBound;

constexpr const char* kFullScreenTag = "4701";
constexpr std::uint8_t kFullScreenTypeCode = 5;
constexpr std::size_t kDisplayColumns = 42;
// Both text lengths are multiples of four, because the display block carries one attribute byte
// for four characters: 336 characters take 84 bytes, 16 take 4.
constexpr std::size_t kFullScreenChars = 336;
constexpr std::size_t kShortChars = 16;

std::string Format(const char* format, std::int64_t value) {
  char text[256];
  std::snprintf(text, sizeof text, format, static_cast<long long>(value));
  return text;
}

// Right-aligns the number in eight columns, so 4711 becomes four spaces and the digits. Together
// with an eight-character word this fills the 16 characters of the short display.
std::string IdDigits(std::int32_t panelId) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%8d", panelId);
  return digits;
}

// A missing value, zero or a number above 65535 gives the fallback. Without the range test 70000
// would be cut to port 4464.
std::uint16_t ReadPort(const lx::RegistryKey& key, const char* name, std::uint16_t fallback) {
  const std::uint32_t value = key.ReadDword(name).value_or(fallback);
  return value > 0 && value <= 0xFFFF ? static_cast<std::uint16_t>(value) : fallback;
}

// For the server's own tables the caller must hold m_tableLock. The shared pointer returned keeps
// the entry alive after the lock is released, even if the panel is shut down meanwhile.
PanelEntryPtr WithId(const std::map<std::int32_t, PanelEntryPtr>& table, std::int32_t panelId) {
  auto found = table.find(panelId);
  return found == table.end() ? nullptr : found->second;
}

// Scans the whole table, which is keyed by panel ID, so the lowest ID wins if two entries have the
// same address and port. The caller holds m_tableLock here too.
PanelEntryPtr AtAddress(const std::map<std::int32_t, PanelEntryPtr>& table, std::uint32_t ipAddress,
                        std::uint16_t port) {
  for (const auto& [id, entry] : table) {
    if (entry->ipAddress == ipAddress && entry->port == port) return entry;
  }
  return nullptr;
}

}  // namespace

PanelServerSettings PanelServerSettings::FromRegistry() {
  PanelServerSettings settings;
  const auto key = lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ);
  settings.session.receivePort = ReadPort(key, "PanelReceivePort", kPanelPort814);
  settings.session.sendPort = ReadPort(key, "PanelSendPort", kPanelPort813);
  // A partner controller number of 0 turns partner sync off, and Start then leaves its thread out.
  settings.partnerSync = ReadPartnerControllerNumber() != 0;
  return settings;
}

// The transition time is set here so that RoleTransitionTime() has a real time to return before
// the first SetRole().
CPanelServer::CPanelServer(CLogFileManager2& log, IControllerState& controller, const PanelModelRegistry& models)
    : m_log(log), m_controller(controller), m_models(models), m_roleTransitionTime(lx::GetLocalSystemTime()) {}

// Stop() returns at once if the server is not running, so an earlier explicit Stop() or a failed
// Start() does no harm here.
CPanelServer::~CPanelServer() { Stop(); }

LxStatus CPanelServer::Start(const PanelServerSettings& settings) {
  // Test and claim are one atomic step, so of two simultaneous calls only one goes on. A failed
  // socket open clears the flag again, which lets Start() be retried.
  if (m_initialized.exchange(true)) {
    m_log.Log(llmLxErrors, "Initialize() called more than once for Panel Server.");
    return sLxUnknownSWError;
  }
  m_settings = settings;
  m_log.Log(llmLxSystemEvents, "Starting Panel server.");
  m_db.Load(&m_log);
  CArdoPIN pin(CArdoPIN::DefaultPath());
  // A PIN file that cannot be read gives the default PIN. InitNewPanel() hands the value to each
  // model it initialises.
  m_systemPin = static_cast<std::int32_t>(pin.ReadPinFile() ? pin.GetPIN() : CArdoPIN::DefaultPIN());
  m_log.Log(llmLxDebug, "Creating sockets.");
  auto session = std::make_unique<CLxSession>(&m_log, m_settings.session);
  std::string error;
  if (!session->Open(&error)) {
    m_log.Log(llmLxErrors, "The panel sockets could not be opened: " + error);
    m_initialized = false;
    return sLxUnknownSWError;
  }
  {
    // The session is stored only after it has opened, and under the exclusive lock, because Send()
    // and the session queries read the pointer under the shared one.
    std::unique_lock open(m_sessionLock);
    m_session = std::move(session);
  }
  // The threads come after the session is in place: MessageLoop() uses m_session without a null
  // test or a lock.
  m_messageLoop.Start([this](lx::Event& stop) { MessageLoop(stop); });
  m_updateWorker.Start([this](lx::Event& stop) { UpdateWorker(stop); });
  if (m_settings.partnerSync) m_partnerSync.Start([this](lx::Event& stop) { PartnerSyncThread(stop); });
  m_pollThread.Start([this](lx::Event& stop) { PollThread(stop); });
  m_tallyExpanders.Start(m_db.LocalDb(), m_log);
  m_log.Log(llmLxSystemEvents, "Panel Server initialization complete.");
  return sLxSuccess;
}

void CPanelServer::Stop() {
  // Clearing the flag first also makes DoPanelStartup(), AckMsg() and AddNetworkError() return
  // early from now on.
  if (!m_initialized.exchange(false)) return;
  m_log.Log(llmLxSystemEvents, "Shutting down panel server.");
  // The message loop has to end before the panels are shut down. Otherwise a late start-up message
  // could add a panel after the tables were emptied.
  for (lx::StoppableThread* thread : {&m_pollThread, &m_updateWorker, &m_messageLoop, &m_partnerSync}) {
    thread->Stop();
  }
  ShutdownAllPanels();
  // This join has no time limit. It must come before the session is closed, because the models
  // were given a plain pointer to it in InitNewPanel().
  JoinLingeringPanels();
  m_tallyExpanders.Stop();
  m_log.Log(llmLxDebug, "Finished panel shutdowns.");
  if (m_session) {
    m_log.Log(llmLxDebug, "Beginning comm session shutdown.");
    // The exclusive lock waits for sends in progress; a later Send() finds no session and returns
    // E_FAIL.
    std::unique_lock session(m_sessionLock);
    m_session->Close();
    m_session.reset();
    m_log.Log(llmLxDebug, "Finished comm session shutdown.");
  }
  m_log.Log(llmLxDebug, "Beginning database cleanup.");
  m_db.Release();
  m_log.Log(llmLxSystemEvents, "Finished shutting down.");
}

void CPanelServer::MessageLoop(lx::Event& stop) {
  bool processedLast = true;
  // Result 0 is the stop event. A message and a timeout both lead on to emptying the receive
  // queue, so a missed signal delays messages by no more than the timeout.
  while (lx::WaitForAny({&stop, &m_session->MessageEvent()}, kWaitMs) != 0) {
    if (Verbose()) {
      std::int32_t send = 0;
      std::int32_t receive = 0;
      m_session->GetSendQueueDepth(&send);
      m_session->GetReceiveQueueDepth(&receive);
      m_log.Log(llmLxVerboseDebug, Format("Send queue depth: %ld.", send));
      m_log.Log(llmLxVerboseDebug, Format("Receive queue depth: %ld.", receive));
    }
    PanelMsgPtr msg;
    while (!stop.IsSet() && m_session->GetLxMsg(&msg) == S_OK) {
      // Recorded for each message received, also for those a standby then drops.
      m_lastReceiveTick = ::GetTickCount();
      try {
        // The role is asked again for each message, so a change takes effect in the middle of a
        // batch.
        if (m_controller.IsActive()) {
          ProcMessage(std::move(msg));
          processedLast = true;
        } else {
          msg.reset();
          // Only the first message dropped after a processed one triggers the shut-down; the flag
          // keeps later ones from repeating it. PanelCount() leaves out panels that are still
          // starting, but CompleteStartup() tests the role itself before it lets one come up.
          if (processedLast && PanelCount() > 0) ShutdownAllPanels();
          processedLast = false;
        }
      } catch (...) {
        // An exception costs the message being processed, not the loop.
        lx::LogCaught(m_log, "CPanelServer::MessageLoop()");
      }
    }
  }
}

void CPanelServer::ProcMessage(PanelMsgPtr msg) {
  // A starting panel's messages wait in its queue until it is up.
  const PanelEntryPtr entry = FindPanel(msg->ipAddress, msg->port).entry;
  if (m_log.IsLevelEnabled(llmLxVerboseDebug)) {
    char code[16];
    std::snprintf(code, sizeof code, "%x", msg->code);
    m_log.Log(llmLxVerboseDebug, "Received message from IP: " + DottedAddress(msg->ipAddress) + " command " + code + ".");
  }
  switch (msg->code) {
    // Handled whether or not an entry was found, since a panel that starts for the first time has
    // none.
    case kStartup:
      DoPanelStartup(std::move(msg));
      return;
    case kPanelNotice293:
      return;
    // These are queued for the panel without being acknowledged in turn.
    case kAcknowledge:
    case kPanelNotice416:
      if (!entry) return;
      // A message from a known panel, even a bare acknowledgement, proves that it is alive and
      // clears its count of missed polls.
      entry->missedPolls = 0;
      QueueForPanel(*entry, std::move(msg));
      return;
    default:
      // A sender with no entry gets no acknowledgement and its message is dropped.
      if (!entry) return;
      entry->missedPolls = 0;
      // Must come before the queueing, which moves the message away. It confirms receipt, not
      // delivery: QueueForPanel() may still drop the message if the queue is full.
      AckMsg(*msg);
      QueueForPanel(*entry, std::move(msg));
  }
}

void CPanelServer::QueueForPanel(PanelEntry& entry, PanelMsgPtr msg) {
  {
    // The ready test and the push share one lock with HoldPresses(), so no press can slip into the
    // queue just after HoldPresses() has swept it.
    std::lock_guard guard(entry.queueLock);
    if (msg->code == kButtonPress && !entry.ready.load()) {
      DropEarlyPress(entry, *msg);
      return;
    }
    if (entry.queue.size() >= m_settings.panelQueueLimit) {
      const std::uint64_t drops = ++entry.queueDrops;
      // True only when the count is a power of two, so a flood logs drops 1, 2, 4, 8 and so on.
      // For 4, 4 & 3 is 0 and a line is written; for 3, 3 & 2 is 2 and nothing is. The other
      // counters here use the same test.
      if ((drops & (drops - 1)) == 0) {
        m_log.Log(llmLxErrors, "Panel " + std::to_string(entry.panelId) + " is behind: " + std::to_string(drops) +
                                   " message(s) dropped so far.");
      }
      return;
    }
    msg->panelAddress = entry.panelId;
    entry.queue.push_back(std::move(msg));
  }
  // Set after the lock is released, so the woken panel thread does not run straight into it. A
  // dropped message does not wake the thread.
  entry.messageEvent.Set();
}

// Both callers hold the entry's queueLock. The count goes up for each dropped press, while the log
// follows the power-of-two rule; a press without payload is shown as button "?".
void CPanelServer::DropEarlyPress(PanelEntry& entry, const LxPanelMsg& msg) {
  const std::uint64_t early = ++entry.earlyPresses;
  if ((early & (early - 1)) != 0) return;
  m_log.Log(llmLxWarnings, "Panel " + std::to_string(entry.panelId) + " is not ready yet: a press of button " +
                               (msg.payload.empty() ? std::string("?") : std::to_string(msg.payload[0])) +
                               " is dropped (" + std::to_string(early) + " so far).");
}

// Closes the queue to button presses until PanelThread() sets ready, and removes those already
// waiting. The other messages keep their order.
void CPanelServer::HoldPresses(PanelEntry& entry) {
  std::lock_guard guard(entry.queueLock);
  entry.ready = false;
  std::deque<PanelMsgPtr> kept;
  for (PanelMsgPtr& msg : entry.queue) {
    if (msg->code == kButtonPress) {
      DropEarlyPress(entry, *msg);
    } else {
      kept.push_back(std::move(msg));
    }
  }
  entry.queue.swap(kept);
}

// The acknowledged message's sequence word as received, then a 32-bit zero.
void CPanelServer::AckMsg(const LxPanelMsg& msg) {
  if (!m_initialized.load() || !m_session) return;
  // The sequence goes out high byte first: 0x1234 gives the bytes 12 34 00 00 00 00.
  Send(kAcknowledge, msg.ipAddress, msg.port,
       {static_cast<std::uint8_t>(msg.seq >> 8), static_cast<std::uint8_t>(msg.seq), 0, 0, 0, 0});
}

// Sorts a start-up message into four cases: unknown ID, already running, still starting, or new.
// Only the last creates an entry and a thread; the others end with an acknowledgement, a refusal
// or both.
void CPanelServer::DoPanelStartup(PanelMsgPtr msg) {
  if (!m_initialized.load()) return;
  if (msg->payload.size() < 4) {
    m_log.Log(llmLxWarnings, "Start-up message without a panel ID from " + DottedAddress(msg->ipAddress) + " dropped.");
    return;
  }
  // The ID is the first four bytes, highest first: 00 00 12 67 is panel 4711.
  const auto panelId = static_cast<std::int32_t>(ReadBigEndian32(msg->payload, 0));
  // The type code is read only from a payload of exactly five bytes. With any other length it is 0
  // and the tag stays empty.
  const std::uint8_t typeCode = msg->payload.size() == 5 ? msg->payload[4] : 0;
  const std::string tag = typeCode != 0 ? ModelTagForTypeCode(typeCode) : std::string();
  // A panel that is not in the database is refused without an acknowledgement.
  if (!m_db.Find(panelId)) {
    SendBadIDMessage(*msg, panelId, typeCode);
    m_log.Log(llmLxWarnings, Format("Invalid panel address attempting to start on network, panel ID = %ld.", panelId));
    return;
  }
  const KnownPanel known = FindPanel(panelId);
  if (known.entry && known.running) {
    // The port is changed before the acknowledgement so that it and a refusal both go to the port
    // on which a 4760 is answered, whatever port the message came from.
    if (known.entry->modelTag == "4760") msg->port = kPanelPort814;
    AckMsg(*msg);
    // The same address means that the running panel repeated its start-up message, and the
    // acknowledgement is enough. Another address means that a second device uses the ID.
    if (known.entry->ipAddress != msg->ipAddress) {
      SendDuplicateIDMessage(*msg, panelId, typeCode);
      m_log.Log(llmLxWarnings, Format("Duplicate panel ID %ld attempting to start on network.", panelId));
    }
    return;
  }
  // The first start-up is still under way on its own thread, so a repeated message must not start
  // a second one.
  if (known.entry) {
    AckMsg(*msg);
    if (known.entry->ipAddress != msg->ipAddress) SendDuplicateIDMessage(*msg, panelId, typeCode);
    return;
  }
  m_log.Log(llmLxSystemEvents, Format("Initiating startup sequence for panel %ld.", panelId));
  auto entry = std::make_shared<PanelEntry>();
  entry->panelId = panelId;
  entry->ipAddress = msg->ipAddress;
  // This port serves for sending to the panel and for matching its later messages, so for a 4760
  // it has to be the fixed one.
  entry->port = typeCode == kTypeCode4760 ? kPanelPort814 : msg->port;
  entry->typeCode = typeCode;
  entry->modelTag = tag;
  // The model's start-up (its files, the distributor, the first queries) runs on the panel's own
  // thread: a slow one holds up neither the other panels nor this loop. The panel is among those
  // starting before it hears its start-up acknowledged, so that a shut-down that follows the
  // acknowledgement finds it (the acknowledgement is only queued for sending).
  std::lock_guard guard(m_tableLock);
  m_starting.emplace(panelId, entry);
  // Send() takes m_sessionLock while m_tableLock is held here. Code that holds the session lock
  // must therefore not take the table lock, or the two could block each other.
  AckMsg(*msg);
  // The table lock is held until the thread is stored in the entry; a shut-down could otherwise
  // find an entry with no thread to wait for. The lambda's own pointer keeps the entry alive after
  // it leaves the tables, and done is set last, so a join after it is short.
  entry->thread = std::thread([this, entry] {
    if (CompleteStartup(entry)) PanelThread(*entry);
    entry->done.Set();
  });
}

// Returns true only if the panel is now in m_table and its thread should go on to PanelThread().
// On the other paths the model object, if there is one, has been stopped.
bool CPanelServer::CompleteStartup(const PanelEntryPtr& entry) {
  // Runs without the table lock, since a model's initialisation may be slow and the message loop
  // needs the lock for each lookup.
  const bool initialised = InitNewPanel(*entry);
  bool running = false;
  {
    std::lock_guard guard(m_tableLock);
    auto starting = m_starting.find(entry->panelId);
    // The pointer is compared as well as the ID: after a shut-down the same panel may have started
    // again, and that newer entry must not be taken for this one.
    if (starting == m_starting.end() || starting->second != entry) {
      // Shut down while it started (also by a standby): whoever took it from the list waits for
      // this thread, and the panel does not come up.
      if (entry->object) entry->object->Stop();
      return false;
    }
    m_starting.erase(starting);
    // The insertion stands last, so it happens only if the other conditions hold. It gives false
    // when the ID is already in the table.
    running = initialised && !entry->stop.IsSet() && m_controller.IsActive() &&
              m_table.emplace(entry->panelId, entry).second;
    if (!running) Linger(entry);  // nobody else knows this panel any more: joined when the server stops
  }
  if (!running) {
    m_log.Log(llmLxWarnings, Format("Aborting startup sequence for panel %ld.", entry->panelId));
    if (entry->object) entry->object->Stop();
    return false;
  }
  // A panel that came up makes an earlier refusal of its address obsolete.
  ClearNetworkErrors(entry->ipAddress);
  m_log.Log(llmLxSystemEvents, Format("Completed startup sequence for panel %ld.", entry->panelId));
  return true;
}

// Fills the entry from the database, then creates and initialises the model. An unreadable
// configuration file, an unknown tag or a failed Initialize() is reported to the panel as a bad
// configuration; a missing record ends the start-up without a message.
bool CPanelServer::InitNewPanel(PanelEntry& entry) {
  // DoPanelStartup() found the record before, but this runs later on another thread, so the result
  // is tested again.
  const std::optional<LxPanelRecord> record = m_db.Find(entry.panelId);
  if (!record) return false;
  entry.panelName = record->panelName;
  entry.userId = record->userId;
  entry.userName = record->userName;
  entry.logFolder = GetSystemPath(kLxPathPanels, IsPredecessorProduct());
  entry.configPath = record->ConfigFile();
  if (!std::ifstream(entry.configPath)) {
    SendBadConfigMessage(entry);
    m_log.Log(llmLxErrors, "Error attempting to read panel config file " + entry.configPath);
    return false;
  }
  entry.object = m_models.Create(entry.modelTag);
  if (!entry.object) {
    SendBadConfigMessage(entry);
    return false;
  }
  entry.object->SetPort(entry.port);
  LxPanelStartParams params;
  params.userId = entry.userId;
  params.panelId = entry.panelId;
  params.systemPin = m_systemPin;
  params.salvoButtonDebounceMs = m_db.SalvoButtonDebounce();
  params.salvoButtonTimeoutPosts = m_db.SalvoButtonTimeout();
  params.presetTimeoutSeconds = m_db.PresetTimeout();
  params.ipAddress = entry.ipAddress;
  params.configPath = entry.configPath;
  params.panelName = entry.panelName;
  params.userName = entry.userName;
  params.logFolder = entry.logFolder;
  // A plain pointer without ownership: it stays valid because Stop() joins the panel threads
  // before it resets the session.
  params.session = m_session.get();
  params.host = this;
  // This reference keeps the database interface alive for the length of Initialize().
  const ComPtr<ILxLocalDB6Itf> localDb = m_db.LocalDb();
  params.localDb = localDb.Get();
  params.logMode = m_log.GetLogMode();
  params.typeCode = entry.typeCode;
  params.readTallyConfig = ReadTallyLines;  // the tally lines of the configuration file
  if (!entry.object->Initialize(params)) {
    SendBadConfigMessage(entry);
    return false;
  }
  // Read only after Initialize() has succeeded; the stack handling in PanelThread() decides by it
  // whether the panel is a server or a client.
  entry.behaviourModel = entry.object->BehaviourModel();
  m_controller.ClearDroppedPanel(entry.panelId);
  return true;
}

// Goes through the stack waits first, then serves the panel until its stop event is set. Messages
// that arrive during the waits stay in the queue, apart from presses that HoldPresses() turned
// away.
void CPanelServer::PanelThread(PanelEntry& entry) {
  AwaitStackRelease(entry);
  ReleaseStackClients(entry);
  PendingReleases releases = PlanClientReleases(entry);
  // From here on QueueForPanel() accepts button presses, so this has to follow the waits.
  entry.ready = true;
  std::uint32_t waitMs = ReleaseDueClients(entry, releases);
  while (lx::WaitForAny({&entry.stop, &entry.messageEvent}, waitMs) != 0) {
    const bool active = m_controller.IsActive();
    try {
      // The role is tested before the exchange, so on a standby the flag stays set and the update
      // is posted once the controller is active again. The two updates further down work the same
      // way.
      if (active && entry.forceUpdate.exchange(false)) {
        m_log.Log(llmLxDebug, Format("Forcing update of panel %ld.", entry.panelId));
        entry.object->PostPanelMessage(PanelUpdate::kForced);
      }
      for (;;) {
        PanelMsgPtr msg;
        {
          // The lock is held only to take out one message, not during delivery, so the message
          // loop can go on queueing while the model works.
          std::lock_guard guard(entry.queueLock);
          if (entry.queue.empty()) break;
          msg = std::move(entry.queue.front());
          entry.queue.pop_front();
        }
        m_log.Log(llmLxDebug, Format("Posting message to panel %ld.", entry.panelId));
        entry.object->DeliverMessage(*msg);
      }
      // Posted whatever the controller's role, unlike the three updates.
      if (entry.downloadStarted.exchange(false)) entry.object->PostPanelMessage(PanelUpdate::kDownloadStarted);
      if (active && entry.notificationUpdate.exchange(false)) {
        m_log.Log(llmLxDebug, Format("Posting notification update to panel %ld.", entry.panelId));
        entry.object->PostPanelMessage(PanelUpdate::kNotification);
      }
      if (active && entry.informationalUpdate.exchange(false)) {
        m_log.Log(llmLxDebug, Format("Posting informational update to panel %ld.", entry.panelId));
        entry.object->PostPanelMessage(PanelUpdate::kInformational);
      }
    } catch (...) {
      // The message in delivery is lost, but those still queued are taken up in a later pass.
      lx::LogCaught(m_log, "the thread of panel " + std::to_string(entry.panelId));
    }
    // Stands outside the try block, so due clients are released even after a pass that failed.
    waitMs = ReleaseDueClients(entry, releases);
  }
  // The model is stopped on its own thread, after its last delivery.
  entry.object->Stop();
}

// Client panels of a stack start only when their server releases them.
void CPanelServer::AwaitStackRelease(PanelEntry& entry) {
  const bool client4748 = entry.modelTag == "4748" && entry.behaviourModel == kBehaviour4748Client;
  const bool client4746 = entry.modelTag == "4746" && entry.behaviourModel == kBehaviour4746Client;
  // Panels that are not clients of a stack go on without any wait.
  if (!client4748 && !client4746) return;
  HoldPresses(entry);
  m_log.Log(llmLxSystemEvents, Format(client4748 ? "Launching 4748 Client Panel %d in a suspended state"
                                                 : "Launching 4746 Client Panel %d in a suspended state",
                                      entry.panelId));
  std::shared_ptr<lx::Event> release;
  // The event may not be available yet, so it is asked for again until it turns up or the panel is
  // told to stop.
  while (!release && !entry.stop.IsSet()) {
    release = m_stack.WaitForStartupEvent(entry.panelId, client4748 ? 6000 : kWaitMs, entry.stop);
  }
  // Has no timeout: a client waits for its server as long as it takes, and only its own stop event
  // ends the wait early.
  if (!release || lx::WaitForAny({&entry.stop, release.get()}) == 0) return;
  if (client4746) {
    m_log.Log(llmLxSystemEvents,
              Format("4746 Client Panel %d released from suspended state, continuing startup.", entry.panelId));
    return;
  }
  // Clients behind the same switch (same highest address byte) start at the same offset.
  std::minstd_rand random(entry.ipAddress & 0xFFu);
  // Gives 4000 to 19000 ms in whole seconds. With seed 10 the first number is 482710, the
  // remainder by 16 is 6, and the offset is 10000 ms.
  const std::uint32_t offsetMs = static_cast<std::uint32_t>(random() % 16 + 4) * 1000;
  if (entry.stop.Wait(offsetMs)) return;
  m_log.Log(llmLxSystemEvents, "4748 Client Panel " + std::to_string(entry.panelId) +
                                   " released from suspended state, continuing startup. Offset = " +
                                   std::to_string(offsetMs));
}

// A 4749 releases its clients one after another and serves no messages until it is done. With
// three clients the releases come about 14, 18 and 22 seconds after the start of the wait; a stop
// ends the sequence at any point.
void CPanelServer::ReleaseStackClients(PanelEntry& entry) {
  if (entry.modelTag == "4749") {
    HoldPresses(entry);
    if (entry.stop.Wait(10000)) return;
    for (const StackClient& client : m_stack.ClientsOf(entry.panelId)) {
      if (entry.stop.Wait(4000)) return;
      m_stack.Release(client.clientId);
      m_log.Log(llmLxSystemEvents, "4749 Server " + std::to_string(entry.panelId) +
                                       " triggering continue startup event for 4748 Client panel " +
                                       std::to_string(client.clientId) + " ");
    }
  }
}

// Unlike the 4749, a 4742 server does not block here. It only notes its clients, and
// ReleaseDueClients() lets them go between messages.
CPanelServer::PendingReleases CPanelServer::PlanClientReleases(PanelEntry& entry) {
  PendingReleases pending;
  if (entry.modelTag != "4742" || entry.behaviourModel != kBehaviour4742Server) return pending;
  for (const StackClient& client : m_stack.ClientsOf(entry.panelId)) pending.clients.push_back(client);
  if (!pending.clients.empty()) StartReleaseDelay(entry, pending);
  return pending;
}

// The list must not be empty. Each delay counts from the release before it: delay counts 2 and 3
// release the first client after 1000 ms and the second 1500 ms later. A negative count gives no
// delay.
void CPanelServer::StartReleaseDelay(PanelEntry& entry, PendingReleases& pending) {
  const StackClient& client = pending.clients.front();
  const std::int32_t delayMs = std::max(0, client.delayCount * 500);
  m_log.Log(llmLxSystemEvents, "4742 Server " + std::to_string(entry.panelId) +
                                   " triggering continue startup event for Client panel " +
                                   std::to_string(client.clientId) + ", Delay = " + std::to_string(delayMs) + " ");
  pending.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
}

std::uint32_t CPanelServer::ReleaseDueClients(PanelEntry& entry, PendingReleases& pending) {
  // A loop, so that clients with no delay are released in the same pass.
  while (!pending.clients.empty() && std::chrono::steady_clock::now() >= pending.due) {
    m_stack.Release(pending.clients.front().clientId);
    pending.clients.pop_front();
    if (!pending.clients.empty()) StartReleaseDelay(entry, pending);
  }
  if (pending.clients.empty()) return kWaitMs;
  const auto untilDue =
      std::chrono::duration_cast<std::chrono::milliseconds>(pending.due - std::chrono::steady_clock::now()).count();
  // Keeps the wait between 1 and 500 ms. A client due in 1200 ms gives 500; a remainder rounded
  // down to 0, or already past, gives 1 instead of a huge unsigned number.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(untilDue, 1, kWaitMs));
}

HRESULT CPanelServer::ShutdownPanel(std::int32_t panelId) {
  if (m_log.IsLevelEnabled(llmLxDebug)) m_log.Log(llmLxDebug, Format("ShutdownPanel() called for PanelID=%ld.", panelId));
  PanelEntryPtr entry;
  {
    std::lock_guard guard(m_tableLock);
    // A panel that is still starting can be shut down too.
    for (PanelTable* table : {&m_table, &m_starting}) {
      auto found = table->find(panelId);
      if (found == table->end()) continue;
      entry = found->second;
      // Once the entry is gone from m_starting, CompleteStartup() no longer lets the panel come
      // up.
      table->erase(found);
      break;
    }
  }
  if (!entry) return E_UNEXPECTED;
  m_log.Log(llmLxSystemEvents, Format("Shutting down panel number %ld.", panelId));
  entry->stop.Set();
  // The table lock has been released by now: a starting panel's thread needs it to finish, and
  // holding it here would stall that thread until the deadline.
  AwaitPanelThread(entry, std::chrono::steady_clock::now() + kPanelStopBound);
  return S_OK;
}

void CPanelServer::ShutdownAllPanels() {
  m_log.Log(llmLxDebug, "Beginning panel shutdowns.");
  std::vector<PanelEntryPtr> entries;
  {
    std::lock_guard guard(m_tableLock);
    for (PanelTable* table : {&m_table, &m_starting}) {
      // The pointers are moved out, which leaves empty ones in the table; clear() removes them
      // before the lock is released.
      for (auto& [id, entry] : *table) entries.push_back(std::move(entry));
      table->clear();
    }
  }
  // All are told first, so that their stops overlap and the whole wait has one bound.
  for (const PanelEntryPtr& entry : entries) entry->stop.Set();
  const auto deadline = std::chrono::steady_clock::now() + kPanelStopBound;
  for (const PanelEntryPtr& entry : entries) AwaitPanelThread(entry, deadline);
}

// The panel thread ends by itself once asked (its waits all watch the stop event) and stops its
// panel object on the way out. One still busy at the deadline (a call into a distributor that
// hangs) is left to finish on its own and joined when the server stops.
void CPanelServer::AwaitPanelThread(const PanelEntryPtr& entry, std::chrono::steady_clock::time_point deadline) {
  // Destroying a std::thread that is still joinable ends the process. A thread must therefore be
  // joined, detached or handed to Linger() before its entry goes.
  if (!entry->thread.joinable()) return;
  if (entry->thread.get_id() == std::this_thread::get_id()) {
    entry->thread.detach();  // a panel object that shut its own panel down
    return;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Past the deadline the wait is 0, which still catches a panel that has finished in the meantime
  // and joins it.
  if (entry->done.Wait(static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 0)))) {
    entry->thread.join();
    return;
  }
  m_log.Log(llmLxErrors, Format("Panel %ld did not stop in time; it is left to finish on its own.", entry->panelId));
  Linger(entry);
}

void CPanelServer::Linger(const PanelEntryPtr& entry) {
  std::lock_guard guard(m_lingeringLock);
  // Those that have finished since go now, so that the list holds only threads still running.
  std::erase_if(m_lingering, [](const PanelEntryPtr& earlier) {
    if (!earlier->done.IsSet()) return false;
    // Cannot block for long, as done is the last thing a panel thread sets.
    if (earlier->thread.joinable()) earlier->thread.join();
    return true;
  });
  m_lingering.push_back(entry);
}

void CPanelServer::JoinLingeringPanels() {
  std::vector<PanelEntryPtr> lingering;
  {
    std::lock_guard guard(m_lingeringLock);
    // The list is swapped out so that the lock is not held during joins that may take long.
    lingering.swap(m_lingering);
  }
  for (const PanelEntryPtr& entry : lingering) {
    if (entry->thread.joinable()) entry->thread.join();
  }
}

CPanelServer::KnownPanel CPanelServer::FindPanel(std::int32_t panelId) const {
  // One lock covers both lookups; a panel moving from m_starting to m_table between them would
  // otherwise be missed.
  std::lock_guard guard(m_tableLock);
  if (PanelEntryPtr running = WithId(m_table, panelId)) return {std::move(running), true};
  return {WithId(m_starting, panelId), false};
}

CPanelServer::KnownPanel CPanelServer::FindPanel(std::uint32_t ipAddress, std::uint16_t port) const {
  std::lock_guard guard(m_tableLock);
  if (PanelEntryPtr running = AtAddress(m_table, ipAddress, port)) return {std::move(running), true};
  return {AtAddress(m_starting, ipAddress, port), false};
}

// Finds running panels only. Entries in m_table have passed InitNewPanel(), so their model object
// exists.
PanelEntryPtr CPanelServer::MatchPanel(std::int32_t panelId) const {
  std::lock_guard guard(m_tableLock);
  return WithId(m_table, panelId);
}

std::vector<std::int32_t> CPanelServer::RunningPanelIds() const {
  std::lock_guard guard(m_tableLock);
  std::vector<std::int32_t> ids;
  for (const auto& [id, entry] : m_table) ids.push_back(id);
  return ids;
}

std::int32_t CPanelServer::PanelCount() const {
  std::lock_guard guard(m_tableLock);
  return static_cast<std::int32_t>(m_table.size());
}

std::int32_t CPanelServer::PanelAndExpanderCount() const {
  return PanelCount() + static_cast<std::int32_t>(m_tallyExpanders.Count());
}

void CPanelServer::AddNetworkError(std::int32_t panelId, std::uint32_t ipAddress, LxPanelNetworkError error) {
  if (!m_initialized.load()) return;
  std::lock_guard guard(m_networkErrorLock);
  const auto key = static_cast<std::int32_t>(ipAddress);
  // The limit applies only to new addresses; one already listed can still be updated when the
  // table is full.
  if (m_networkErrors.count(key) == 0 && m_networkErrors.size() >= m_settings.addressTableLimit) {
    const std::uint64_t lost = ++m_unrecordedErrors;
    if ((lost & (lost - 1)) == 0) {
      m_log.Log(llmLxWarnings, Format("The network error table is full: %ld error(s) not recorded.",
                                      static_cast<std::int64_t>(lost)));
    }
    return;
  }
  // Creates the record or overwrites it, so an address has one error, the latest.
  LxPanelNetworkErrorData& data = m_networkErrors[key];
  data.m_lIPAddress = static_cast<std::int32_t>(ipAddress);
  data.m_lArdoPanelAddress = panelId;
  data.m_eNetworkError = error;
}

void CPanelServer::ClearNetworkErrors(std::uint32_t ipAddress) {
  if (!m_initialized.load()) return;
  std::lock_guard guard(m_networkErrorLock);
  m_networkErrors.erase(static_cast<std::int32_t>(ipAddress));
}

std::vector<LxPanelNetworkErrorData> CPanelServer::NetworkErrors() const {
  std::lock_guard guard(m_networkErrorLock);
  std::vector<LxPanelNetworkErrorData> errors;
  for (const auto& [ip, data] : m_networkErrors) errors.push_back(data);
  return errors;
}

// The network error is recorded before the panel is told, so that whoever hears of the refusal
// finds it listed. Code 289 with one display block: display 1, a character count, count/4 zero attribute bytes,
// the characters. The full-screen form is 8 lines of 42: the word on line 1, the ID on line 2.
bool CPanelServer::RefusalDue(std::uint32_t ipAddress) {
  const std::uint32_t now = ::GetTickCount();
  // The refusal times share this lock with the network errors, so a caller must not hold it;
  // AddNetworkError() has released it before the refusal is sent.
  std::lock_guard guard(m_networkErrorLock);
  auto last = m_lastRefusal.find(ipAddress);
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x00000100
  // is 512 ms.
  bool due = last == m_lastRefusal.end() || now - last->second >= m_settings.refusalPeriodMs;
  if (due && last == m_lastRefusal.end() && m_lastRefusal.size() >= m_settings.addressTableLimit) {
    // When the table is full, addresses whose period is over are cleared out. If that frees no
    // place, the new address gets no refusal.
    std::erase_if(m_lastRefusal, [&](const auto& entry) { return now - entry.second >= m_settings.refusalPeriodMs; });
    due = m_lastRefusal.size() < m_settings.addressTableLimit;
  }
  if (due) {
    // The time is noted only when a refusal goes out, so repeated attempts do not push the next
    // one further away.
    m_lastRefusal[ipAddress] = now;
    return true;
  }
  const std::uint64_t held = ++m_refusalsHeld;
  if ((held & (held - 1)) == 0) {
    m_log.Log(llmLxWarnings, Format("Refusals held back from addresses refused just before: %ld so far.",
                                    static_cast<std::int64_t>(held)));
  }
  return false;
}

void CPanelServer::SendPanelError(const char* word, std::uint32_t ipAddress, std::uint16_t port,
                                  std::int32_t panelId, bool fullScreen) {
  if (!RefusalDue(ipAddress)) return;
  std::string text;
  if (fullScreen) {
    text.assign(kFullScreenChars, ' ');
    const std::string wordZ = std::string(word) + '\0';
    const std::string idZ = IdDigits(panelId) + '\0';
    text.replace(kDisplayColumns, wordZ.size(), wordZ);
    text.replace(2 * kDisplayColumns, idZ.size(), idZ);
  } else {
    text = std::string(word) + IdDigits(panelId);
    text.resize(kShortChars, ' ');
  }
  // The character count goes high byte first: 336 is 0x0150, so the bytes 1 and 80. The
  // full-screen payload has 5 + 84 + 336 = 425 bytes, the short one 5 + 4 + 16 = 25.
  std::vector<std::uint8_t> payload = {1, 1, 1, static_cast<std::uint8_t>(text.size() >> 8),
                                       static_cast<std::uint8_t>(text.size())};
  payload.insert(payload.end(), text.size() / 4, 0);
  payload.insert(payload.end(), text.begin(), text.end());
  Send(kPanelOutput, ipAddress, port, std::move(payload));
}

void CPanelServer::SendBadIDMessage(const LxPanelMsg& startup, std::int32_t panelId, std::uint8_t typeCode) {
  AddNetworkError(panelId, startup.ipAddress, pneLxBadID);
  // There is no entry for an unknown ID, so the display form is chosen by the type code of the
  // message instead of a model tag.
  SendPanelError("NoConfig", startup.ipAddress, startup.port, panelId, typeCode == kFullScreenTypeCode);
}

void CPanelServer::SendBadConfigMessage(const PanelEntry& entry) {
  AddNetworkError(entry.panelId, entry.ipAddress, pneLxBadConfig);
  SendPanelError("Bad CNFG", entry.ipAddress, entry.port, entry.panelId, entry.modelTag == kFullScreenTag);
}

void CPanelServer::SendDuplicateIDMessage(const LxPanelMsg& startup, std::int32_t panelId, std::uint8_t typeCode) {
  AddNetworkError(panelId, startup.ipAddress, pneLxDuplicateID);
  // The trailing blank brings the word to eight characters, which puts the ID in the second half
  // of the short display.
  SendPanelError("Dupl ID ", startup.ipAddress, startup.port, panelId, typeCode == kFullScreenTypeCode);
}

bool CPanelServer::HasSession() const {
  std::shared_lock session(m_sessionLock);
  return m_session != nullptr;
}

bool CPanelServer::SessionSocketsBound() const {
  std::shared_lock session(m_sessionLock);
  return m_session && m_session->SocketsBound();
}

HRESULT CPanelServer::Send(std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port,
                           std::vector<std::uint8_t> payload) {
  HRESULT hr = E_FAIL;
  {
    // Shared, so that several threads can send at once while Stop() cannot reset the session under
    // them.
    std::shared_lock session(m_sessionLock);
    if (!m_session) return E_FAIL;
    hr = SendToPanel(*m_session, code, ipAddress, port, std::move(payload));
  }
  // Logged after the session lock is released. A missing session returns earlier and is not
  // logged.
  if (FAILED(hr)) {
    char text[96];
    std::snprintf(text, sizeof text, "Error calling SendLxMsg() on LxSession, HRESULT = %08X", static_cast<unsigned>(hr));
    m_log.Log(llmLxErrors, text);
  }
  return hr;
}

std::string CPanelServer::GetPanelFolderPath(std::int32_t panelId) {
  const std::optional<LxPanelRecord> record = m_db.Find(panelId);
  if (!record) return {};
  const std::string file = record->ConfigFile();
  // Only forward slashes count, and the result keeps the last one: a/b/c.cfg gives a/b/. An
  // unknown panel or a path without a slash gives an empty string.
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

std::string CPanelServer::GetPanelConfigPath(std::int32_t panelId) {
  const std::optional<LxPanelRecord> record = m_db.Find(panelId);
  return record ? record->ConfigFile() : std::string();
}

std::shared_ptr<CLx470xPanel> CPanelServer::GetPanelById(std::int32_t panelId) {
  const PanelEntryPtr entry = MatchPanel(panelId);
  if (!entry || !entry->object) return nullptr;
  // The pointer shares ownership of the whole entry, so the object outlives a shut-down for as
  // long as the caller holds it, though it may be stopped by then.
  return std::shared_ptr<CLx470xPanel>(entry, entry->object.get());  // holds the entry
}

void CPanelServer::ChangePanelID(std::int32_t oldId, std::int32_t newId) {
  // Only leaves the new ID in the entry; the table key does not change here. An ID that is not
  // running is ignored.
  if (const PanelEntryPtr entry = MatchPanel(oldId)) entry->pendingNewId = newId;
}

void CPanelServer::SetLocalLogMode(LxLocalLogMode mode) {
  // The entries are copied so that the models are called without the table lock, which they would
  // need if they asked the server about a panel.
  std::vector<PanelEntryPtr> entries;
  {
    std::lock_guard guard(m_tableLock);
    for (const auto& [id, entry] : m_table) entries.push_back(entry);
  }
  for (const PanelEntryPtr& entry : entries) entry->object->SetLocalLogMode(mode);
}

LxSystemTime CPanelServer::RoleTransitionTime() const {
  std::lock_guard guard(m_roleTimeLock);
  return m_roleTransitionTime;
}

void CPanelServer::SetRole(LxComponentRunTimeRole role) {
  m_role = role;
  std::lock_guard guard(m_roleTimeLock);
  // Set at each call, also when the role stays the same.
  m_roleTransitionTime = lx::GetLocalSystemTime();
}

bool CPanelServer::Verbose() const { return m_log.IsLevelEnabled(llmLxVerboseDebug); }

}  // namespace lx::panel
