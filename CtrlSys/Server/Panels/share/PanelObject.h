// CLx470xPanel: the base of every panel model object, and the services every model uses. The
// panel server makes one per running panel (by the model tag of its start-up message),
// initialises it with the panel's start parameters and hands it the panel's messages on the
// panel's own thread; the model answers through the session.
//
// What the base does for every model:
// - messages to the panel: illumination (290), version request (292), tally outputs (302);
// - received messages: the reply port is kept (814 answers on 813), GPI inputs (317) drive the
//   tally inputs, versions (308) are read, button presses (304) go to PassBtnPress;
// - the configuration file (SetConfigPath): checked for the model's DEVICE_TYPE, each line
//   dispatched (PRESET_MONITOR and STATUS_MONITOR here, the rest to ParseConfigLine), and its
//   tally lines loaded into the tally part;
// - device notifications and salvo results from the distributor (through CPanelCallbacks),
//   handed to the route builder under the panel lock, then RefreshPanel. A delivery never waits
//   for the panel lock, which a press holds across its takes, locks and salvos: when the lock is
//   busy the delivery is kept (a bounded queue, its losses counted and logged) and applied, in
//   the order the deliveries came, on the panel's delivery thread as soon as the lock is free;
//   after a loss the routes are read again from the distributor once the rest is applied;
// - the preset and status monitors, the panel-ID change, the process-wide salvo lists, and
//   the panel's own log.
//
// Threads: Initialize, DeliverMessage, PostPanelMessage and Stop come on the panel's own thread;
// notifications and salvo results on the distributor's; management calls (GetVersionInfo,
// SendIllumination, SetLocalLogMode, DatabaseChanged) on any other. Everything that touches the
// route builder or the model's state holds the panel lock (PanelLock()).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxTypes.h"
#include "DeferredCall.h"
#include "PanelMessage.h"
#include "PanelSession.h"
#include "PanelStack.h"
#include "PanelTally.h"
#include "PanelVersion.h"
#include "RouteBuilder.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel {

class CPanelCallbacks;
class CLx470xPanel;

// What a panel object may ask of the panel server that runs it.
class IPanelHost {
 public:
  virtual ~IPanelHost() = default;
  // The folder of the panel record of `panelId` (a Linux path), "" when there is none.
  virtual std::string GetPanelFolderPath(std::int32_t panelId) = 0;
  // The configuration file of the panel record of `panelId` (a Linux path), "" when there is none.
  virtual std::string GetPanelConfigPath(std::int32_t panelId) = 0;
  // Records a renumbering that the server carries out within about a second.
  virtual void ChangePanelID(std::int32_t oldId, std::int32_t newId) = 0;
  // The stacked panels' dependencies and start-up events, which server models fill.
  virtual CPanelStack& Stack() = 0;
  // The running panel object of `panelId` (kept alive while held), null when none runs.
  virtual std::shared_ptr<CLx470xPanel> GetPanelById(std::int32_t) { return nullptr; }
};

// Reads the tally lines of a configuration file (INPUT_OFF_ON, INPUT_ON_OFF, OUTPUT_RULE) into a
// tally configuration, replacing what it held; false when the lines could not be read.
using TallyConfigReader = std::function<bool(const std::vector<std::string>& lines, LxTallyConfig* config)>;

struct LxPanelStartParams {
  std::int32_t userId = 0;
  std::int32_t panelId = 0;
  std::int32_t systemPin = 0;
  // The salvo buttons' confirmation: the least time between the two presses (ms) and the
  // number of periodic posts an armed salvo waits for its second press; 0 runs at once.
  std::int32_t salvoButtonDebounceMs = 0;
  std::int32_t salvoButtonTimeoutPosts = 0;
  // The system's preset time-out in seconds (PANEL_PRESET_TIMEOUT); 0 when it has none.
  std::int32_t presetTimeoutSeconds = 0;
  std::uint32_t ipAddress = 0;  // network order
  std::string configPath;       // Linux path of the panel's configuration file
  std::string panelName;
  std::string userName;
  std::string logFolder;  // the panels folder; the panel's own is "panel_id<n>/" in it
  ILxSession* session = nullptr;
  IPanelHost* host = nullptr;
  ILxLocalDB6Itf* localDb = nullptr;
  LxLocalLogMode logMode = llmLxSystemEvents;
  std::int32_t typeCode = 0;
  TallyConfigReader readTallyConfig;
  // How the panel reaches the distributor; empty: the distributor's class on the bus.
  CRouteBuilder::DistributorFactory distributorFactory;
};

