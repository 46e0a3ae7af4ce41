// CDistributorTielines: the distributor's tieline parts, the tieline monitor with its log and
// the crosspoint connectors' service, both working through an object of the distributor's own
// class like any client. They run on a system controller only: elsewhere takes with tielines
// allowed go the plain way.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxRouting.h"
#include "Utilities/Log/LogFileManager2.h"

class CLxLogFileWithEcho;
namespace lx::tieline {
class CLxTielineMonitor;
class CCrosspointService;
class CRouteOutcome;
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

  // The takes that go the plain way (true by index), and the outcome in which the others'
  // statuses come once their routes are made or given up.
  struct Routing {
    std::vector<bool> plain;
    std::shared_ptr<lx::tieline::CRouteOutcome> outcome;
  };
  // The tieline path of a device take: starts the routes of the takes that need tielines and
  // returns; nothing when tielines are not served. The caller waits on the outcome outside any
  // lock: a shut-down stops the service, which gives up the routes in flight.
  std::optional<Routing> Route(std::int32_t userId, std::int32_t callerRef, std::int32_t dstDevice,
                               const std::vector<LxDevTakeData2>& takes);
  // Whether takes with tielines allowed go to the connectors (on a system controller, once started).
  bool Routes();
  // Whether every one of the takes to `dstDevice` goes the plain way (as Route would find,
  // without starting anything); true when tielines are not served. `lookups`: the preset
  // mappings, taken once by the call.
  bool AllPlain(std::int32_t dstDevice, const std::vector<LxDevTakeData2>& takes,
                lx::tieline::CPresetMapperLookups& lookups);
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
