// What the router server's LXEP port asks of the router server: the takes and lock/protect
// states the partner controller mirrors, whether this controller is active, the status list of
// its routers and the reload after a database change. The handlers call it without the
// router-server lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace rtr_partner {

// One control point of a router in the status list; `address` is its serial port or IP address.
struct ControlPointStatus {
  bool active = false;
  bool online = false;
  std::string address = "UNKNOWN";
};

struct RouterStatus {
  std::int32_t routerId = 0;
  std::string name;
  bool primaryObject = false;
  bool active = false;
  bool online = false;
  std::int32_t controlPoints = 0;
  ControlPointStatus primary;
  ControlPointStatus secondary;  // sent only when the router has two control points
};

class IPartnerPortServices {
 public:
  virtual ~IPartnerPortServices() = default;
  virtual LxStatus TakeByMode(std::int32_t userId, std::int32_t dstDevId, const std::vector<LxDevTakeDataWithRtrID2>& takes,
                              std::vector<LxStatus>* statuses) = 0;
  virtual LxStatus TakeByLevel(std::int32_t userId, const std::vector<LxRtrTakeData2>& takes,
                               std::vector<LxStatus>* statuses) = 0;
  // Writes the states into the levels' model, without a command to the router.
  virtual LxStatus SetPeerLPRState(std::int32_t userId, const std::vector<LxRtrLPRSetData>& states,
                                   std::vector<LxStatus>* statuses) = 0;
  virtual bool IsControllerActive() = 0;
  // The routers whose status can be read, in the server's order.
  virtual std::vector<RouterStatus> RouterStatusList() = 0;
  virtual void NotifyDatabaseChange() = 0;
};

}  // namespace rtr_partner
