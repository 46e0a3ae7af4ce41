// CDeviceLookup: on which physical level object and port a device's virtual level sits, as a
// source and as a destination. The ports enter their devices while the routers initialise, and
// Reload rebuilds both maps from the control database after a change. Lookups may run while a
// reload replaces the maps: the new maps are built aside and swapped in under the lookup's own
// lock, so a lookup sees either the old or the new maps whole.
#pragma once

#include <cstdint>
#include <map>
#include <shared_mutex>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxRouting.h"

class CRtrPhysLvl;  // the router model's physical level, owned by its router
class CLogFileManager2;

struct CDeviceLookupEntry {
  CRtrPhysLvl* pLevel = nullptr;  // not owned
  std::int32_t lPort = 0;
};

// One physical connection of a device, as a level receives its list after a reload.
struct CDeviceConnection {
  std::int32_t lDevID = 0;
  std::int32_t lVLID = 0;
  std::int32_t lPort = 0;
  std::int32_t lDirection = 0;  // 1 source, 2 destination
  friend bool operator==(const CDeviceConnection&, const CDeviceConnection&) = default;
};

// What a reload needs of the router server's levels.
class CDeviceLookupLevels {
 public:
  virtual ~CDeviceLookupLevels() = default;
  // The level with this physical level ID, or none when this router server has no such level.
  virtual CRtrPhysLvl* FindLevel(std::int32_t lPhysLvlID) = 0;
  // Every level of this router server: each is handed its connections at a reload, an empty
  // list when it has lost them all, so that no port keeps a device the database no longer has.
  virtual std::vector<CRtrPhysLvl*> AllLevels() = 0;
  // Hands a level its devices' connections (the level brings its ports up to date).
  virtual void SetDeviceConnections(CRtrPhysLvl* level, const std::vector<CDeviceConnection>& connections) = 0;
};

class CDeviceLookup {
 public:
  // A later entry for the same pair replaces the earlier one.
  void AddDst(const LxDevIDAndVLID& pair, const CDeviceLookupEntry& entry);
  void AddSrc(const LxDevIDAndVLID& pair, const CDeviceLookupEntry& entry);
  // sLxSuccess and the entry, or sLxInvalidDst (41) / sLxInvalidSrc (40).
  LxStatus LookupDst(const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const;
  LxStatus LookupSrc(const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const;
  // ddLxSource: the source map; ddLxDestination: the destination map; else sLxInvalidArgument.
  LxStatus Lookup(std::int32_t direction, const LxDevIDAndVLID& pair, CDeviceLookupEntry* entry) const;

  // Forgets every entry (the levels they name are gone).
  void Clear();

  // Rebuilds both maps from the control database through `localDb`, or through a local
  // database object made for the call when none is given. A failed query keeps the maps.
  void Reload(CDeviceLookupLevels& levels, ILxLocalDB6Itf* localDb = nullptr, CLogFileManager2* log = nullptr);

 private:
  using Map = std::map<std::int32_t, std::map<std::int32_t, CDeviceLookupEntry>>;
  static LxStatus Find(const Map& map, const LxDevIDAndVLID& pair, LxStatus miss, CDeviceLookupEntry* entry);

  mutable std::shared_mutex m_lock;
  Map m_sources;
  Map m_destinations;
};
