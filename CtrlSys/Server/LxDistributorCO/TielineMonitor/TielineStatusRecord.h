// The monitor's records in the word form of the client protocol's tieline messages.
#pragma once

#include <cstring>

#include "TielineRecords.h"
#include "Utilities/EECP/LxTielineManagerItf.h"

namespace lx::tieline {

inline TielinePathRequest FromWords(const LxTielinePathRequest& p) {
  const auto& w = p.words;
  return {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8]};
}

inline LxTielineReservation ToWords(const TielinePathRsp& hop) {
  return {{hop.lTielineID, hop.lUpPort, hop.lUpPhysLevelID, hop.lDownPort, hop.lDownPhysLevelID}};
}

// The reservation record: the identifier's bytes as held in memory, then thirteen words. The
// first field is the tieline in a status list and the change kind in a change list, as on the wire.
inline LxTielineStatus ToStatusRecord(std::int32_t first, const TielineReservation& r) {
  LxTielineStatus s;
  s.lTielineID = first;
  static_assert(sizeof(GUID) == 16);
  std::memcpy(s.name.data(), &r.oID, sizeof(GUID));
  s.words = {r.lTielineID,      r.lPathID,        r.lUserID,         r.lCallerRef,
             static_cast<std::int32_t>(r.tCreated), r.lSrcPhysLevelID, r.lSrcSignalType, r.lSrcPort,
             r.lDstPhysLevelID, r.lDstSignalType, r.lDstPort,        r.lDownPort,
             r.lUpPort};
  return s;
}

}  // namespace lx::tieline
