// The bridge's life: its configuration, its port, the bridge router, the serial thread and the
// shut-down; the service that makes the one bridge of this host.
#include "PelltonBridge.h"

#include <charconv>
#include <fstream>

#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Com/Activation.h"
#include "Platform/Paths/InstallPaths.h"
#include "Utilities/Core/ModuleVersionInfo.h"
#include "Utilities/Core/LxStatusName.h"

namespace {

constexpr const char* kLogSource = "PnBridge";
constexpr const char* kLogFile = "PelltonBridge.log";
constexpr const char* kPathKey = "PATH=";

// Gives a cell as text whichever way the database typed it: a cell without a string yields its
// number, so 12 becomes "12".
std::string Text(const LxDatasetUtils::CLxVariant& cell) {
  return cell.m_strValue.empty() ? std::to_string(cell.m_lValue) : cell.m_strValue;
}

}  // namespace

// CPelltonBridgeService::Start reads these five columns by position, so their order must match the
// way it fills PelltonBridgeRow.
const char* const CPelltonBridge::kRowQuery =
    "select ap.App_ID, ap.App_ControlPoint, ap.App_Params, ap.App_LocalLogMode, "
    "cp.ControlPoint_SetupParams from App ap join ControlPoint cp on ap.App_ControlPoint "
    "= cp.ControlPoint_ID join Host h on h.Host_ID = cp.ControlPoint_Host "
    "where ap.App_Type = 6 and h.host_ID = ( select top 1 host_id from host )";

const char* const CPelltonBridge::kRouterQuery =
    "select rc.RouterControl_Router from RouterControl rc "
    "join ControlPoint cp on rc.RouterControl_ControlPoint "
    "= cp.ControlPoint_ID join Host h on h.Host_ID = cp.ControlPoint_Host "
    "where h.host_id = (select top 1 host_id from host) and "
    "rc.RouterControl_Protocol = 14";

CPelltonBridge::CPelltonBridge(PelltonBridgeServices services) : m_services(std::move(services)) {}

CPelltonBridge::~CPelltonBridge() { Stop(); }

// The order matters: the serial thread uses the maps, the port and the distributor without further
// checks, so it starts only when all of them are ready. A failure returns before there is a
// thread, which leaves Stop nothing to join.
bool CPelltonBridge::Initialize(const PelltonBridgeRow& row) {
  if (m_services.logDirectory.empty()) {
    m_log.InitLogFile(CModuleVersionInfo(), kLogSource, kLogFile, "", llmLxAllEvents);
  } else {
    m_log.OpenLog(CModuleVersionInfo(), kLogSource, m_services.logDirectory + "/" + kLogFile, llmLxAllEvents);
  }
  m_log.SetLogMode(row.logMode);
  m_log.Log(llmLxSystemEvents, "Pellton Bridge starting, App = " + std::to_string(row.appId) + " Control Point = " +
                                   std::to_string(row.controlPointId) + " App Params = [" + row.appParams + "] " +
                                   "Control Point Params = [" + row.setupParams + "].");
  auto fail = [this](const char* text) {
    m_log.Log(llmLxErrors, text);
    return false;
  };
  // readDataset is tested here once; ReadConfigFile and FindBridgeRouter call it without testing.
  if (!m_services.readDataset || !ReadConfigFile(row.appParams)) return fail("Could not parse app params.  Initialization failed.");
  int port = 0;
  std::uint32_t baud = 0;
  std::uint8_t parity = 0, dataBits = 0, stopBits = 0;
  if (!ParseSerialInitString(row.setupParams.substr(0, 200), port, baud, parity, dataBits, stopBits)) {
    return fail("Could not parse control point params.  Initialization failed.");
  }
  if (!Open(port, baud, dataBits, stopBits, parity, 0)) return fail("Could not open COM port.  Initialization failed.");
  if (m_services.makeDistributor) m_distributor = m_services.makeDistributor();
  if (!m_distributor) return fail("Could not create router control connection.  Initialization failed.");
  if (!FindBridgeRouter()) return fail("Could not locate Pellton Bridge router interface.  Initialization failed.");
  m_thread = std::thread([this] { SerialThread(); });
  // A first look for the protocol object. The result is not needed here, because a later call
  // looks again if this one found nothing.
  PelltonProtocol();
  m_log.Log(llmLxSystemEvents, "Completed initialization of Pellton Bridge.");
  return true;
}

