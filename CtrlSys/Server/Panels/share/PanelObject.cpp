/*
 * Turns panel messages, distributor calls and configuration lines into changes of one panel's
 * state. A distributor call becomes a closure in a queue; whichever thread gets the panel lock,
 * the caller's or the delivery thread's, runs the queue into the route builder and then redraws.
 * Configuration lines are read whole, checked for the device type, dispatched one by one and then
 * given to the tally part. Versions, kept deliveries and salvo lists have their own locks, so
 * reading them does not wait for a press. Teardown runs in a fixed order: notifications cancelled,
 * callbacks detached, deferred calls joined, object deleted.
 */
#include "PanelObject.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <utility>

#include "PanelCallbacks.h"
#include "PanelCodes.h"
#include "PanelDisplay.h"
#include "PanelFields.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/Db/LxDbUtils.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

constexpr std::size_t kVersionEntryBytes = 7;
constexpr std::uint8_t kVersionRequestByte = 0x80;

// Each half of the byte is one decimal digit: 0x42 gives 4 * 10 + 2 = 42. Halves above 9 are not
// rejected.
std::int32_t Bcd(std::uint8_t byte) { return (byte >> 4) * 10 + (byte & 0x0F); }

LxVersionInfo VersionRecord(const char* description, const PanelVersion& version) {
  LxVersionInfo info;
  info.tbsPartDescription = description;
  info.tbsPartNumber = CPanelDisplay::FormatServerVersion(version);
  return info;
}

std::string HexHresult(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
  return text;
}

// The salvo lists of the control database, read once per process.
struct SalvoListTable {
  std::mutex lock;
  bool loaded = false;
  std::map<std::int32_t, std::vector<PanelSalvoEntry>> lists;
};

// A function-local static is built on first use, and the language makes that safe when several
// panels start at once.
SalvoListTable& SalvoLists() {
  static SalvoListTable table;
  return table;
}

}  // namespace

// The tally part receives the log pointer and the address of m_tallyConfig, so both members must
// stay declared before m_tally in the class.
CLx470xPanel::CLx470xPanel()
    : m_panelLog(std::make_unique<CLogFileManager2>()), m_tally(*this, m_panelLog.get(), &m_tallyConfig) {}

// By now the model's own part is destroyed, so no deferred call may still be running; PanelRelease
// sees to that before deleting.
CLx470xPanel::~CLx470xPanel() { ReleaseRouteBuilder(); }

bool CLx470xPanel::Initialize(const LxPanelStartParams& params) {
  m_params = params;
  m_logMode = params.logMode;
  m_panelLog->SetLogMode(params.logMode);
  // The cast gives null for any other database class, and CreateRouteBuilder then refuses to make
  // a builder.
  m_localDb = ComPtr<CLxLocalDB>(dynamic_cast<CLxLocalDB*>(params.localDb));
  return true;
}

void CLx470xPanel::SetLocalLogMode(LxLocalLogMode mode) {
  m_logMode = mode;
  m_panelLog->SetLogMode(mode);
}

void CLx470xPanel::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_panelLog->IsLevelEnabled(level)) m_panelLog->Log(level, text);
}

// The file name is appended directly, so panelFolder must end with a separator.
void CLx470xPanel::OpenPanelLog(const std::string& panelFolder, const std::string& panelName) {
  CPathCreator().CreatePath(panelFolder);
  m_panelLog->OpenLog(CModuleVersionInfo(), panelName, panelFolder + "panel.log", m_logMode.load());
}

