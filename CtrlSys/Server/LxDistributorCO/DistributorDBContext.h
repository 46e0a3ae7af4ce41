// CLxDistributorDBContext: which router carries each (device, virtual level) of the configuration,
// the tag of every device-level request the distributor sends to the router server.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Utilities/Core/FlatTable.h"

class CLogFileManager2;

class CLxDistributorDBContext {
 public:
  // The routers of one load of the configuration, never changed once published: a call looks up
  // all its items in the one it took, without a lock, while a reload publishes the next.
  class Routers {
   public:
    // The router of the pair, or nothing when the configuration names none.
    std::optional<std::int32_t> Find(std::int32_t deviceId, std::int32_t virtualLevelId) const;
    // The router of the pair, 0 when there is none.
    std::int32_t OrZero(std::int32_t deviceId, std::int32_t virtualLevelId) const {
      return Find(deviceId, virtualLevelId).value_or(0);
    }
    // Whether the configuration connects the device on any level.
    bool HasDevice(std::int32_t deviceId) const { return m_devices.contains(deviceId); }

   private:
    friend class CLxDistributorDBContext;
    static std::uint64_t Key(std::int32_t deviceId, std::int32_t virtualLevelId) {
      return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(deviceId)) << 32) |
             static_cast<std::uint32_t>(virtualLevelId);
    }
    struct KeyHash {
      std::size_t operator()(std::uint64_t key) const { return lx::MixHash(key); }
    };
    // Looked up twice for every take: kept flat.
    lx::FlatTable<std::uint64_t, std::int32_t, KeyHash> m_routers;
    std::unordered_set<std::int32_t> m_devices;
  };

  // Reads the map afresh through the local database object and publishes it whole; a failed
  // query publishes an empty one (the configuration it described is gone).
  void Load(ILxLocalDB6Itf* localDb, CLogFileManager2* log);
  // The routers published last; taken once per call.
  std::shared_ptr<const Routers> Current() const;

 private:
  mutable std::mutex m_lock;  // guards the pointer only, never held during a lookup
  std::shared_ptr<const Routers> m_current = std::make_shared<const Routers>();
};
