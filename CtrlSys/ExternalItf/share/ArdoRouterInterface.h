// CArdoRouterInterface: the router interface of an external interface's component object. It
// binds to the distributor of this host, carries the engine's takes, lock/protect operations,
// queries and salvos there (remaking the binding once when a call fails at the bus level),
// confirms a physical take by the crosspoint notification of its first entry, and hands the
// router-port notifications that reach the object's own sink to the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ExternalProtocol.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;

class CArdoRouterInterface : public CLxRouterInterface {
 public:
  // How long a physical take waits for the notification of its first crosspoint.
  static constexpr std::uint32_t kTakeConfirmTimeoutMs = 1000;

  explicit CArdoRouterInterface(CLogFileManager2* log);
  ~CArdoRouterInterface() override;

  // The object's own notification sink, registered for the engine (not owned: the object).
  void SetNotifySink(ILxRtrPortNotifySink4Itf* sink) { m_sink = sink; }
  // The texts the engine reads; empty texts are not kept.
  void SetConfiguration(const std::string& appParams, const std::string& setupText);
  void SetLocalDB(ComPtr<ILxLocalDB6Itf> localDb);
  // Loads the level-number and level-dimension tables from the local database object; false
  // when either query failed.
  bool LoadPhysLevelTables();
  // Drops the distributor binding and the local database object (tear-down).
  void ReleaseBindings();
  std::int32_t UserID() const { return m_userId.load(); }
  // True while the distributor of the current binding refused to renew the change registrations:
  // the engine's changes are not told until a later binding renews them.
  bool RegistrationsLost() const { return m_registrationsLost.load(); }

  // What the object's ILxRtrPortNotifySink4Itf answers.
  void OnRtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& records);
  void OnRtrPortNotifyDisconnect();

  // CLxRouterInterface
  void SetProtocol(CGenericExternalProtocol* protocol) override;
  LxStatus ExecuteSalvo(std::int32_t salvoId) override;
  LxStatus Take(std::int32_t dstDeviceId, const LxDevTakeData2& take) override;
  LxStatus Take(const std::vector<LxRtrTakeData2>& takes) override;
  LxStatus TakeAsDecided(const std::vector<LxRtrTakeData2>& takes) override;
  LxStatus SetLPR(const std::vector<LxRtrLPRSetData>& entries) override;
  LxStatus GetXPTStatus(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* results) override;
  LxStatus GetLPRStatus(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* results) override;
  LxStatus RegisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) override;
  LxStatus UnregisterPortNotify(const std::vector<LxRtrNotifyRequest2>& requests) override;
  LxStatus CancelPortNotify() override;
  LxStatus SetUserID(std::int32_t userId) override;
  std::int32_t LookupPhysLevelID(std::int32_t physLevelNumber) override;
  std::vector<std::int32_t> GetPhysLevelIDs() override;
  bool LookupPhysLevelDimensions(std::int32_t physLevelId, LxPhysLevelDimensions* dimensions) override;
  bool GetControlPointSetupParams(std::string* text) override;
  bool GetAppParams(std::string* text) override;
  ILxLocalDB6Itf* GetLocalDB() override { return m_localDb.Get(); }
  LxStatus GetDestinationSource(const LxDevIDAndVLID& destination, LxDevDstXPTInfo* info) override;
  LxStatus GetLogicalSource(const LxRtrPort2& input, LxGetLogicalSrcData3* info) override;
  // (Re)binds to the distributor of this host and renews there the registrations the engine
  // holds: a restarted or replaced distributor may not know them. False when the binding or a
  // renewal failed (the registrations are kept and renewed again with the next binding).
  bool ConnectToControl() override;

 private:
  // A registration by its level, port and kind of change.
  using RegistrationKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;
  static RegistrationKey KeyOf(const LxRtrNotifyRequest2& request);
  // Every registration the engine holds, as requests for the binding given.
  LxStatus RenewRegistrations(const ComPtr<ILxRtrPortNotifySource4Itf>& source);
  // A registration call on the current binding: nothing when it failed at the bus level.
  template <class Call>
  std::optional<LxStatus> OnSource(Call call);
  // The distributor's interfaces as one operation sees them: copied under the lock, called
  // without it, so that a concurrent reconnection never releases an interface in use.
  struct Binding {
    ComPtr<ILxRtrControl4Itf> control;
    ComPtr<ILxRtrPortNotifySource4Itf> source;
  };
  Binding CurrentBinding();
  // An attempt answers its status, or nothing when it failed at the bus level; then the
  // binding is remade once and the attempt made again.
  template <class Attempt>
  LxStatus WithReconnect(const char* reconnectFailure, Attempt attempt);
  // A physical take, awaited until its first crosspoint is made or only as decided.
  LxStatus PhysicalTake(const std::vector<LxRtrTakeData2>& takes, bool awaitCrosspoint);
  // One physical take attempt.
  std::optional<LxStatus> TakeAttempt(const std::vector<LxRtrTakeData2>& takes, bool awaitCrosspoint);
  // Whether the router already shows the take's crosspoint (a take onto the crosspoint that is
  // there changes nothing, so no notification comes).
  bool CrosspointIsMade(const Binding& binding, const LxRtrTakeData2& take);
  void LogTakeStatuses(const std::vector<LxRtrTakeData2>& takes, const std::vector<LxStatus>& statuses);
  void Log(LxLocalLogMode level, const std::string& text);
  bool LogsAt(LxLocalLogMode level) const;

  CLogFileManager2* const m_log;
  ILxRtrPortNotifySink4Itf* m_sink = nullptr;

  std::mutex m_bindingLock;
  ComPtr<IUnknown> m_distributor;
  Binding m_binding;

  std::mutex m_registrationsLock;  // never held across a call to the distributor
  std::set<RegistrationKey> m_registrations;
  std::atomic<bool> m_registrationsLost{false};

  std::shared_mutex m_protocolLock;  // notifications hold it shared while they reach the engine
  CGenericExternalProtocol* m_protocol = nullptr;

  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::map<std::uint32_t, std::int32_t> m_levelIds;  // physical level number -> ID
  std::map<std::uint32_t, LxPhysLevelDimensions> m_levelDimensions;
  std::string m_appParams;
  std::string m_setupText;
  std::atomic<std::int32_t> m_userId{0};
};