bool CLx470xPanel::CreateRouteBuilder(std::int32_t presetTimeoutTicks, CRouteBuilder::DistributorFactory factory) {
  if (!m_localDb) {
    Log(llmLxErrors, "Error, pointer to LocalDB is NULL.");
    return false;
  }
  // The context carries addresses of panel members, not copies: devices or a name table the model
  // sets later are seen through the same pointers. The members must therefore outlive the builder.
  LevelRouteContext context;
  context.localDb = m_localDb.Get();
  context.log = m_panelLog.get();
  context.deviceIds = &m_deviceIds;
  context.categoryIds = &m_categoryIds;
  context.sourceNameFilter = &m_filterSources;
  context.nameTable = &m_nameTable;
  m_callbacks = MakeComObject<CPanelCallbacks>(this);
  m_routeBuilder = std::make_unique<CRouteBuilder>(context, presetTimeoutTicks, &m_tally, std::move(factory));
  m_routeBuilder->SetNotificationSink(m_callbacks.Get());
  m_routeBuilder->SetSalvoClient(static_cast<ILxSalvoClient2Itf*>(m_callbacks.Get()));
  m_routeBuilder->SetUserID(m_params.userId);
  return true;
}

// Stopping the thread and detaching both wait for calls that may themselves want the panel lock,
// so they come before it is taken; holding it here would deadlock. The builder goes before the
// callbacks because it was given raw pointers to them.
void CLx470xPanel::ReleaseRouteBuilder() {
  m_deliveryThread.Stop();  // waits for a delivery being applied; what is kept is not applied
  if (m_callbacks) m_callbacks->Detach();  // waits for a callback still with the panel
  std::lock_guard guard(m_panelLock);
  m_routeBuilder.reset();
  m_callbacks.Reset();
}

HRESULT CLx470xPanel::Send(std::uint16_t code, std::vector<std::uint8_t> payload) {
  if (m_params.session == nullptr) return E_FAIL;
  return SendToPanel(*m_params.session, code, m_params.ipAddress, m_replyPort.load(), std::move(payload));
}

HRESULT CLx470xPanel::SendLogged(std::uint16_t code, std::vector<std::uint8_t> payload) {
  if (m_params.session == nullptr) return S_FALSE;  // no session: nothing to send, nothing to tell
  const HRESULT hr = Send(code, std::move(payload));
  if (FAILED(hr)) Log(llmLxErrors, "Error calling SendLxMsg() on LxSession, HRESULT = " + HexHresult(hr));
  return hr;
}

HRESULT CLx470xPanel::SendIllumination() {
  if (m_params.session == nullptr) return E_FAIL;
  return SendIlluminationMsg(*m_params.session, m_params.ipAddress, m_buttonLevel, m_displayLevel, m_replyPort.load());
}

HRESULT CLx470xPanel::SendVersionRequest() {
  return SendLogged(kVersionRequest, {kVersionRequestByte, kVersionRequestByte});
}

// The port is stored first, so whatever the message triggers is answered on the port it came from.
// GPI inputs are handled here and never reach a model's ProcessMessage.
void CLx470xPanel::DeliverMessage(const LxPanelMsg& msg) {
  SetPort(msg.port);
  if (msg.code == kGpiInputs) {
    ApplyInputs(msg.payload);
    return;
  }
  ProcessMessage(msg);
}

int CLx470xPanel::ProcessMessage(const LxPanelMsg& msg) {
  switch (msg.code) {
    case kButtonPress:
      if (msg.payload.empty()) return 1;
      PassBtnPress(msg.payload[0]);
      return 0;
    case kVersionReply:
      ReadSoftwareVersions(msg.payload);
      return 0;
    default:
      return 1;
  }
}

bool CLx470xPanel::InputActive(int input) const {
  std::lock_guard guard(m_panelLock);
  return const_cast<CPanelTally&>(m_tally).GetInputState(input);
}

// A count byte, then pairs (input counted from 0, level): level 0 is an active input (active
// low). Pairs the payload does not hold are not read.
void CLx470xPanel::ApplyInputs(const std::vector<std::uint8_t>& payload) {
  if (payload.empty()) return;
  // The smaller of the announced and the held count: a count byte of 3 in a 6-byte payload gives
  // (6 - 1) / 2 = 2 pairs.
  const std::size_t pairs = std::min<std::size_t>(payload[0], (payload.size() - 1) / 2);
  std::lock_guard guard(m_panelLock);
  for (std::size_t i = 0; i < pairs; ++i) {
    // The tally part counts inputs from 1, hence the + 1: the pair (0, 0) makes input 1 active,
    // (0, 1) makes it inactive.
    m_tally.SetTallyInputState(payload[1 + 2 * i] + 1, payload[2 + 2 * i] == 0);
  }
}

