// CRouteBuilder: the one object through which a panel acts on the routing system. It holds the
// panel's XY destination and multi-destination list, turns the panel's selections into takes
// on the distributor, and leaves texts for the panel to show: a bounded queue of user messages
// and one short error text with its kind.
//
// The distributor connection is made at initialisation. A call that fails drops it; it is made
// again by the next operation or timer tick, one attempt at a time, so that a panel whose
// distributor is away keeps answering (its takes fail level by level) instead of blocking.
//
// Not locked: the owning panel makes every call under its own lock (its message processing, its
// timer, and the distributor's callbacks).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"
#include "LocalSalvoManager.h"
#include "MultiDestListFile.h"
#include "MultiDstRoute.h"
#include "SingleDstRoute.h"
#include "Utilities/Routing/PresetMapper.h"
#include "Utilities/Salvo/SalvoResult.h"

class CLogFileManager2;

namespace lx::panel {

class CLxTallyInputOutput;

// The eight take flags a panel passes with every take (byte n is flag n of LxTakeFlags).
using TakeFlagsText = std::array<std::uint8_t, 8>;

// What the last failure was, for the panel's short error display.
enum ShortErrorType : std::int32_t {
  kNoShortError = 0,
  kTakeRefused = 1,
  kLockRefused = 2,
  kProtectRefused = 3,
  kReleaseRefused = 4,
  kTakeCallFailed = 5,
  kLockCallFailed = 6,
  kProtectCallFailed = 7,
  kReleaseCallFailed = 8,
  kInUseManual = 10,
  kInUseSemiautomatic = 11,  // the short text ends with "Retry ?"
  kSalvoCallFailed = 12,
};

// One salvo of the panel's salvo list: a system salvo (its database ID) or one recorded on the
// panel (ID 0 and its file).
struct SalvoEntry {
  std::int32_t index = 0;
  std::int32_t salvoId = 0;
  std::string name;  // at most 8 characters for a system salvo
  bool selected = false;
  std::string filePath;
};

class CRouteBuilder : public CLxSalvoResultClient {
 public:
  static constexpr std::size_t kMaxUserMessages = 64;
  // How often a lost distributor is looked for again.
  static constexpr std::uint32_t kReconnectIntervalMs = 1000;

  // Creates the distributor's device control; the default creates its class on the bus.
  using DistributorFactory = std::function<HRESULT(ComPtr<ILxDevControl2Itf>*)>;

  // `context.localDb` is required; the routes are made with user 0 until SetUserID.
  CRouteBuilder(const LevelRouteContext& context, std::int32_t presetTimeoutTicks, CLxTallyInputOutput* tallyIO,
                DistributorFactory factory = {});
  ~CRouteBuilder() override;
  CRouteBuilder(const CRouteBuilder&) = delete;
  CRouteBuilder& operator=(const CRouteBuilder&) = delete;

  // Loads the preset mapper and connects. 0, -2 without a local database object, -6 when the
  // distributor cannot be reached.
  int Initialize();
  bool ConnectToControl();
  // Drops the connection after a failed call and tries once to connect again, unless a connection
  // attempt is under way or the last one was less than kReconnectIntervalMs ago; false when not
  // connected (the next operation or tick tries again).
  bool ReconnectToControl(HRESULT failed);
  bool IsConnected() const { return m_devControl && m_devNotifySource; }
  bool JustConnected() const { return m_justConnected; }
  void SetNotificationSink(ILxDevNotifySink2Itf* sink) { m_notifySink = sink; }
  void SetSalvoClient(IUnknown* client) { m_salvoClient = client; }
  // The manager records into the panel folder's local salvo folder; null is ignored.
  void SetLocalSalvoManager(CLxLocalSalvoMgr* manager);
  void SetUserID(std::int32_t user);
  std::int32_t UserID() const { return m_userId; }
  void SetXYTakeMode(LxTakeMode mode) { m_xyTakeMode = mode; }
  void SetMDTakeMode(LxTakeMode mode) { m_mdTakeMode = mode; }
  // Reconnects when the distributor was lost, and runs the routes' preset and error time-outs.
  void TimerTick();

  CSingleDstRoute& XYRoute() { return m_xyRoute; }
  CMultiDstRoute& MDRoute() { return m_mdRoute; }
  ILxDevNotifySource2Itf* DevNotifySource() const { return m_devNotifySource.Get(); }
  bool IsDirty() const { return m_dirty; }
  void SetDirty(bool dirty) { m_dirty = dirty; }

  // User messages: at most 64 are kept; past that the oldest give way and the first text says
  // how many were deleted.
  void PostUserMessage(const std::string& text);
  void PostErrorMsg(LxStatus status);
  void ClearUserMessages();
  const std::string* GetUserMsgByIndex(std::size_t index) const;
  std::size_t UserMessageCount() const { return m_messages.size() + (m_droppedMessages ? 1 : 0); }
  void SetShortError(LxStatus status);
  // The panel cleared the short error: no index, no text, no last status.
  void ClearShortError();
  // A take refused because a level is in use (short errors 10 and 11) is no longer shown: what
  // every model does when its take key finds nothing left to take.
  void ClearInUseRefusal();
  const std::string& ShortErrorText() const { return m_shortErrorText; }
  ShortErrorType GetShortErrorType() const { return m_shortErrorType; }
  LxStatus LastStatus() const { return m_lastStatus; }

