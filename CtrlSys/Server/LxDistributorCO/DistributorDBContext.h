// CLxDistributorDBContext: which router carries each (device, virtual level) of the configuration,
// the tag of every device-level request the distributor sends to the router server.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <utility>

#include "Interfaces/LXLOCALDBOBJLib.h"

class CLogFileManager2;

class CLxDistributorDBContext {
 public:
  // Reads the map afresh through the local database object and swaps it in whole; a failed
  // query leaves the map empty (the configuration it described is gone).
  void Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log);
  // The router of the pair, or nothing when the configuration names none.
  std::optional<std::int32_t> FindRouter(std::int32_t deviceId, std::int32_t virtualLevelId) const;
  // Whether the configuration connects the device on any level.
  bool HasDevice(std::int32_t deviceId) const;
  // The router of the pair, 0 when there is none.
  std::int32_t RouterOrZero(std::int32_t deviceId, std::int32_t virtualLevelId) const {
    return FindRouter(deviceId, virtualLevelId).value_or(0);
  }

 private:
  mutable std::shared_mutex m_lock;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> m_devLevelRouterMap;
};
