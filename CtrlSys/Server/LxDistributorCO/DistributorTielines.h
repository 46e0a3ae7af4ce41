// CDistributorTielines: the distributor's tieline parts, the tieline monitor with its log and
// the crosspoint connectors' service, both working through an object of the distributor's own
// class like any client. They run on a system controller only: elsewhere takes with tielines
// allowed go the plain way.
#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxRouting.h"
#include "Utilities/Log/LogFileManager2.h"

class CLxLogFileWithEcho;
namespace lx::tieline {
class CLxTielineMonitor;
class CCrosspointService;
class CEchoLog;
class CLocalDbConfigSource;
class CPresetMapperLookups;
}  // namespace lx::tieline

class CRouterServerBinding;

class CDistributorTielines {
 public:
  static constexpr std::uint16_t kEchoPort = 46828;
  static constexpr const char* kLogFile = "TielineMonitor.log";

  // `routerServer` is what the monitor's port registrations reach: reached anew, it is registered
  // with again.
  CDistributorTielines(CLogFileManager2& componentLog, const CRouterServerBinding& routerServer);
  ~CDistributorTielines();

  // The start-up step: throws when the monitor cannot be started.
  void Start(ILxLocalDB6Itf* localDb);
  // After a database change and the preset mappings' reload.
  void Reload(ILxLocalDB6Itf* localDb);
  void Stop();

  // The tieline path of a device take: routes the takes that need tielines, sets their statuses
  // once their routes are made or given up, and marks in `plain` the takes that go the plain
  // way. False when tielines are not served.
  bool Route(std::int32_t userId, std::int32_t callerRef, std::int32_t dstDevice,
             const std::vector<LxDevTakeData2>& takes, std::vector<LxStatus>* statuses, std::vector<bool>* plain);
  // Whether takes with tielines allowed go to the connectors (on a system controller, once started).
  bool Routes();
  // The monitor while it runs (the client protocol server's tieline manager), or null.
  lx::tieline::CLxTielineMonitor* Monitor();

 private:
  class CComponentLog;

  CLogFileManager2& m_componentLog;
  const CRouterServerBinding& m_routerServer;
  std::shared_mutex m_lock;  // Route against Start and Stop
  std::unique_ptr<CLxLogFileWithEcho> m_file;
  std::unique_ptr<lx::tieline::CEchoLog> m_monitorLog;
  std::unique_ptr<CComponentLog> m_connectorLog;
  std::unique_ptr<lx::tieline::CPresetMapperLookups> m_lookups;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  std::unique_ptr<lx::tieline::CLocalDbConfigSource> m_config;  // kept: the monitor reads devices through it
  std::unique_ptr<lx::tieline::CLxTielineMonitor> m_monitor;
  std::unique_ptr<lx::tieline::CCrosspointService> m_service;
  ComPtr<IUnknown> m_self;  // the distributor's own object
};