  // Names as panels show them: at most 8 characters; empty for device 0 or an unknown one.
  std::string GetDeviceName(std::int32_t device, std::int32_t level) const;
  std::string GetLevelName(std::int32_t level) const;

  // Takes.
  void ExecuteXYTake(const TakeFlagsText& flags);
  void ExecuteMDTake(const TakeFlagsText& flags);
  void ExecuteMDTake(std::int32_t slot, const TakeFlagsText& flags);
  // One take list to one destination. The statuses are one per entry and start as failures:
  // false when the distributor was not reached, and every entry then failed.
  bool TakeSourceToDestByMode(std::int32_t destination, const TakeEntryList& takes, std::vector<LxStatus>* results,
                              LxStatus* overall);
  static void MungeTakeFlags(TakeEntryList* takes, const TakeFlagsText& flags);
  // A whole source device to a whole destination device, as a tally input asks.
  void ExecuteDeviceLogic(std::int32_t sourceDevice, std::int32_t destinationDevice);

  // Queries: true when the call succeeded with success or partial success. Only a failed call
  // drops the connection; a refusal is an answer.
  bool GetLprInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* infos);
  bool UpdateXPTStatus(const std::vector<LxDevIDAndVLID>& destinations, std::vector<LxDevDstXPTAndLPRInfo>* infos);
  bool GetPreviousSource(const std::vector<LxDevIDAndVLID>& destinations, std::vector<LxDevDstXPTInfo>* infos);
  void UpdateXYPresetLPR(bool secondary);
  void UpdateXYSourceLPR();
  void UpdateMDPresetLPR();
  void UpdateMDSourceLPR();
  void UpdateXYTally(bool secondary);
  void UpdateMDTally();
  void UpdateMDTallyEx();
  // Every crosspoint and hold the XY route and the MD list show, and every crosspoint the tally
  // outputs watch, read again from the distributor: what notifications that were lost would
  // have told.
  void RereadRouteState();
  // The crosspoints the tally outputs watch, read from the distributor into them.
  void UpdateOutputTallies();

  // Notifications: registers what the routes and the tally outputs show, and drops what they no
  // longer show. Only what the distributor accepted counts as registered.
  void RebuildNotifications();
  bool SetDevNotifications(const NotifyRequestSet& requests);
  bool DropDevNotifications(const NotifyRequestSet& requests);
  const NotifyRequestSet& RegisteredNotifications() const { return m_registered; }
  void DevNotifyEvent(const std::vector<LxDevNotifyData>& events);
  void UpdateRouteInfoMessages() { m_xyRoute.BuildStatusMessages(); }

  // XY selection.
  // Positive: select that destination; negative: clear it; 0: no change. The message queue is
  // emptied in every case.
  void SetSingleXYDestinationID(std::int32_t device, bool manualLevels);
  void SetXYPresetDevice(std::int32_t device, bool allowTielines);
  void AddPresetMapping(std::int32_t device, std::int32_t sourceLevel, std::int32_t destinationLevel);
  void ClearPresetMappings() { m_xyRoute.ResetPresetLevels(); }
  void LoadXYFreeSource(bool allLevels);
  void LoadMDFreeSource();
  void LoadXYPreviousSource(bool* status, bool allLevels);
  void LoadXYPreviousSource(bool* status, bool allLevels, bool allowTielines);
  void LoadMDPreviousSource(bool* status);
  void SetFlipFlop(bool on) { m_flipFlop = on; }
  // The panel's save-preset choice: the XY route keeps its presets after a take while it is on.
  void SetPresetHold(bool on);
  bool PresetHold() const { return m_presetHold; }
  // The XY route takes its levels in their groups (its last preset asked for contracted levels
  // and the devices allow it).
  bool GroupedLevelMode() const { return m_xyRoute.GroupedLevelMode(); }

  // The multi-destination list and its file in the panel's folder (a path ending in '/').
  void SetPanelFolder(const std::string& folder) { m_panelFolder = folder; }
  std::string MultiDestListPath() const;
  void SetMultiDestLimit(std::int32_t limit);
  void AddLocalMDDestination(std::int32_t device, std::int32_t slot);
  void AddSystemMDDestination(std::int32_t device, std::int32_t slot, bool userDefinable, bool selectable);
  bool IsDuplicateMDRouteOnSamePage(std::int32_t device, std::int32_t slot);
  void RemoveMDEntryAtIndex(std::int32_t slot);
  // Reads the panel's list and writes it back at once. A file that exists but cannot be read is
  // left as it is: the panel's saved list is never replaced by what a failed read gave.
  void LoadLocalMDDevices();
  bool SaveLocalMDDevices();