// A count byte, then 7-byte entries: kind (0), which version (0 boot, 1 application), four BCD
// digits in two bytes, then three two-digit BCD numbers. Entries the payload does not hold
// whole are not read; the reply counts as received whatever its entries held.
void CLx470xPanel::ReadSoftwareVersions(const std::vector<std::uint8_t>& payload) {
  if (payload.empty()) return;
  // A count of 2 in a 12-byte payload gives (12 - 1) / 7 = 1 entry, so the reads up to e[6] stay
  // inside the payload.
  const std::size_t entries = std::min<std::size_t>(payload[0], (payload.size() - 1) / kVersionEntryBytes);
  std::lock_guard guard(m_versionLock);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = payload.data() + 1 + i * kVersionEntryBytes;
    // This test also keeps e[1] within the two elements of m_versions.
    if (e[0] != 0 || e[1] > 1) continue;
    // The first number spans two bytes: 0x04 0x12 gives 4 * 100 + 12 = 412.
    m_versions[e[1]] = {Bcd(e[2]) * 100 + Bcd(e[3]), Bcd(e[4]), Bcd(e[5]), Bcd(e[6])};
  }
  m_versionsReceived = true;
}

bool CLx470xPanel::VersionsReceived() const {
  std::lock_guard guard(m_versionLock);
  return m_versionsReceived;
}

std::array<PanelVersion, 2> CLx470xPanel::PanelVersions() const {
  std::lock_guard guard(m_versionLock);
  return m_versions;
}

// Does not wait for the reply: the caller gets what is held now, and a later call sees the answer.
// VersionsReceived has released the version lock again before the request is sent.
std::vector<LxVersionInfo> CLx470xPanel::GetVersionInfo() {
  if (!VersionsReceived()) SendVersionRequest();
  std::lock_guard guard(m_versionLock);
  return {VersionRecord("Panel Boot", m_versions[0]), VersionRecord("Panel Application", m_versions[1])};
}

// The distributor's calls come from the bus: whatever a model throws stays here.
template <class Call>
void CLx470xPanel::Guarded(const char* what, Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    Log(llmLxErrors, std::string("Caught exception in ") + what + ": " + error.what());
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine(what));
  }
}

// The delivery is queued before the lock is tried, so it cannot overtake older ones. When the lock
// is busy, the delivery thread is armed to wait for it instead of the distributor. A true result
// means that the queue was emptied under the lock.
bool CLx470xPanel::Deliver(std::function<void()> delivery) {
  std::uint64_t dropped = 0;
  {
    std::lock_guard guard(m_deliveryLock);
    // The oldest delivery makes room, so the queue stays at kMaxHeldDeliveries. The running total
    // is at least 1 after a loss, which lets `dropped` double as the sign that this call lost one.
    if (m_heldDeliveries.size() >= kMaxHeldDeliveries) {
      m_heldDeliveries.pop_front();
      dropped = ++m_droppedDeliveries;
      m_rereadDue = true;
    }
    m_heldDeliveries.push_back(std::move(delivery));
  }
  if (dropped != 0) {
    Log(llmLxErrors, "A distributor delivery was dropped: " + std::to_string(kMaxHeldDeliveries) +
                         " were waiting for the panel (" + std::to_string(dropped) + " dropped so far).");
  }
  std::unique_lock panel(m_panelLock, std::try_to_lock);
  // After a loss the routes are read again on the delivery thread, not on the distributor's.
  if (!panel.owns_lock() || dropped != 0) m_deliveryThread.Arm(std::chrono::milliseconds(0));
  if (!panel.owns_lock()) return false;
  ApplyHeldDeliveries();
  return true;
}

