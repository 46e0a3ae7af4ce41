// CRtrServerRouters: the router server's control points and routers, built from the control
// database at Initialize and torn down in order at shut-down. One control point per row of
// table ControlPoint of this host, each with the routers its RouterControl rows name (a router
// named by two control points gets the second as its standby); the saved virtual crosspoints and
// lock/protect states are loaded before the routers start and put back on their levels after.
// Each router gets its own LxRtr object (RtrObject.h), which a client's LxRtr answers through.
//
// A failed start (a status or an exception) tears down everything it built, so that the next
// attempt starts afresh instead of opening a second plug-in on the same port or socket. The
// levels are built under the exclusive use lock and a reload of the device lookup holds it
// shared, so a reload never walks a map of levels half built or levels being deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "Server/LxRtrServerCO/Objects/RtrServerHandOver.h"
#include "Server/LxRtrServerCO/Routers/ClusterNaming.h"
#include "Server/LxRtrServerCO/Routers/ControlPointRows.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

class CRtr;
class CRtrControlPt;
class CRtrObjectImpl;
class CRtrPhysLvl;
class IRtrControllerState;
class CRtrServerPartner;
namespace rtr_partner {
class CRtrPartnerLink;
}
class CLogFileManager2;
class CRtrChangeSink;
class CRtrNotify;

class CRtrServerRouters final : public CRtrServerStartup, public CDeviceLookupLevels {
 public:
  // `controllerState` null: the server and each router link to the controller-state service
  // themselves.
  explicit CRtrServerRouters(IRtrControllerState* controllerState = nullptr);
  ~CRtrServerRouters() override;

  // CRtrServerStartup
  LxStatus Start(CRtrServer& server, IUnknown* lxData, CRtrServerOperations** operations) override;
  void ShutdownPending() override;
  void Cleanup() override;
  void ReloadDeviceLookup(CDeviceLookup& lookup, CLogFileManager2* log) override;
  // The settings of the server's own port; the router server's port 9196 unless a test sets others.
  void SetPortSettings(const lx::lxep::LxepServerSettings& settings) { m_portSettings = settings; }

  // Has the server's notifications and lock/protect answers wait for the saved-state files' saves.
  static void ConnectSaves(CRtrServer& server);

  // CDeviceLookupLevels (for the reload, under the use lock)
  CRtrPhysLvl* FindLevel(std::int32_t levelId) override;
  std::vector<CRtrPhysLvl*> AllLevels() override;
  void SetDeviceConnections(CRtrPhysLvl* level, const std::vector<CDeviceConnection>& connections) override;

  // Held by every operation while it uses the routers and their levels: the tear-down deletes
  // them under the exclusive lock, so no operation (the LxRtr objects' ones come without the
  // router-server lock) runs on a deleted level.
  std::shared_lock<std::shared_mutex> LockForUse() const { return std::shared_lock(m_useLock); }
  // For the operations: none while shutting down.
  CRtr* FindRouter(std::int32_t routerId) const;
  CRtr* FindRouterByLevel(std::int32_t levelId) const;
  const std::vector<std::unique_ptr<CRtr>>& Routers() const { return m_routers; }
  ComPtr<ILxRtr4Itf> RouterObject(std::int32_t routerId) const;
  bool IsShuttingDown() const { return m_shuttingDown; }
  bool IsControllerActive();
  // The link that mirrors this server's takes to the partner controller; null before the start.
  const rtr_partner::CRtrPartnerLink* PartnerLink() const;
  // The physical level IDs, ascending (under the use lock).
  std::vector<std::int32_t> LevelIds() const;

 private:
  LxStatus Build(CRtrServer& server, IUnknown* database);
  // The operations, the server's own port and the partner link, once the routers run.
  void StartServing(CRtrServer& server);
  void BuildControlPoint(const ControlPointRow& row, IUnknown* database, CLogFileManager2& log);
  // The protocol check of a control point's rows and the rewriting of rows that name a router of
  // another system; false (logged) when nothing may be built for the control point.
  bool ApplyClusterNaming(const ControlPointRow& row, std::vector<RouterControlRow>& controls, std::string& setupParams,
                          CLogFileManager2& log);
  LxStatus StartRouters(CRtrServer& server, IUnknown* database);
  void RestoreSavedStates();
  // Every port of the active routers announced to `to` alone: what a subscriber that lost
  // changes is sent again.
  void ReportCurrentState(CRtrChangeSink& to);
  // After a failed start: everything the attempt built goes, also the devices its ports entered
  // in the lookup and the started notification registry.
  void Abandon(CRtrServer& server);
  // Routers, control points, (at shut-down) the saved states, then the routers deleted.
  void TearDown(CLogFileManager2* log, bool writeSavedStates);

  std::unique_ptr<IRtrControllerState> m_ownControllerState;
  IRtrControllerState* m_controllerState;
  LxLocalLogMode m_controlPointLogMode = llmLxSystemEvents;
  std::vector<std::unique_ptr<CRtrControlPt>> m_controlPoints;
  std::vector<std::unique_ptr<CRtr>> m_routers;
  std::map<std::int32_t, CRtr*> m_routersById;
  std::map<std::int32_t, CRtr*> m_routersByLevel;
  std::map<std::int32_t, CRtrPhysLvl*> m_levels;
  std::map<std::int32_t, ComPtr<CRtrObjectImpl>> m_objects;
  std::unique_ptr<CRtrServerOperations> m_operations;
  std::optional<lx::lxep::LxepServerSettings> m_portSettings;
  // The port and the partner link; stopped before the routers are torn down.
  std::unique_ptr<CRtrServerPartner> m_partner;
  CLogFileManager2* m_log = nullptr;
  // The registry that reads the routers' state through ReportCurrentState, until the tear-down.
  CRtrNotify* m_notify = nullptr;
  std::atomic<bool> m_shuttingDown{false};
  mutable std::shared_mutex m_useLock;
};
