// What this plug-in knows of the protects of one control system's destinations: the state the
// control system last reported and the last protect or unprotect asked for, per destination
// (physical level and output port). One table per protocol object, so that two control points
// never see each other's destinations; the status processing, the protect requests and the
// partner link each hold the table's lock only while they touch a record.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "LxRtrProtocolTesselCO/TesselMnemonics.h"

namespace lx::tessel {

// The last request on a destination.
enum class RequestedOp : std::int32_t { Lock = 0, Protect = 1, Unprotect = 2, Reported = 3, None = -1 };

struct DestinationData {
  std::string dstName;        // area name
  std::int32_t srcPort = 0;   // source last reported
  bool reported = false;      // the control system has reported the destination
  std::int32_t lprState = 0;  // as reported: 2 protected, 0 not
  std::int32_t ownerUserID = 0;
  std::string ownerName;
  RequestedOp requestedOp = RequestedOp::None;
  std::int32_t requestUserID = 0;
};

class CDestinationTable {
 public:
  // A report of the control system: creates the record or refreshes it.
  void Report(LevelPort key, const std::string& dstName, std::int32_t srcPort, std::int32_t lprState,
              std::int32_t ownerUserID, const std::string& ownerName);
  // Runs `change` on the record under the lock; false (nothing run) when there is none.
  bool Update(LevelPort key, const std::function<void(DestinationData&)>& change);
  // Runs `change` on the record, created when there is none.
  void Upsert(LevelPort key, const std::function<void(DestinationData&)>& change);
  // A copy of the record, or false.
  bool Find(LevelPort key, DestinationData& out) const;
  // The owner of a destination reported as protected, "" when none: a report that leaves the
  // owner out keeps the one known.
  std::string ProtectedOwnerName(LevelPort key) const;

 private:
  mutable std::mutex m_lock;
  std::map<LevelPort, DestinationData> m_records;
};

}  // namespace lx::tessel