// Each delivery is moved out under the delivery lock but run without it, so the distributor can go
// on queueing meanwhile. The panel lock held by the caller keeps two threads from draining at once
// and mixing the order.
void CLx470xPanel::ApplyHeldDeliveries() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard guard(m_deliveryLock);
      if (m_heldDeliveries.empty()) return;
      next = std::move(m_heldDeliveries.front());
      m_heldDeliveries.pop_front();
    }
    next();
  }
}

void CLx470xPanel::RereadAfterDroppedDeliveries() {
  {
    std::lock_guard guard(m_deliveryLock);
    // Testing and clearing in one step makes several losses cost a single reread; a loss after
    // this point sets the flag again.
    if (!std::exchange(m_rereadDue, false)) return;
  }
  if (!m_routeBuilder) return;
  Log(llmLxErrors, "Distributor deliveries were dropped: the panel's routes are read again from the distributor.");
  Guarded("RereadRouteState()", [&] {
    m_routeBuilder->RereadRouteState();
    RefreshPanel();
  });
}

void CLx470xPanel::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) {
  Log(llmLxVerboseDebug, "Entering DevNotifyEvent().");
  // In any other health state the events are ignored and *status is left as the caller set it.
  if (m_health.load() == chsLxOK) {
    // Read here only when applied at once; a kept delivery sets it later, unread.
    auto applied = std::make_shared<bool>(false);
    // The closure copies the events and shares `applied`, because it may run after this call has
    // returned. The status pointer is not captured, as it may be gone by then.
    const bool now = Deliver([this, events, applied] {
      // Tested when the delivery runs, not when it arrives, since the two moments can lie apart.
      if (!m_routeBuilder) return;
      Guarded("DevNotifyEvent()", [&] {
        m_routeBuilder->DevNotifyEvent(events);
        RefreshPanel();
        *applied = true;
      });
    });
    // Success is reported for a kept delivery and for one applied without an exception. If it was
    // run at once but threw, or found no route builder, *status stays unchanged.
    if (status && (!now || *applied)) *status = sLxSuccess;
  }
  Log(llmLxVerboseDebug, "Leaving DevNotifyEvent().");
}

void CLx470xPanel::SalvoCompleteCallback(LxStatus status) {
  Deliver([this, status] {
    if (!m_routeBuilder) return;
    Guarded("SalvoCompleteCallback()", [&] {
      m_routeBuilder->SalvoCompleteCallback(status);
      RefreshPanel();
    });
  });
}

// The errors are copied into the closure and converted only when it runs, so the transaction log
// shows them when they are applied.
void CLx470xPanel::SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& errors) {
  Deliver([this, errors] {
    if (!m_routeBuilder) return;
    Guarded("SalvoErrorDataCallback()", [&] {
      std::vector<SalvoErrorEntry> entries;
      for (const LxSalvoErrorData& error : errors) {
        entries.push_back({error.eStatus, error.tbsErrorText});
        Log(llmLxTransactions, "The Salvo had an error: " + error.tbsErrorText + ".");
      }
      m_routeBuilder->SalvoErrorDataCallback(std::move(entries));
      RefreshPanel();
    });
  });
}

// The exchange succeeds only from chsLxOK, so just one caller cancels the notifications; repeated
// calls, and calls on a panel that never became healthy, return at once.
void CLx470xPanel::Stop() {
  LxComponentHealthState healthy = chsLxOK;
  // From here on notifications are dropped without waiting for the panel lock.
  if (!m_health.compare_exchange_strong(healthy, chsLxShutdownPending)) return;
  ComPtr<ILxDevNotifySource2Itf> source;
  {
    std::lock_guard guard(m_panelLock);
    if (m_routeBuilder && m_callbacks) source = ComPtr<ILxDevNotifySource2Itf>(m_routeBuilder->DevNotifySource());
  }
  // Not under the panel lock: the distributor may be delivering to this panel meanwhile.
  if (!source) return;
  LxStatus status = sLxFailed;
  const HRESULT hr = source->DevCancelNotify(m_callbacks.Get(), &status);
  if (FAILED(hr)) Log(llmLxErrors, "DevCancelNotify() failed, HRESULT = " + HexHresult(hr));
}