bool CPelltonBridge::ReadConfigFile(const std::string& appParams) {
  const std::size_t key = appParams.find(kPathKey);
  if (key == std::string::npos) {
    m_log.Log(llmLxErrors,
              "Unable to read config file path ID from App params field, which must include \"PATH=X\" where X is the "
              "path ID of the configuration file path ID from the Path table.");
    return false;
  }
  // Parsing begins right after "PATH=" and ends at the first character that is no digit, so
  // "PATH=12 X" gives 12. Without a number pathId stays 0, and only an integer ever reaches the
  // query text.
  const char* digits = appParams.c_str() + key + std::string_view(kPathKey).size();
  std::int32_t pathId = 0;
  std::from_chars(digits, appParams.c_str() + appParams.size(), pathId);
  LxDataset rows;
  const LxStatus read = m_services.readDataset("Select Path_FilePath from Path where Path_ID = " + std::to_string(pathId), &rows);
  if (read != sLxSuccess || rows.empty() || rows[0].empty()) {
    m_log.Log(llmLxErrors, "Unable to read config file path (ID = " + std::to_string(pathId) + ") from the Path table.");
    return false;
  }
  const std::optional<std::string> path = lx::ToLinuxPath(rows[0][0].m_strValue);
  std::ifstream file(path.value_or(std::string()));
  if (!file) return false;
  lx::pellton::ReadConfig(file, m_maps, [this](LxLocalLogMode level, const std::string& text) { m_log.Log(level, text); });
  // Success means that reading got to the end of the file; a read that stopped earlier fails the
  // initialization.
  return file.eof();
}

bool CPelltonBridge::FindBridgeRouter() {
  LxDataset rows;
  if (m_services.readDataset(kRouterQuery, &rows) != sLxSuccess) {
    m_log.Log(llmLxErrors,
              "Error obtaining EsBus router (Pellton Bridge Protocol) information - no EsBus router is configured for "
              "this host.");
    return false;
  }
  // Exactly one router must match: with none or with two there is no telling where changes should
  // go, so both cases are logged and refused.
  if (rows.size() != 1 || rows[0].empty()) {
    m_log.Log(llmLxErrors, "Error obtaining EsBus router (Pellton Bridge Protocol) information - " +
                               std::to_string(rows.size()) + " Pellton Bridge Protocol routers configured for this host.");
    return false;
  }
  m_routerId = rows[0][0].m_lValue;
  return m_routerId != 0;
}

// Caches the first object found and searches again on each call until then. The lock is held
// during the search, so callers on different threads do not search at the same time, and the
// returned pointer holds a reference of its own.
ComPtr<ILxRtrProtocol4Itf> CPelltonBridge::PelltonProtocol() {
  std::lock_guard guard(m_protocolLock);
  if (!m_protocol && m_routerId != 0 && m_services.locateProtocol) m_protocol = m_services.locateProtocol(m_routerId);
  return m_protocol;
}

// True when the full duration passed, false when a stop was requested before or during the wait.
bool CPelltonBridge::WaitUnlessStopped(std::chrono::milliseconds duration) {
  std::unique_lock guard(m_stopLock);
  return !m_stopRequested.wait_for(guard, duration, [this] { return m_stopping; });
}

void CPelltonBridge::SerialThread() {
  const Clock::time_point start = Clock::now();
  while (!RegisterForNotifications()) {
    // This leaves only the retry loop. The loop below then sees m_stopping at once and Shutdown
    // still runs, even though no registration succeeded.
    if (!WaitUnlessStopped(m_services.registrationRetry)) break;
  }
  bool aging = false;
  for (;;) {
    {
      std::lock_guard guard(m_stopLock);
      if (m_stopping) break;
    }
    lx::esbus::Frame frame{};
    // The stop flag is read between frames, so Stop waits at most for the current read and the
    // handling of its frame.
    if (lx::esbus::ReadFrame(m_line, frame, kReadAttempts, kReadTimeoutMs)) HandleEsBusMessage(frame);
    // Once set, aging stays set and the clock is no longer compared. The time counts from the
    // start of the thread, so registration retries are part of it.
    aging = aging || Clock::now() - start > m_services.agingStart;
    if (aging) DropStalePending();
  }
  Shutdown();
}

bool CPelltonBridge::RegisterForNotifications() {
  ComPtr<ILxDevNotifySource2Itf> source;
  if (FAILED(m_distributor->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()))) return false;
  std::vector<DevNotifyRequest> requests;
  for (const auto& [device, ports] : m_maps.devices) {
    // Only devices with a mapped output can be destinations, so the others are not asked for.
    if (ports.output != lx::pellton::kNone) requests.push_back({device, dncLxXPT});
  }
  LxStatus status = sLxFailed;
  const HRESULT hr = source->DevRegisterNotify(this, requests, &status);
  // Partial success ends the retries too: the devices that were accepted are served, and the whole
  // list is not registered again.
  if (SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess)) {
    m_log.Log(llmLxAllEvents, "Successfully registered with notification subsystem.");
    return true;
  }
  m_log.Log(llmLxErrors, std::string("Notification registration failed, return status = ") + GetLxStatusNameOrUnknown(status));
  return false;
}

