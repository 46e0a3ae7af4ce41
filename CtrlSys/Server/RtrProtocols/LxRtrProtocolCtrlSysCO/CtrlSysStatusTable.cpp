/*
 * Translates an exchange status into the result for the router server, the log text and its level,
 * and whether it counts as a communication error. The lookup is a linear search of a constant
 * table and keeps no state between calls. A status without a row still gets an answer, the
 * fallback of MapExchangeStatus.
 */
#include "LxRtrProtocolCtrlSysCO/CtrlSysStatusTable.h"

#include <algorithm>
#include <iterator>

namespace lx::ctrlsys {

namespace {

struct Row {
  std::int32_t status;
  ExchangeMapping mapping;
};

constexpr LxLocalLogMode kErr = llmLxErrors;
constexpr LxLocalLogMode kTrn = llmLxTransactions;

// The result alone does not decide the rest: 1 and 11 both give sLxRouterOffline, but only 1 is
// counted. Refusals such as 3 or 12 are logged as transactions and not counted, since the peer did
// answer. Where the text is null no line is written, so the level in that row has no effect.
constexpr Row kRows[] = {
    {0, {sLxSuccess, nullptr, kErr, false}},
    {1, {sLxRouterOffline, "Invalid data.", kErr, true}},
    {2, {sLxRouterOffline, "Unknown failure.", kErr, true}},
    {3, {sLxInvalidSrc, "Invalid source.", kTrn, false}},
    {4, {sLxInvalidDst, "Invalid destination.", kTrn, false}},
    {5, {sLxInvalidLevel, "Invalid level.", kTrn, false}},
    {6, {sLxRouterOffline, "Busy Error Message", kErr, true}},
    {7, {sLxRouterOffline, "Count error.", kErr, true}},
    {8, {sLxFeatureNotSupported, "Command not supported.", kErr, true}},
    {9, {sLxFeatureNotSupported, "Command not supported.", kErr, true}},
    {10, {sLxRouterOffline, "Unknown command.", kErr, true}},
    {11, {sLxRouterOffline, "Device not configured.", kErr, false}},
    {12, {sLxDstLocked, "Destination locked.", kTrn, false}},
    {13, {sLxDstProtected, "Destination protected.", kTrn, false}},
    {14, {sLxSourceLocked, "Source locked.", kTrn, false}},
    {15, {sLxSourceProtected, "Source protected.", kTrn, false}},
    {16, {sLxMCPortSlavePointToPoint, nullptr, kErr, false}},
    {17, {sLxMCPortSlaveBroadcast, nullptr, kErr, false}},
    {18, {sLxMCPortMasterPointToPoint, nullptr, kErr, false}},
    {19, {sLxFreeSrc, nullptr, kErr, false}},
    {20, {sLxNotActive, nullptr, kErr, false}},
    {22, {sLxRouterOffline, "No Socket", kErr, true}},
    {23, {sLxRouterOffline, "Transmit failure", kErr, true}},
    {24, {sLxMCPortMasterBroadcast, nullptr, kErr, false}},
    {25, {sLxSrcBreakaway, nullptr, kErr, false}},
    {26, {sLxSrcChop, nullptr, kErr, false}},
    {28, {sLxMCPortMasterReceiveOnly, nullptr, kErr, false}},
    {30, {sLxMCPortSlaveReceiveOnly, nullptr, kErr, false}},
    {31, {sLxRouterOffline, "Response timeout.", kErr, true}},
    {37, {sLxRouterOffline, "Error in Message Sequence", kErr, false}},
};

}  // namespace

ExchangeMapping MapExchangeStatus(std::int32_t status) {
  const auto row =
      std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.status == status; });
  // The numbers have gaps: 21, for example, has no row and gives sLxRouterOffline with no log line
  // and no count. The text pointers refer to string literals and stay valid after the call.
  return row != std::end(kRows) ? row->mapping : ExchangeMapping{sLxRouterOffline, nullptr, kErr, false};
}

}  // namespace lx::ctrlsys