// Stop and StopDeferredCalls are virtual, so this must run while the model's part of the object
// still exists; from a base destructor the model's timers would be missed.
void CLx470xPanel::StopAndJoin() {
  Stop();
  if (m_callbacks) m_callbacks->Detach();  // waits for a distributor call still with the panel
  StopDeferredCalls();
}

void CLx470xPanel::StopDeferredCalls() { m_deliveryThread.Stop(); }

// The flag is set before waiting for the lock, so DatabaseChangedFlag shows the change even while
// a press holds it.
void CLx470xPanel::DatabaseChanged() {
  m_databaseChanged = true;
  std::lock_guard guard(m_panelLock);
  if (m_routeBuilder) m_routeBuilder->SetDirty(true);
}

// The monitor is passed on as configured, including kNoMonitor (-1) when no line set it. The
// caller holds the panel lock, as the route builder requires.
void CLx470xPanel::ShowOnPresetMonitor(std::int32_t source) {
  if (m_routeBuilder) m_routeBuilder->ExecuteDeviceLogic(source, m_presetMonitor);
}

void CLx470xPanel::ShowOnStatusMonitor(std::int32_t source) {
  if (m_routeBuilder) m_routeBuilder->ExecuteDeviceLogic(source, m_statusMonitor);
}

// S_OK says only that the host was asked; m_params.panelId keeps the old number here.
HRESULT CLx470xPanel::RequestPanelIdChange(std::int32_t newId) {
  if (!m_params.host) return E_FAIL;
  m_params.host->ChangePanelID(m_params.panelId, newId);
  return S_OK;
}

HRESULT CLx470xPanel::SetConfigPath(const std::string& path, const std::string& deviceType) {
  Log(llmLxVerboseDebug, "Entering SetConfigPath().");
  m_configPath = path;
  Log(llmLxDebug, "SetConfigPath() called for config file " + path);
  HRESULT result = E_INVALIDARG;
  // All lines are read before the first is dispatched, because the device type check needs the
  // whole file and a file for another model must change nothing.
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; in && std::getline(in, line);) {
    // Files with CR LF line ends leave a CR behind getline, which would otherwise stick to the
    // last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.is_open() && IsFileForDeviceType(lines, deviceType)) {
    for (const std::string& line : lines) {
      if (line.empty()) continue;
      // A line that throws is logged and skipped; the lines after it still count, and the result
      // can still be S_OK.
      try {
        DispatchConfigLine(line);
      } catch (...) {
        Log(llmLxErrors, lx::CaughtExceptionLine("parsing config line (" + line + ")"));
      }
    }
    // The tally lines come from the lines already read: a file the panel may only read still
    // gives its tallies, and a reader that fails makes the whole configuration fail.
    if (LoadTallyConfiguration(lines)) result = S_OK;
  }
  Log(llmLxVerboseDebug, "Leaving SetConfigPath().");
  return result;
}

// The two monitor keywords belong to the base; everything else, tally lines included, goes to the
// model's ParseConfigLine.
void CLx470xPanel::DispatchConfigLine(const std::string& line) {
  const std::string keyword = FirstToken(line);
  std::int32_t* monitor = keyword == "PRESET_MONITOR" ? &m_presetMonitor
                          : keyword == "STATUS_MONITOR" ? &m_statusMonitor
                                                        : nullptr;
  if (!monitor) {
    ParseConfigLine(line);
    return;
  }
  std::istringstream in(line);
  std::string word;
  std::int32_t value = 0;
  // A missing or unreadable number leaves the monitor as it was: "PRESET_MONITOR 12" sets 12,
  // "PRESET_MONITOR x" changes nothing.
  if (in >> word >> value) *monitor = value;
}

