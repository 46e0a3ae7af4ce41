// CPresetMapper: the process-wide tables that translate between virtual levels and the physical
// levels and ports routers switch (level sets, device ports, signal types, level groups, explicit
// level mappings, coherent levels), the choice of a source level for each destination level of a
// take, and the cache of tieline paths between physical levels.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "Platform/Com/Unknown.h"

class ILxLocalDB6Itf;

// One path over tielines from a source physical level and signal type to a destination one.
class CTielinePath {
 public:
  class CTielineSegment {
   public:
    virtual ~CTielineSegment() = default;

    std::int32_t PhysLevel = 0;
    std::int32_t OutputPort = 0;
    std::int32_t OutputTieline = 0;
    std::int32_t InputPort = 0;
    std::int32_t InputTieline = 0;
    std::int32_t SignalType = 0;
    std::int32_t Added = 0;  // 1 once the segment belongs to a path
  };

  CTielinePath() = default;
  CTielinePath(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType, std::int32_t destinationPhysLevel,
               std::int32_t destinationSignalType, std::int32_t pathId, std::int32_t cost);
  CTielinePath(const CTielinePath&) = default;
  CTielinePath& operator=(const CTielinePath&) = default;
  virtual ~CTielinePath() = default;

  // A second segment with an index already present leaves the first.
  void AddSegment(std::int32_t physLevel, std::int32_t outputPort, std::int32_t inputPort, std::int32_t outputTieline,
                  std::int32_t inputTieline, std::int32_t signalType, std::int32_t segmentIndex);

  std::int32_t SourcePhysLevel = 0;
  std::int32_t SourceSignalType = 0;
  std::int32_t DestinationPhysLevel = 0;
  std::int32_t DestinationSignalType = 0;
  std::int32_t PathID = 0;
  std::int32_t Cost = 0;  // 1 best, up to 9
  std::map<std::int32_t, CTielineSegment> segments;
};

using LxTielinePathList = std::vector<const CTielinePath*>;
using LxLevelList = std::vector<std::int32_t>;
using LxLevelSet = std::set<std::int32_t>;

// Direction of a port: 0 the source side (a router input), 1 the destination side (an output).
enum LxPortDirection : std::int32_t { kLxPortSource = 0, kLxPortDestination = 1 };

namespace lx::presetmapper {
struct Tables;
}  // namespace lx::presetmapper

// The tables published when it was made, for many lookups at the cost of one: the lookups of one
// call read one generation of the tables, even while a reload publishes the next.
class CPresetMapperView {
 public:
  CPresetMapperView();

  // As CPresetMapper's lookups of the same names.
  bool GetPhysicalPort(std::int32_t device, std::int32_t virtualLevel, std::int32_t direction, std::int32_t* physLevel,
                       std::int32_t* port) const;
  const LxLevelSet& SignalTypes(std::int32_t virtualLevel) const;

 private:
  std::shared_ptr<const lx::presetmapper::Tables> m_tables;
};

class CPresetMapper {
 public:
  virtual ~CPresetMapper() = default;

  // Loads the tables once per process: through the local database object's DoGenericSQL, or a
  // connection made for the purpose when it is null. True when every table was read; after a
  // failure the tables hold what was read and the next call tries again.
  virtual bool LoadFromDatabase(ILxLocalDB6Itf* localDb);
  // Reads every table again (the database changed). Lookups running meanwhile see either the
  // old tables or the new ones, never a mixture.
  static bool Reload(ILxLocalDB6Itf* localDb);

  // Lookups: 0 or false when unknown.
  static std::int32_t GetPhysLevel(std::int32_t levelSet, std::int32_t virtualLevel);
  static bool GetPhysicalPort(std::int32_t device, std::int32_t virtualLevel, std::int32_t direction,
                              std::int32_t* physLevel, std::int32_t* port);
  static bool GetDeviceForPort(std::int32_t direction, std::int32_t physLevel, std::int32_t port, std::int32_t* device,
                               std::int32_t* virtualLevel);
  static bool IsSamePhysicalPort(std::int32_t device1, std::int32_t virtualLevel1, std::int32_t direction,
                                 std::int32_t device2, std::int32_t virtualLevel2);
  static void GetSignalTypes(std::int32_t virtualLevel, LxLevelSet* signalTypes);
  static bool IsCoherent(std::int32_t physLevel);
  static std::int32_t GetCoherentDelay(std::int32_t physLevel);
  // Whether every group level of device 1's level set is also a level of device 2's.
  static bool AreGroupLevelsCovered(std::int32_t device1, std::int32_t device2, ILxLocalDB6Itf* localDb);

  // The tieline paths for the four values, asking the database once per set of values that it
  // answers with paths; a set it could not answer is not asked again. Pointers stay valid for the
  // life of the process.
  static void GetApplicableTielinePaths(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType,
                                        std::int32_t destinationPhysLevel, std::int32_t destinationSignalType,
                                        LxTielinePathList* paths);
  static void GetTielinePathIds(std::int32_t sourcePhysLevel, std::int32_t sourceSignalType,
                                std::int32_t destinationPhysLevel, std::int32_t destinationSignalType,
                                LxLevelList* pathIds);
  // The paths for every pair of the two levels' signal types, best cost first (costs 1 to 9).
  static bool GetTielinePathsForLevels(std::int32_t sourcePhysLevel, std::int32_t sourceVirtualLevel,
                                       std::int32_t destinationPhysLevel, std::int32_t destinationVirtualLevel,
                                       LxTielinePathList* paths);
  // The source levels for destination level `virtualLevel` of a take between devices of level
  // sets sourceLevelSet and destinationLevelSet. A source level used as itself is removed from
  // sourceLevels; tielineUsed is set when the mapping goes over tielines (left alone otherwise).
  static bool MapVirtualLevel(std::int32_t sourceLevelSet, std::int32_t destinationLevelSet,
                              std::int32_t virtualLevel, const LxLevelSet& destinationLevels, LxLevelSet* sourceLevels,
                              LxLevelList* output, bool* tielineUsed);

  // Owns the process-wide lock of the tables and the path cache.
  class CMemberStaticManager;
};