// What the server asks a panel to refresh.
enum class PanelUpdate { kNotification = 0, kInformational = 1, kDownloadStarted = 2, kForced = 3 };

// Behaviour models of stacked panels.
// The one rule every model confirms a typed PIN by: it is the system PIN, and a PIN of 0 is
// never one, also when the system PIN is 0.
constexpr bool IsSystemPin(std::int32_t systemPin, std::int64_t typed) { return typed != 0 && typed == systemPin; }

inline constexpr std::int32_t kBehaviour4742Server = 421;
inline constexpr std::int32_t kBehaviour4746Client = 462;
inline constexpr std::int32_t kBehaviour4748Client = 480;
inline constexpr std::int32_t kBehaviour4749Server = 490;

// One salvo of a salvo list of the control database.
struct PanelSalvoEntry {
  std::int32_t salvoId = 0;
  std::string mnemonic;
};

class CLx470xPanel {
 public:
  static constexpr int kTallyInputs = CPanelTally::kInputs;
  static constexpr std::int32_t kNoMonitor = -1;

  CLx470xPanel();
  virtual ~CLx470xPanel();
  CLx470xPanel(const CLx470xPanel&) = delete;
  CLx470xPanel& operator=(const CLx470xPanel&) = delete;

  // Keeps the parameters; a model reads its configuration here. False: the panel does not start.
  virtual bool Initialize(const LxPanelStartParams& params);
  // The panel ID whose configuration must be reloaded before this one's, 0 for none.
  virtual std::int32_t DependentConfiguration() const { return 0; }
  // Cancels the panel's notifications once; later notifications are dropped. Called before the
  // object is deleted, maybe more than once.
  virtual void Stop();
  // Stop, then detaches the distributor's callbacks (waiting for one in progress) and ends and
  // joins every deferred call of the panel (the delivery thread and the model's timers), so that
  // none of them runs into a destructor: what PanelPtr calls before it deletes a panel. Not
  // under the panel lock, which those calls take.
  void StopAndJoin();
  // The configuration database changed: the next notification rebuild registers everything anew.
  virtual void DatabaseChanged();
  virtual HRESULT PostPanelMessage(PanelUpdate) { return S_OK; }
  virtual void SetLocalLogMode(LxLocalLogMode mode);
  LxLocalLogMode LogMode() const { return m_logMode.load(); }
  // Sends the panel's own illumination levels.
  virtual HRESULT SendIllumination();
  HRESULT SendVersionRequest();
  // Sends a message of this panel's; a refusal is logged with its HRESULT.
  HRESULT SendLogged(std::uint16_t code, std::vector<std::uint8_t> payload);

  // One received message: the reply port is kept (814 answers on 813), GPI inputs are applied,
  // every other code goes to ProcessMessage.
  void DeliverMessage(const LxPanelMsg& msg);
  void SetPort(std::uint16_t port) { m_replyPort = port == kPanelPort814 ? kPanelPort813 : port; }
  std::uint16_t ReplyPort() const { return m_replyPort.load(); }
  std::int32_t BehaviourModel() const { return m_behaviourModel; }
  // "Panel Boot" and "Panel Application" as the panel reported them (zero until it has; a
  // version request goes out while no reply came).
  std::vector<LxVersionInfo> GetVersionInfo();
  bool VersionsReceived() const;
  // The boot and application versions as last reported (zero until then); no request is sent.
  std::array<PanelVersion, 2> PanelVersions() const;
  bool InputActive(int input) const;
  bool DatabaseChangedFlag() const { return m_databaseChanged.load(); }
  const LxPanelStartParams& Params() const { return m_params; }
  // The system's preset time-out in milliseconds; `fallbackMs` when the system has none.
  std::uint32_t SystemPresetTimeoutMs(std::uint32_t fallbackMs) const {
    const std::int64_t ms = static_cast<std::int64_t>(m_params.presetTimeoutSeconds) * 1000;
    return ms > 0 && ms <= UINT32_MAX ? static_cast<std::uint32_t>(ms) : fallbackMs;
  }
  LxComponentHealthState HealthState() const { return m_health.load(); }

