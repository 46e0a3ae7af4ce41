// CEsRouterAdapter: the ES-Bus interface's router side. It turns the ES-Bus view of a crosspoint
// (matrix, level number, ports) into physical levels with the level table, procedure numbers
// into salvos with the salvo list, and carries the command set's requests out through the
// interface's router interface (the distributor of this host). In the other direction it turns
// router-port changes back into ES-Bus terms for the engine.
#pragma once

#include <vector>

#include "EsLevelTables.h"
#include "EsRouter.h"
#include "ExternalProtocol.h"
#include "Platform/Com/Unknown.h"

class CLogFileManager2;

namespace lx::esitf {

// Router-port changes sorted by what they tell, in ES-Bus terms.
struct EsChanges {
  std::vector<EsCommandStatus> crosspoints;
  std::vector<EsCommandStatus> sourceLocks;
  std::vector<EsCommandStatus> destinationLocks;
};

class CEsRouterAdapter final : public EsRouter {
 public:
  // `database`: the database server's object (tables, device names), one reference held; the
  // router interface and the log are not owned.
  CEsRouterAdapter(CLxRouterInterface& router, ComPtr<IUnknown> database, CLogFileManager2* log);

  // Loads the level table and the salvo list; false when there are no physical levels (an
  // unreadable salvo list leaves every procedure number unmapped).
  bool LoadTables(std::int32_t salvoList);
  PhysLevelLookup& Levels() { return m_levels; }
  CSalvoLookup& Salvos() { return m_salvos; }

  // Changes on levels the table does not know are dropped (and logged).
  EsChanges Convert(const std::vector<LxRtrNotifyData3>& records) const;

  EsCommandStatus Take(const EsPort& port) override;
  EsCommandStatus SetSourceLock(const EsPort& port, LxLockProtRel operation) override;
  EsCommandStatus SetDestinationLock(const EsPort& port, LxLockProtRel operation) override;
  EsCommandStatus Tally(const EsPort& port) override;
  EsCommandStatus GetSourceLock(const EsPort& port) override;
  EsCommandStatus GetDestinationLock(const EsPort& port) override;
  EsCommandStatus RegisterNotify(const EsPort& port, EsWatch watch) override;
  EsCommandStatus UnregisterNotify(const EsPort& port, EsWatch watch) override;
  LxStatus CancelNotify() override;
  LxStatus ExecuteProcedure(std::int32_t procedure) override;
  std::optional<std::string> DeviceName(const EsPort& port, bool destination) override;

 private:
  EsCommandStatus SetLock(const EsPort& port, LxLockProtRel operation, LxDevDirection direction);
  EsCommandStatus GetLock(const EsPort& port, LxDevDirection direction);
  // The physical level of a lock request's port; nothing (and *refusal set) when the port does
  // not fit a lock record or no level of the matrix holds it.
  std::optional<std::int32_t> LockLevelID(const EsPort& port, LxDevDirection direction, EsCommandStatus* refusal) const;
  // The registration request of a watch; nothing when the port is not configured.
  std::optional<LxRtrNotifyRequest2> WatchRequest(const EsPort& port, EsWatch watch) const;
  void Log(LxLocalLogMode level, const std::string& text) const;

  CLxRouterInterface& m_router;
  ComPtr<IUnknown> m_database;
  CLogFileManager2* m_log;
  PhysLevelLookup m_levels;
  CSalvoLookup m_salvos;
  std::int32_t m_salvoList = 0;
};

}  // namespace lx::esitf