  // Salvos.
  void AddSystemSalvo(std::int32_t salvoId, std::int32_t index);
  void AddLocalSalvo(const SalvoEntry& entry);
  // Erases the panel-local salvo at `index`: its file (only one in the panel's salvo folder is
  // deleted) and its name and path in the list. False when no panel-local salvo is there.
  bool EraseLocalSalvo(std::int32_t index);
  void SelectSalvoByIndex(std::int32_t index);
  void DeselectAllSalvos();
  bool CanTakeSalvo() const;
  const SalvoEntry* GetSalvoByIndex(std::int32_t index) const;
  std::int32_t GetSalvoRowCount() const { return m_salvos.empty() ? 0 : m_salvos.rbegin()->first; }
  // The salvo table's entries by index (a walk over indexes could meet a huge sparse one).
  const std::map<std::int32_t, SalvoEntry>& Salvos() const { return m_salvos; }
  void GetSalvoInfo(std::vector<std::string>* lines);
  // A system salvo by ID, or with 0 the selected entry (system or panel-local).
  void ExecuteSalvo(std::int32_t salvoId);
  bool SalvoCompleteCallback(LxStatus status) override;
  void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) override;
  // A salvo is selected or messages wait.
  bool HasPendingActions() const { return CanTakeSalvo() || UserMessageCount() != 0; }

  // Lock, protect and release. "FREL" makes releases force releases (which free what any user
  // holds, each logged with the user who released it); any other tag plain releases.
  void SetReleaseMode(const std::string& tag);
  LxLockProtRel ReleaseMode() const { return m_releaseMode; }
  // One lock/protect list. The statuses start as failures: false when the distributor was not
  // reached or the list is empty.
  bool SetLpr(const LprRequestList& requests, std::vector<LxStatus>* results, LxStatus* overall);
  void TryXYDestLock();
  void TryXYDestProtect();
  void TryXYSourceLock();
  void TryXYSourceProtect();
  void TryXYPresetRelease();
  void TryMDDestLock();
  void TryMDDestProtect();
  void TryMDSourceLock();
  void TryMDSourceProtect();
  void TryMDPresetRelease();

 private:
  void Log(LxLocalLogMode level, const std::string& message) const;
  bool EnsureConnected();
  // One connection attempt: the distributor's objects, then the tally outputs refreshed.
  bool TryConnect();
  void ReportTakeResults(std::int32_t destination, const TakeEntryList& takes, const std::vector<LxStatus>& results);
  template <class Route>
  void TryDest(Route& route, LxLockProtRel requested);
  template <class Route>
  void TrySource(Route& route, LxLockProtRel requested);
  template <class Route>
  void TryPresetRelease(Route& route, LxLockProtRel operation);
  bool ChangeNotifications(const NotifyRequestSet& requests, bool add);
  void ApplyLprInfos(const std::vector<LxLockProtectRequest>& requests, const std::vector<LxLPRInfo>& infos,
                     const std::function<void(const std::vector<LxDevIDAndVLID>&, const std::vector<LxLPR>&)>& apply);
  bool RefreshTally(const std::vector<LxDevIDAndVLID>& destinations,
                    const std::function<void(const std::vector<LxDevDstXPTAndLPRInfo>&)>& apply);
  const SalvoEntry* SelectedSalvo() const;
  void ExecuteSystemSalvo(std::int32_t salvoId);
  void ExecuteLocalSalvo(const std::string& path);
  void LogLprRequests(const LprRequestList& requests) const;
  void ReportLprResults(const LprRequestList& requests, const std::vector<LxStatus>& results);
  void ReportInUse(const LxDevTakeData2& take, std::int32_t destination, bool sourceSide);

  LevelRouteContext m_context;
  ComPtr<CLxLocalDB> m_localDb;
  CSingleDstRoute m_xyRoute;
  CMultiDstRoute m_mdRoute;
  CPresetMapper m_presetMapper;
  CLxTallyInputOutput* m_tallyIO;
  DistributorFactory m_factory;
  ComPtr<ILxDevControl2Itf> m_devControl;
  ComPtr<ILxDevNotifySource2Itf> m_devNotifySource;
  ILxDevNotifySink2Itf* m_notifySink = nullptr;
  IUnknown* m_salvoClient = nullptr;
  CLxLocalSalvoMgr* m_localSalvos = nullptr;
  LxLockProtRel m_releaseMode = lprLxRelease;
  LxTakeMode m_xyTakeMode = tmLxAutomatic;
  LxTakeMode m_mdTakeMode = tmLxAutomatic;
  std::int32_t m_userId = 0;
  std::deque<std::string> m_messages;
  std::size_t m_droppedMessages = 0;
  std::string m_overflowText;
  ShortErrorType m_shortErrorType = kNoShortError;
  std::string m_shortErrorText;
  LxStatus m_lastStatus = sLxSuccess;
  NotifyRequestSet m_registered;
  std::map<std::int32_t, SalvoEntry> m_salvos;
  std::string m_panelFolder;
  std::int32_t m_multiDestLimit = CMultiDstRoute::kDefaultLimit;
  bool m_flipFlop = false;
  bool m_presetHold = false;
  bool m_dirty = true;
  bool m_justConnected = false;
  bool m_connecting = false;
  std::uint32_t m_lastConnectAttempt = 0;
};

}  // namespace lx::panel