  // The distributor's calls, through CPanelCallbacks: only while the panel is healthy. They never
  // wait for the panel lock (see above); a notification kept for later answers success.
  static constexpr std::size_t kMaxHeldDeliveries = 1024;
  void DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status);
  void SalvoCompleteCallback(LxStatus status);
  void SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& errors);

  // What the tally part and the models reach through the panel.
  CRouteBuilder* RouteBuilder() const { return m_routeBuilder.get(); }
  ILxLocalDB6Itf* LocalDb() const { return m_params.localDb; }
  const TakeFlagsText& TakeFlags() const { return m_takeFlags; }
  CPanelTally& Tally() { return m_tally; }
  const LxTallyConfig& TallyConfig() const { return m_tallyConfig; }
  std::int32_t PresetMonitor() const { return m_presetMonitor; }
  std::int32_t StatusMonitor() const { return m_statusMonitor; }
  const std::string& ConfigPath() const { return m_configPath; }

  // One line to the panel's log when its mode admits the level.
  void Log(LxLocalLogMode level, const std::string& text) const;

  // Reads the configuration file for the model whose DEVICE_TYPE word is `deviceType`: S_OK when
  // the file was meant for it, every line was dispatched and its tally lines were loaded;
  // E_INVALIDARG otherwise (the path is kept in either case).
  HRESULT SetConfigPath(const std::string& path, const std::string& deviceType);

  // Process-wide salvo lists of the control database, read once; a panel copies its list.
  static void LoadSalvoLists(ILxLocalDB6Itf* localDb);
  static std::vector<PanelSalvoEntry> SalvoList(std::int32_t listId);

 protected:
  // 304 to PassBtnPress, 308 to the version reader; 0 when handled, 1 for a code left alone.
  virtual int ProcessMessage(const LxPanelMsg& msg);
  virtual void PassBtnPress(std::uint8_t) {}
  // Redraws lamps and displays; called with the panel lock held.
  virtual void RefreshPanel() {}
  // Ends and joins the panel's deferred calls; a model with calls of its own ends them first,
  // then calls its base's.
  virtual void StopDeferredCalls();
  // One configuration line that is not the base's; the model's keywords.
  virtual void ParseConfigLine(const std::string&) {}
  // Sends a message of this panel's to the panel.
  HRESULT Send(std::uint16_t code, std::vector<std::uint8_t> payload);
  // Device logic from a source to the preset or status monitor.
  void ShowOnPresetMonitor(std::int32_t source);
  void ShowOnStatusMonitor(std::int32_t source);
  // Asks the panel server to renumber this panel.
  HRESULT RequestPanelIdChange(std::int32_t newId);

  // Opens "panel.log" in the panel's folder (created when missing) under the panel's name.
  void OpenPanelLog(const std::string& panelFolder, const std::string& panelName);
  // Makes the route builder with the panel's context and connects the distributor's callbacks.
  bool CreateRouteBuilder(std::int32_t presetTimeoutTicks, CRouteBuilder::DistributorFactory factory = {});
  // Ends the route builder and the distributor's callbacks; not under the panel lock.
  void ReleaseRouteBuilder();
  void SetHealthState(LxComponentHealthState state) { m_health = state; }
  std::recursive_mutex& PanelLock() const { return m_panelLock; }
  CLogFileManager2* PanelLog() const { return m_panelLog.get(); }

  std::int32_t m_behaviourModel = 0;
  std::uint8_t m_buttonLevel = kDefaultButtonLevel;
  std::uint8_t m_displayLevel = kDefaultDisplayLevel;
  TakeFlagsText m_takeFlags{};
  // The sets of devices and categories the panel's buttons name; the routes show names by them.
  std::set<std::int32_t> m_deviceIds;
  std::set<std::int32_t> m_categoryIds;
  std::uint8_t m_filterSources = 0;
  std::uint32_t m_nameTable = 257;  // the name set the route builder shows

 private:
  // Runs `call`, logging what it throws instead of letting it out.
  template <class Call>
  void Guarded(const char* what, Call call);
  // A delivery of the distributor's: applied now when the panel lock is free, else kept for the
  // delivery thread; true when applied now.
  bool Deliver(std::function<void()> delivery);
  // The kept deliveries, oldest first; the panel lock is held.
  void ApplyHeldDeliveries();
  // When a delivery was dropped, the routes read again from the distributor (on the delivery
  // thread, once the kept deliveries are applied); the panel lock is held.
  void RereadAfterDroppedDeliveries();
  void ReadSoftwareVersions(const std::vector<std::uint8_t>& payload);
  void ApplyInputs(const std::vector<std::uint8_t>& payload);
  void DispatchConfigLine(const std::string& line);
  bool LoadTallyConfiguration(const std::vector<std::string>& lines);

  LxPanelStartParams m_params;
  std::atomic<std::uint16_t> m_replyPort{0};
  std::atomic<bool> m_databaseChanged{false};
  std::atomic<LxLocalLogMode> m_logMode{llmLxSystemEvents};
  std::atomic<LxComponentHealthState> m_health{chsLxUninitialized};
  mutable std::recursive_mutex m_panelLock;
  mutable std::mutex m_versionLock;  // the versions, read by management calls
  std::array<PanelVersion, 2> m_versions{};
  bool m_versionsReceived = false;
  std::unique_ptr<CLogFileManager2> m_panelLog;
  LxTallyConfig m_tallyConfig;
  CPanelTally m_tally;
  std::unique_ptr<CRouteBuilder> m_routeBuilder;
  ComPtr<CPanelCallbacks> m_callbacks;
  ComPtr<CLxLocalDB> m_localDb;
  std::string m_configPath;
  std::int32_t m_presetMonitor = kNoMonitor;
  std::int32_t m_statusMonitor = kNoMonitor;
  std::mutex m_deliveryLock;  // the kept deliveries; never held while one is applied
  std::deque<std::function<void()>> m_heldDeliveries;
  std::uint64_t m_droppedDeliveries = 0;
  bool m_rereadDue = false;  // a delivery was dropped: the routes are read again once the rest is applied
  CDeferredCall m_deliveryThread{[this] {
    std::lock_guard guard(m_panelLock);
    ApplyHeldDeliveries();
    RereadAfterDroppedDeliveries();
  }};
};

// Deletes a panel once it is stopped and its deferred calls are joined: a call still running
// into a panel whose destructors have begun would call a model that is half gone.
struct PanelRelease {
  void operator()(CLx470xPanel* panel) const;
};
using PanelPtr = std::unique_ptr<CLx470xPanel, PanelRelease>;

// Makes the panel object of a model tag; models add themselves.
class PanelModelRegistry {
 public:
  using Factory = std::function<std::unique_ptr<CLx470xPanel>()>;
  void Register(const std::string& tag, Factory factory);
  // Null for a tag no model registered.
  PanelPtr Create(const std::string& tag) const;
  // The registered tags, in order.
  std::vector<std::string> Tags() const;

 private:
  mutable std::mutex m_lock;
  std::map<std::string, Factory> m_factories;
};

// The registry of the process's panel models.
PanelModelRegistry& PanelModels();

}  // namespace lx::panel