void CPelltonBridge::Shutdown() {
  m_log.Log(llmLxSystemEvents, "Shutting down Pellton Bridge interface.");
  ComPtr<ILxDevNotifySource2Itf> source;
  if (SUCCEEDED(m_distributor->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()))) {
    LxStatus status = sLxSuccess;
    source->DevCancelNotify(this, &status);
  }
  // The distributor and the protocol object stay until the bridge goes: a notification already
  // on its way may still use them.
  m_log.Log(llmLxSystemEvents, "Finished shutting down Pellton Bridge interface.");
  m_log.FlushLogFile();
}

// Must run on a thread other than the serial one, which it joins. The port is closed after the
// join, so it is not taken away from a read in progress. A repeated call finds no thread left to
// join.
void CPelltonBridge::Stop() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the waiter's test of
    // m_stopping and its sleep, where it would be lost.
    std::lock_guard guard(m_stopLock);
    m_stopping = true;
  }
  m_stopRequested.notify_all();
  if (m_thread.joinable()) m_thread.join();
  Close();
}

HRESULT CPelltonBridge::DevNotifyDisconnect(LxStatus* peStatus) {
  if (peStatus) *peStatus = sLxSuccess;
  return S_OK;
}

// Does nothing while a bridge exists. The lock is held through Initialize, so a Stop arriving
// meanwhile waits and then stops a bridge whose set-up has ended.
void CPelltonBridgeService::Start(CLogFileManager2* distributorLog, PelltonBridgeServices services) {
  std::lock_guard guard(m_lock);
  if (m_bridge) return;
  LxDataset rows;
  if (!services.readDataset || services.readDataset(CPelltonBridge::kRowQuery, &rows) != sLxSuccess) return;
  // The column count is checked as well because r[4] is read below.
  if (rows.size() != 1 || rows[0].size() < 5) {
    if (distributorLog) {
      distributorLog->Log(llmLxErrors, "Error reading database for Pellton Bridge params.  Query returned " +
                                           std::to_string(rows.size()) + ", should be 1.");
    }
    return;
  }
  const auto& r = rows[0];
  const PelltonBridgeRow row{r[0].m_lValue, r[1].m_lValue, r[2].m_strValue, static_cast<LxLocalLogMode>(r[3].m_lValue),
                             Text(r[4])};
  m_bridge = MakeComObject<CPelltonBridge>(std::move(services));
  m_bridge->Initialize(row);
}

void CPelltonBridgeService::Stop() {
  ComPtr<CPelltonBridge> bridge;
  {
    std::lock_guard guard(m_lock);
    // Moving the pointer out lets the join in Stop run without m_lock and leaves a second Stop
    // nothing to do.
    bridge = std::move(m_bridge);
  }
  if (bridge) bridge->Stop();
}

// Walks the components of the router server, matches the router by ID and asks its primary control
// point for the protocol interface. Null means that the server, the router or the interface was
// not available.
ComPtr<ILxRtrProtocol4Itf> LocateRouterProtocol(std::int32_t routerId) {
  ComPtr<ILxComponent3Itf> server;
  if (FAILED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxComponent3Itf::kIid, server.PutVoid()))) {
    return nullptr;
  }
  std::int32_t count = 0;
  std::vector<ComPtr<ILxComponent3Itf>> components;
  LxStatus status = sLxFailed;
  if (FAILED(server->GetComponentPtrs(&count, &components, &status)) || status != sLxSuccess) return nullptr;
  for (const ComPtr<ILxComponent3Itf>& component : components) {
    ComPtr<ILxRtr4Itf> router;
    std::int32_t id = 0;
    // The tests run left to right, so the ID is compared only after it was read successfully. A
    // component that is null or no router is skipped and does not end the search.
    if (!component || FAILED(component->QueryInterface(ILxRtr4Itf::kIid, router.PutVoid())) ||
        FAILED(router->GetRtrID(&id, &status)) || status != sLxSuccess || id != routerId) {
      continue;
    }
    std::string name;
    ComPtr<IUnknown> primary, secondary;
    LxBoolean primaryActive = lxbFalse, secondaryActive = lxbFalse;
    ComPtr<ILxRtrProtocol4Itf> protocol;
    if (SUCCEEDED(router->GetRtrInfo(&id, &name, primary.Put(), &primaryActive, secondary.Put(), &secondaryActive,
                                     &status)) &&
        primary && SUCCEEDED(primary->QueryInterface(ILxRtrProtocol4Itf::kIid, protocol.PutVoid()))) {
      return protocol;
    }
  }
  return nullptr;
}
