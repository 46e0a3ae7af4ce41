/*
 * Connects to the router, performs the initialisation exchange and then switches or queries
 * crosspoints, with one request and one answer per output. Reads and takes first go through
 * EnsureConnected(), which connects and initialises again after a lost link. A take is judged by
 * querying the output afterwards, not by the router's acknowledgement. A lost connection is
 * reported as the status of the whole call, while a refused or unanswered query marks just its own
 * entry.
 */
#include "LxRtrProtocolLawoCO/RtrProtocolLawo.h"

#include <chrono>

namespace {

// Total lengths with the 8-byte header included: a query has a 4-byte body (8 + 4 = 12) and a take
// has two 4-byte numbers (8 + 8 = 16).
constexpr std::uint16_t kInitialisationLength = 56;
constexpr std::uint16_t kQueryLength = 12;
constexpr std::uint16_t kSetCrosspointLength = 16;
// Read as a signed number this is -1, the value the entries use for an output without an input.
constexpr std::uint32_t kNoInput = 0xFFFFFFFF;

}  // namespace

CRtrProtocolLawo::CRtrProtocolLawo()
    : CRtrProtocolTcpDevice(kRouterPort, kConnectTimeout), m_connection(std::make_unique<CLawoEnetConn>(Link(), Log())) {}

// The connection holds references to the inherited link and log, so it has to go before the base
// class does.
CRtrProtocolLawo::~CRtrProtocolLawo() { m_connection.reset(); }

LxStatus CRtrProtocolLawo::Initialize(std::int32_t, const std::string& initString) {
  SetInitString(initString);
  // Cleared before parsing, so that a refused init string leaves no earlier address in use.
  SetRouterAddress(kNoAddress);
  const auto parsed = lx::rtrprotocol::ParseTcpRouterAddress(initString);
  if (!parsed) return sLxInvalidArgument;
  m_timeoutMs = parsed->timeoutMs.value_or(kMinTimeoutMs);
  // A configured T200 is raised to 500; a missing time-out gets 500 without the log entry.
  if (m_timeoutMs < kMinTimeoutMs) {
    Log().Log(llmLxErrors, "Time out input error (RtrProtocolLawo::Initialize): Configured value = " +
                               std::to_string(m_timeoutMs) + ",  resetting to default of 500 msec.");
    m_timeoutMs = kMinTimeoutMs;
  }
  SetRouterAddress(parsed->address);
  return sLxSuccess;
}

// Builds the header and a zero-filled body, so callers write only the fields that differ from 0.
// The link byte is left to SendLawoMesssage(), which knows the current one.
CLawoMessage CRtrProtocolLawo::Message(std::uint16_t type, std::uint8_t subType, std::uint16_t length) {
  CLawoMessage message(&Log());
  message.SetMessageType(type);
  message.SetHeaderWord(0);
  message.SetSubType(subType);
  message.SetLength(length);
  return message;
}

LxStatus CRtrProtocolLawo::PerformDetectRouter() { return Connect() ? sLxSuccess : sLxRouterOffline; }

LxStatus CRtrProtocolLawo::PerformInitializeRouter() {
  if (!m_connection->IsOpen()) PerformDetectRouter();
  if (!m_connection->IsOpen()) return sLxNotInitialized;
  CLawoMessage request = Message(lawo::kInitialisation, lawo::kInitialisationRequest, kInitialisationLength);
  request.SetBodyShort(32, 0x0013);
  request.SetBodyShort(34, 0);
  request.SetBodyByte(36, 1);
  if (!m_connection->SendLawoMesssage(request)) return sLxNotInitialized;
  CLawoMessage reply(&Log());
  // The first message that is not a keep-alive must be the reply; anything else fails the
  // initialisation. The link byte has already been stored by ReceiveLawoMessage() at this point.
  if (m_connection->ReceiveLawoMessage(reply, kInitialisationWaitMs) == 1 &&
      reply.IsMessage(lawo::kInitialisation, lawo::kInitialisationReply)) {
    return sLxSuccess;
  }
  return sLxNotInitialized;
}

// The result follows the connection and not the initialisation: a router that stays connected
// without replying still counts as connected.
bool CRtrProtocolLawo::EnsureConnected() {
  if (!m_connection->IsOpen()) PerformInitializeRouter();
  return m_connection->IsOpen();
}

