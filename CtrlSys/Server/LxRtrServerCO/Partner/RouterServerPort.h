// The router server's own LXEP port (TCP 9196), its "router external interface": the partner
// controller's router server mirrors takes and lock/protect states to it and reads the status
// of this controller's routers; on this host the distributor's client-protocol server asks it
// for the router status list. Only this host and the partner controller may connect.
//
// Replies answer with the true outcome: one status per take or lock/protect item (in the
// client protocol's status codes), error 1 for a count that is 0 or below or does not fit the
// message, error 10 for an unknown code. On an active controller the mirrored takes by level and
// lock/protect states are not applied: each item answers "not active".
#pragma once

#include <memory>
#include <string>

#include "Server/LxRtrServerCO/Partner/PartnerMessages.h"
#include "Server/LxRtrServerCO/Partner/PartnerServices.h"
#include "Utilities/LxepServer/LxepIOCPServer.h"

class CLogFileManager2;

class CLxepRouterServerProtocol final : public CLxepIOCPProtocol {
 public:
  CLxepRouterServerProtocol(rtr_partner::IPartnerPortServices& services, CLogFileManager2* log);

  void ProcessMessage(const lx::lxep::LxepMessage& message) override;
  void LogSocketError(const std::string& functionName, const std::error_code& error) override;
  void LogMessage(const std::string& text) override;
  bool IsVerbose() override;

 private:
  void Dispatch(const lx::lxep::LxepMessage& message);
  void OnDevTake(const lx::lxep::LxepMessage& message);
  void OnRtrTake(const lx::lxep::LxepMessage& message);
  void OnSetRtrLPR(const lx::lxep::LxepMessage& message);
  void OnRtrStatusRequest();
  void SendStatuses(std::uint32_t code, const std::vector<LxStatus>& statuses);
  void SendError(std::uint32_t value);
  void LogReceived(const lx::lxep::LxepMessage& message, LxLocalLogMode level, const std::string& lead);

  rtr_partner::IPartnerPortServices& m_services;
  CLogFileManager2* m_log;
};

class CRtrServerPort {
 public:
  // Port 9196, one worker, five connections, this host and the partner controller only; the
  // server's own events go to `log`.
  static lx::lxep::LxepServerSettings DefaultSettings(CLogFileManager2* log);

  // False (logged by the server) when the port cannot be bound.
  bool Start(rtr_partner::IPartnerPortServices& services, CLogFileManager2* log,
             const lx::lxep::LxepServerSettings& settings);
  void Stop() { m_server.Stop(); }
  std::uint16_t BoundPort() const { return m_server.BoundPort(); }

 private:
  CLxepIOCPServer m_server;
};
