// Requests by router port: RtrTake, RtrXPT, RtrXPTEx, GetOutputsForInput and SetLogicalSource,
// on the connection's ILxRtrControl4Itf.
#include "EECPRequestHandlers.h"
#include "Utilities/Component/MethodTrace.h"
#include "Utilities/Core/ItemStatuses.h"
#include "WireCodes.h"

namespace lx::eecp::server {

namespace {

using lx::lxep::LxepMessage;

std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }
// The way back from Int: a negative number returns to the same wire word it came from.
Word32 U(std::int32_t v) { return static_cast<Word32>(v); }

// Partial success counts as an answer, since AnswerOutputs goes on to report a status for each
// output.
bool QuerySucceeded(HRESULT hr, LxStatus status) {
  return SUCCEEDED(hr) && (status == sLxSuccess || status == sLxPartialSuccess);
}

// Runs the same query for both status requests; the flag decides only the reply's layout and code,
// the extended one adding the actual router input.
void AnswerOutputs(CEECPProtocol& connection, const LxepMessage& message, bool extended) {
  const auto request = CEECPProtocol::Decode<RtrXPTStatusRequest>(message);
  std::vector<LxRtrPort2> outputs;
  for (const IdPair& pair : request.items) {
    outputs.push_back({Int(pair.id), PortOf(pair.sub)});
    connection.Log(llmLxDebug, "TCP/IP Interface from %s requesting status for level=%d port=%d.",
                   connection.RemoteAddressText().c_str(), outputs.back().lPhysLvlID, outputs.back().lPort);
  }
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  // A request without items gets the same error as a missing control object, and no call is made.
  if (!control || outputs.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxOutputXPTExtendedInfo2> info;
  LxStatus status = sLxSuccess;
  const HRESULT hr = control->GetXPTExtendedInfoForOutputs(outputs, &info, &status);
  // When the call itself failed, its status is not meaningful, so sLxFailed is translated in its
  // place.
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(LxStatusToEECPStatus(SUCCEEDED(hr) ? status : sLxFailed));
  // Makes the result as long as the request, so that the loops below can index both lists
  // together. If three outputs were asked for and two came back, the third is reported with input
  // 0 and a failed status.
  info.resize(outputs.size(), LxOutputXPTExtendedInfo2{0, 0, {}, {}, {}, {}, sLxFailed});
  if (extended) {
    RtrXPTStatusExReply reply;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      // Level and port are echoed from the request, not taken from the result, so the entries pair
      // up by position.
      reply.items.push_back({U(outputs[i].lPhysLvlID), U(outputs[i].lPort), U(info[i].lInput), U(info[i].lActualRouterInput),
                             LxStatusToEECPStatus(info[i].eOutputStatus)});
    }
    return connection.Answer(ReplyCode(kRtrXPTStatusEx), reply);
  }
  RtrXPTStatusReply reply;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    reply.items.push_back({U(outputs[i].lPhysLvlID), U(outputs[i].lPort), U(info[i].lInput),
                           LxStatusToEECPStatus(info[i].eOutputStatus)});
  }
  connection.Answer(ReplyCode(kRtrXPTStatus), reply);
}

}  // namespace

void ParseRtrTake(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrTakeMsg");
  const auto request = CEECPProtocol::Decode<RtrTakeRequest>(message);
  std::vector<LxRtrTakeData2> takes;
  for (const RtrTakeItem& item : request.items) {
    // Value-initialised, so that members not set below start at zero instead of holding leftover
    // bytes.
    LxRtrTakeData2 take{};
    take.lPhysLevelID = Int(item.physLevel);
    take.lSrcPort = Int(item.srcPort);
    take.lDstPort = Int(item.dstPort);
    ApplyTakeFlags(item.flags, false, take.eTakeMode, take.oTakeFlags);
    connection.Log(llmLxTransactions, "TCP/IP interface attempting take from %s: level=%d src=%d dst=%d.",
                   connection.RemoteAddressText().c_str(), take.lPhysLevelID, take.lSrcPort, take.lDstPort);
    takes.push_back(take);
  }
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  // Without a control object no take is attempted: statuses stays empty, overall stays sLxFailed
  // and E_NOINTERFACE stands for the result. The client still gets a status list, where the
  // queries answer with an error.
  const HRESULT hr = control ? control->TakeByMode(Int(request.head[0]), takes, &statuses, &overall) : E_NOINTERFACE;
  // The number of takes is passed along because the list may be empty, as it is when no call was
  // made.
  connection.AnswerStatusList(ReplyCode(kRtrTake), lx::ItemStatuses(hr, std::move(statuses), overall, takes.size()));
}

void ParseRtrXPT(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrXPTMsg");
  AnswerOutputs(connection, message, false);
}

void ParseRtrXPTEx(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseRtrXPTMsg");
  AnswerOutputs(connection, message, true);
}

void ParseGetOutputsForInput(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetOutputsForInput");
  const auto request = CEECPProtocol::Decode<GetOutputsForInputRequest>(message);
  const LxRtrPort2 input{Int(request.words[0]), PortOf(request.words[1])};
  connection.Log(llmLxDebug, "TCP/IP Interface from %s requesting input status for level=%d port=%d.",
                 connection.RemoteAddressText().c_str(), input.lPhysLvlID, input.lPort);
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  if (!control) return connection.AnswerError(kStatusInternal);
  std::vector<std::int32_t> outputs;
  // The call needs a place for the lock and protect state, but only the outputs go into the reply.
  LxLPR lpr{};
  LxStatus status = sLxSuccess;
  const HRESULT hr = control->GetXPTsAndLPRForInput(input, &outputs, &lpr, &status);
  if (!QuerySucceeded(hr, status)) return connection.AnswerError(LxStatusToEECPStatus(SUCCEEDED(hr) ? status : sLxFailed));
  RtrXPTStatusReply reply;
  // Reuses the output status reply with the asked input repeated in each entry and the status
  // fixed at 0. For level 1 and input port 7 feeding outputs 3 and 9, the entries are 1, 3, 7, 0
  // and 1, 9, 7, 0. An input that feeds nothing gives an empty reply, not an error.
  for (std::int32_t output : outputs) reply.items.push_back({U(input.lPhysLvlID), U(output), U(input.lPort), 0});
  connection.Answer(ReplyCode(kRtrXPTStatus), reply);
}

void ParseSetLogicalSource(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseSetLogicalSourceMsg");
  const auto request = CEECPProtocol::Decode<SetLogicalSourceRequest>(message);
  std::vector<LxSetLogicalSrcData3> records;
  for (const LogicalSourceItem& item : request.items) {
    // The nested pairs are filled by position: first the source device with its srcVL, then the
    // logical level with its port. Swapping them would still compile, as all four are plain
    // integers.
    records.push_back({Int(item.physLevel), Int(item.input), static_cast<LxStatus>(item.inputStatus),
                       {Int(item.srcDev), Int(item.srcVL)}, {Int(item.logicalLevel), Int(item.logicalPort)}});
  }
  ComPtr<ILxRtrControl4Itf> control = connection.MakeRtrControl2Itf();
  // An empty request is refused here, unlike in ParseRtrTake, which passes an empty list on.
  if (!control || records.empty()) return connection.AnswerError(kStatusInternal);
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = control->SetLogicalSrcForInputs(records, &statuses, &overall);
  // Answered under the general multi-status code instead of a reply code derived from the request,
  // with statuses built as for a take.
  connection.AnswerStatusList(kMultiStatusReply, lx::ItemStatuses(hr, std::move(statuses), overall, records.size()));
}

}  // namespace lx::eecp::server