LxOutputXPT CRtrProtocolLawo::QueryOutput(CLawoMessage& query, std::int32_t output) {
  const std::string about = "CLawoMessage::GetOutputXPTs failed for output: " + std::to_string(output);
  const std::uint32_t target = static_cast<std::uint32_t>(output) | lawo::kOutputBit;
  // The caller's query is used again for the next output, and only this field changes: output 3 is
  // sent as 0x80000003.
  query.SetBodyLong(0, target);
  if (!m_connection->SendLawoMesssage(query)) {
    Log().Log(llmLxErrors, "CLawoMessage::GetOutputXPTs retry for output: " + std::to_string(output) +
                               ", message send failed");
    return {-1, sLxFailedProtocol};
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQueryWaitMs);
  while (true) {
    // Passed-over messages use up the same 500 ms, because the next wait gets only what is left of
    // it. Less than a whole millisecond counts as nothing left.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    CLawoMessage answer(&Log());
    if (left.count() <= 0 || m_connection->ReceiveLawoMessage(answer, static_cast<std::uint32_t>(left.count())) != 1) {
      Log().Log(llmLxErrors, about + ", message timed out");
      return {-1, sLxFailedProtocol};
    }
    if (answer.IsMessage(lawo::kCrosspoints, lawo::kQueryFailed)) {
      Log().Log(llmLxErrors, about + ", unsuccessful query");
      return {-1, sLxUnknownPortStatus};
    }
    if (!answer.IsMessage(lawo::kCrosspoints, lawo::kQueryAnswer)) {
      Log().Log(llmLxDebug, about + ", unexpected response passed over");
      continue;
    }
    const auto input = static_cast<std::int32_t>(answer.GetBodyLong(0));
    // Stops a late answer for another output from being taken as this one's. An answer too short
    // to hold the target reads as 0 here, which cannot match because the target has its top bit
    // set.
    if (answer.GetBodyLong(4) != target) {
      Log().Log(llmLxErrors, about + ", output doesn't match returned target");
      return {-1, sLxFailedProtocol};
    }
    Log().Log(llmLxDebug, "CLawoMessage::GetOutputXPTs SUCCESS for output: " + std::to_string(output) +
                              ", output sourced by input: " + std::to_string(input));
    return {input, sLxSuccess};
  }
}

LxStatus CRtrProtocolLawo::GetOutputXPTs(std::int32_t, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  constexpr char kNoSocket[] = "CLawoMessage::GetOutputXPTs failed, socket doesn't exist";
  if (!EnsureConnected()) {
    Log().Log(llmLxErrors, kNoSocket);
    for (LxOutputXPT& entry : xpts) entry = {-1, sLxFailedCommPort};
    CountCommLinkError();
    return sLxRouterOffline;
  }
  CLawoMessage query = Message(lawo::kCrosspoints, lawo::kQuery, kQueryLength);
  LxStatus result = sLxSuccess;
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    const std::int32_t output = startOutput + static_cast<std::int32_t>(i);
    // There is no reconnect within the loop. If the link drops during the first of three outputs,
    // that entry gets sLxFailedProtocol, the other two get sLxFailedCommPort, and the call returns
    // sLxRouterOffline.
    if (!m_connection->IsOpen()) {
      Log().Log(llmLxErrors, kNoSocket);
      xpts[i] = {-1, sLxFailedCommPort};
      result = sLxRouterOffline;
      continue;
    }
    xpts[i] = QueryOutput(query, output);
  }
  // Counted once for the call, however many entries failed.
  if (result != sLxSuccess) CountCommLinkError();
  return result;
}

LxStatus CRtrProtocolLawo::SetOutputXPT(LxTakeMode takeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                        std::int32_t output) {
  if (!EnsureConnected()) {
    Log().Log(llmLxErrors, "CLawoMessage::SetOutputXPT failed, socket doesn't exist");
    CountCommLinkError();
    return sLxRouterOffline;
  }
  const bool freeSource = takeMode == tmLxFreeSrc;
  CLawoMessage take = Message(lawo::kCrosspoints, lawo::kSetCrosspoint, kSetCrosspointLength);
  // A free-source take ignores the input passed in.
  take.SetBodyLong(0, freeSource ? kNoInput : static_cast<std::uint32_t>(input));
  take.SetBodyLong(4, static_cast<std::uint32_t>(output) | lawo::kOutputBit);
  if (!m_connection->SendLawoMesssage(take)) {
    Log().Log(llmLxErrors, "CLawoMessage::SetOutputXPT retry for output: " + std::to_string(output) +
                               ", message send failed");
    CountCommLinkError();
    return sLxRouterOffline;
  }
  LxOutputXPT readBack{};
  const LxStatus status = GetOutputXPTs(level, output, std::span(&readBack, 1));
  // GetOutputXPTs() has already counted the link error, so it is not counted again here.
  if (status != sLxSuccess) return status;
  if (readBack.eOutputStatus != sLxSuccess) return readBack.eOutputStatus;
  // A free-source take leaves the output without an input.
  const std::int32_t expected = freeSource ? static_cast<std::int32_t>(kNoInput) : input;
  // The router may keep its old input: asking for 9 and reading back 7 gives sLxInvalidSrc.
  return readBack.lInput == expected ? sLxSuccess : sLxInvalidSrc;
}
