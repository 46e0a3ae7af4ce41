/*
 * Translates a numeric link status into the plug-in's result, the log text and the way that text
 * is logged, by a linear search of one constant table. The code here neither logs nor counts; the
 * caller acts on the line kind it gets back.
 */
#include "LxRtrProtocolLxMXPUCO/MrCtlStatusMap.h"

#include <algorithm>
#include <iterator>

namespace lx::mrctl {

namespace {

struct Row {
  std::int32_t linkStatus;
  StatusMapping mapping;
};

constexpr StatusLine kC = StatusLine::kCounted;
constexpr StatusLine kL = StatusLine::kLogged;
constexpr StatusLine kE = StatusLine::kErrorOnly;
constexpr StatusLine kN = StatusLine::kNone;

// Statuses with kN carry no text because nothing is logged for them. For example, 12 gives
// sLxDstLocked and a line at Transactions, while 31 gives sLxRouterOffline, an error line and one
// more communication error. The search takes the first match, so a second row with the same number
// would have no effect.
constexpr Row kRows[] = {
    {0, {sLxSuccess, "", kN}},
    {1, {sLxRouterOffline, "LXEP Error: Invalid data.", kC}},
    {2, {sLxRouterOffline, "LXEP Error: Unknown failure.", kC}},
    {3, {sLxInvalidSrc, "LXEP Error: Invalid source.", kL}},
    {4, {sLxInvalidDst, "LXEP Error: Invalid destination.", kL}},
    {5, {sLxInvalidLevel, "LXEP Error: Invalid level.", kL}},
    {6, {sLxRouterOffline, "LXEP Command failed to receiving Busy Error Message", kC}},
    {7, {sLxRouterOffline, "LXEP Error: Count error.", kC}},
    {8, {sLxFeatureNotSupported, "LXEP Error: Command not supported.", kC}},
    {9, {sLxFeatureNotSupported, "LXEP Error: Command not supported.", kC}},
    {10, {sLxRouterOffline, "LXEP Error: Unknown command.", kC}},
    {11, {sLxRouterOffline, "LXEP Error: Device not configured.", kE}},
    {12, {sLxDstLocked, "LXEP Error: Destination locked.", kL}},
    {13, {sLxDstProtected, "LXEP Error: Destination protected.", kL}},
    {14, {sLxSourceLocked, "LXEP Error: Source locked.", kL}},
    {15, {sLxSourceProtected, "LXEP Error: Source protected.", kL}},
    {16, {sLxMCPortSlavePointToPoint, "", kN}},
    {17, {sLxMCPortSlaveBroadcast, "", kN}},
    {18, {sLxMCPortMasterPointToPoint, "", kN}},
    {19, {sLxFreeSrc, "", kN}},
    {20, {sLxNotActive, "", kN}},
    {22, {sLxRouterOffline, "LXEP Error: No Socket", kC}},
    {23, {sLxRouterOffline, "LXEP Error: Transmit failure", kC}},
    {24, {sLxMCPortMasterBroadcast, "", kN}},
    {25, {sLxSrcBreakaway, "", kN}},
    {26, {sLxSrcChop, "", kN}},
    {28, {sLxMCPortMasterReceiveOnly, "", kN}},
    {30, {sLxMCPortSlaveReceiveOnly, "", kN}},
    {31, {sLxRouterOffline, "LXEP Error: Response timeout.", kC}},
    {37, {sLxRouterOffline, "LXEP Error: Error in Message Sequence", kE}},
};

}  // namespace

StatusMapping MapLinkStatus(std::int32_t linkStatus) {
  const auto row = std::find_if(std::begin(kRows), std::end(kRows),
                                [&](const Row& r) { return r.linkStatus == linkStatus; });
  // A number without a row, such as 21, reports the router offline but leaves no log line and
  // raises no error count.
  return row != std::end(kRows) ? row->mapping : StatusMapping{sLxRouterOffline, "", kN};
}

}  // namespace lx::mrctl
