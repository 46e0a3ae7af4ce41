#include "Utilities/EECP/EECPStatus.h"

namespace {

// One row per EECP code: the status it is received as, and whether that status is also what
// sends it (codes received as a status that another code sends are receive-only).
struct Row {
  std::uint32_t code;
  LxStatus received;
  bool sent;
};

constexpr Row kRows[] = {
    {0, sLxSuccess, true},
    {1, sLxInvalidArgument, true},
    {2, sLxUnknownSWError, false},
    {3, sLxInvalidSrc, true},
    {4, sLxInvalidDst, true},
    {5, sLxInvalidLevel, true},
    {6, sLxCommReadWriteError, false},
    {7, sLxCommReadWriteError, true},
    {8, sLxFeatureNotSupported, true},
    {9, sLxFeatureNotSupported, false},
    {10, sLxFeatureNotSupported, false},
    {11, sLxFeatureNotSupported, false},
    {12, sLxDstLocked, true},
    {13, sLxDstProtected, true},
    {14, sLxSourceLocked, true},
    {15, sLxSourceProtected, true},
    {16, sLxMCPortSlavePointToPoint, true},
    {17, sLxMCPortSlaveBroadcast, true},
    {18, sLxMCPortMasterPointToPoint, true},
    {19, sLxFreeSrc, true},
    {20, sLxNotActive, true},
    {21, sLxNoTielineAvailable, true},
    {22, sLxTLSuccess, true},
    {23, sLxUnknownPortStatus, true},
    {24, sLxMCPortMasterBroadcast, true},
    {25, sLxSrcBreakaway, true},
    {26, sLxSrcChop, true},
    {28, sLxMCPortMasterReceiveOnly, true},
    {30, sLxMCPortSlaveReceiveOnly, true},
    {32, sLxSourceInUse, true},
    {33, sLxDestinationInUse, true},
    {34, sLxBothInUse, true},
    {35, sLxFailedResourceAlloc, false},
    {38, sLxXptExcluded, true},
    {39, sLxCannotGoActive, true},
    {40, sLxOutputFollow, true},
    {41, sLxEmbedderBypassed, true},
    {42, sLxSourceFromDisEmbedder, true},
    {43, sLxSourceFromReEmbedder, true},
    {44, sLxDestIsDisEmbedder, true},
    {45, sLxDestIsReEmbedder, true},
    {46, sLxNoDisEmbedderAvailable, true},
    {47, sLxNoReEmbedderAvailable, true},
    {48, sLxNonCompatiblePortTypes, true},
    // Past the codes the protocol's peers share: a take refused because its record could not be
    // saved. A peer that does not know the code reads it as an unknown error, as it read 2.
    {50, sLxFailedFileIO, true},
};

// Statuses sent as the code of another status.
struct Alias {
  LxStatus status;
  std::uint32_t code;
};

constexpr Alias kAliases[] = {
    {sLxInvalidDevice, 1}, {sLxInvalidID, 1},      {sLxRouterOffline, 20},
    {sLxNotInitialized, 20}, {sLxShuttingDown, 20},
};

}  // namespace

std::uint32_t LxStatusToEECPStatus(LxStatus status) {
  for (const Row& row : kRows)
    if (row.sent && row.received == status) return row.code;
  for (const Alias& alias : kAliases)
    if (alias.status == status) return alias.code;
  return lx::eecp::kStatusInternal;
}

LxStatus EECPStatusToLxStatus(std::uint32_t code) {
  for (const Row& row : kRows)
    if (row.code == code) return row.received;
  return sLxUnknownSWError;
}

LxLockProtRel LprStateFromCode(std::uint32_t code) {
  switch (code) {
    case 1: case 4: return lprLxLock;
    case 2: case 5: return lprLxProtect;
    case 7: case 9: return lprLxPathProtect;
    case 8: case 10: return lprLxPathLock;
    default: return lprLxRelease;
  }
}
