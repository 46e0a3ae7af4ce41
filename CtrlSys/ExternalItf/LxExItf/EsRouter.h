// EsRouter: what the ES-Bus command set asks of the routers, in ES-Bus terms (a matrix, a level
// number, ports, a procedure number). Every operation answers one result record whose status
// tells whether it was carried out.
#pragma once

#include <optional>
#include <string>

#include "EsBusRecords.h"

namespace lx::esitf {

class EsRouter {
 public:
  virtual ~EsRouter() = default;

  // Source to destination; answered once the router made it (or refused it).
  virtual EsCommandStatus Take(const EsPort& port) = 0;
  // Lock (lprLxLock) or release (lprLxRelease) of the port's source or destination.
  virtual EsCommandStatus SetSourceLock(const EsPort& port, LxLockProtRel operation) = 0;
  virtual EsCommandStatus SetDestinationLock(const EsPort& port, LxLockProtRel operation) = 0;
  // The source routed to the port's destination.
  virtual EsCommandStatus Tally(const EsPort& port) = 0;
  // The lock state of the port's source, or of its destination (with its routed source).
  virtual EsCommandStatus GetSourceLock(const EsPort& port) = 0;
  virtual EsCommandStatus GetDestinationLock(const EsPort& port) = 0;
  // Changes of the watched port are told to the engine from then on (until unregistered).
  virtual EsCommandStatus RegisterNotify(const EsPort& port, EsWatch watch) = 0;
  virtual EsCommandStatus UnregisterNotify(const EsPort& port, EsWatch watch) = 0;
  virtual LxStatus CancelNotify() = 0;
  // The salvo that the configured salvo list maps the procedure number to.
  virtual LxStatus ExecuteProcedure(std::int32_t procedure) = 0;
  // The name of the device on the port (a destination's when `destination`); nothing when the
  // port has no device.
  virtual std::optional<std::string> DeviceName(const EsPort& port, bool destination) = 0;
};

}  // namespace lx::esitf
