// CRtrServerPartner: what the router server's own port and its partner link see of the server's
// routers. It starts the port (TCP 9196) and the link's background task once the routers run,
// and stops both, waiting for the background task, before the routers are torn down.
#pragma once

#include <memory>

#include "Server/LxRtrServerCO/Partner/DatabaseChangeRelay.h"
#include "Server/LxRtrServerCO/Partner/PartnerLink.h"
#include "Server/LxRtrServerCO/Partner/RouterServerPort.h"

class CRtrServer;
class CRtrServerRouters;
class CRtrServerOperations;

class CRtrServerPartner final : public rtr_partner::IPartnerPortServices, public rtr_partner::IPartnerModel {
 public:
  CRtrServerPartner(CRtrServer& server, CRtrServerRouters& routers, CRtrServerOperations& operations,
                    std::unique_ptr<rtr_partner::IPartnerConnection> connection);
  ~CRtrServerPartner() override;

  // The port with `portSettings`, then the background task. False when the port cannot be
  // bound (logged; the task runs all the same).
  bool Start(const lx::lxep::LxepServerSettings& portSettings);
  // The port first (its handlers finish), then a reload under way and the background task,
  // waited for.
  void Stop();
  rtr_partner::CRtrPartnerLink& Link() { return m_link; }

  // IPartnerPortServices
  LxStatus TakeByMode(std::int32_t userId, std::int32_t dstDevId, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                      std::vector<LxStatus>* statuses) override;
  LxStatus TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                       std::vector<LxStatus>* statuses) override;
  LxStatus SetPeerLPRState(std::int32_t userId, const std::vector<LxRtrLPRSetData>& states,
                           std::vector<LxStatus>* statuses) override;
  bool IsControllerActive() override;
  std::vector<rtr_partner::RouterStatus> RouterStatusList() override;
  void NotifyDatabaseChange() override;

  // IPartnerModel
  std::vector<std::int32_t> LevelIds() override;
  bool GetLevelInfo(std::int32_t levelId, LxPhysLvlInfo3& info) override;
  bool GetOutputXPT(std::int32_t levelId, std::int32_t output, LxOutputXPTExtendedInfo2& xpt) override;
  bool PopLPRChange(rtr_partner::PartnerLPRState& change) override;
  void ClearLPRChanges() override;
  std::vector<rtr_partner::PartnerLPRState> SavedLPRStates() override;

 private:
  CRtrServer& m_server;
  CRtrServerRouters& m_routers;
  CRtrServerOperations& m_operations;
  CRtrServerPort m_port;
  rtr_partner::CRtrPartnerLink m_link;
  // The port's database-change notices: the reload runs beside the port's one worker.
  rtr_partner::CDatabaseChangeRelay m_reloads;
  bool m_started = false;  // set and cleared by the start-up's thread only
};