bool CLx470xPanel::LoadTallyConfiguration(const std::vector<std::string>& lines) {
  if (!m_params.readTallyConfig) {
    Log(llmLxErrors, "No tally configuration reader was given; the tally lines of " + m_configPath + " are not read.");
    return false;
  }
  try {
    // The old definitions go before the reader replaces m_tallyConfig, and new ones are made from
    // it before they are registered. When the reader fails, the panel is therefore left without
    // the old definitions.
    m_tally.DeleteTallyDefinitions();
    if (!m_params.readTallyConfig(lines, &m_tallyConfig)) {
      Log(llmLxErrors, "The tally lines of " + m_configPath + " could not be read.");
      return false;
    }
    m_tally.CreateTallyDefinitions();
    m_tally.RegisterTallies();
    return true;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLx470xPanel::LoadTallyConfiguration() finalizing config file read"));
    return false;
  }
}

void CLx470xPanel::LoadSalvoLists(ILxLocalDB6Itf* localDb) {
  SalvoListTable& table = SalvoLists();
  // Held across the queries, so a second panel starting meanwhile waits and then finds the lists
  // filled.
  std::lock_guard guard(table.lock);
  if (table.loaded) return;
  table.loaded = true;
  LxIntList ids;
  if (CLxDbUtils::ReadIntColumn(localDb, "select SalvoList_ID from SalvoList ", &ids) != sLxSuccess) return;
  for (std::int32_t id : ids) {
    LxIdNameList salvos;
    const std::string sql =
        "select s.salvo_Id, s.salvo_Mnemonic from salvo s join salvolistdetail sld on s.salvo_id = "
        "sld.SalvoListDetail_salvo where sld.SalvoListDetail_SalvoList = " +
        std::to_string(id) + " order by sld.SalvoListDetail_Index";
    // A list whose query fails is left out, and the remaining ones are still read. The rows keep
    // the order of SalvoListDetail_Index.
    if (CLxDbUtils::ReadIdNameList(localDb, sql, &salvos) != sLxSuccess) continue;
    std::vector<PanelSalvoEntry>& list = table.lists[id];
    for (auto& [salvoId, mnemonic] : salvos) list.push_back({salvoId, std::move(mnemonic)});
  }
}

// Returns a copy made under the lock, so the caller can keep it freely. An unknown list and one
// without salvos both come back empty.
std::vector<PanelSalvoEntry> CLx470xPanel::SalvoList(std::int32_t listId) {
  SalvoListTable& table = SalvoLists();
  std::lock_guard guard(table.lock);
  auto found = table.lists.find(listId);
  return found == table.lists.end() ? std::vector<PanelSalvoEntry>{} : found->second;
}

// Registering a tag a second time replaces the earlier factory.
void PanelModelRegistry::Register(const std::string& tag, Factory factory) {
  std::lock_guard guard(m_lock);
  m_factories[tag] = std::move(factory);
}

std::vector<std::string> PanelModelRegistry::Tags() const {
  std::lock_guard guard(m_lock);
  std::vector<std::string> tags;
  for (const auto& [tag, factory] : m_factories) tags.push_back(tag);
  return tags;
}

void PanelRelease::operator()(CLx470xPanel* panel) const {
  if (!panel) return;
  panel->StopAndJoin();
  delete panel;
}

// The factory is copied and called outside the lock, so a constructor may use the registry and a
// slow one does not hold up others. Ownership then moves to PanelPtr, whose deleter stops the
// panel first.
PanelPtr PanelModelRegistry::Create(const std::string& tag) const {
  Factory factory;
  {
    std::lock_guard guard(m_lock);
    auto found = m_factories.find(tag);
    if (found == m_factories.end()) return nullptr;
    factory = found->second;
  }
  return PanelPtr(factory().release());
}

// Built on first use, so a model that registers during static initialisation finds it ready
// whatever the order of the source files.
PanelModelRegistry& PanelModels() {
  static PanelModelRegistry registry;
  return registry;
}

}  // namespace lx::panel
