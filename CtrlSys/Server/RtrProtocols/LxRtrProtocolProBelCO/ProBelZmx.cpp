// The direct mode for the ZMX2400 routing system: SW-P-02 requests with the router server's
// numbers as they stand, each answered by a reply found among the bytes that follow it.
#include <algorithm>
#include <thread>

#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"

using namespace lx::probel;

namespace {

// An exchange that gets no answer sends 15 copies of the request and lasts about half a second: 5
// rounds of two 1 ms pauses and a 100 ms wait. A block read pays this for each silent output.
constexpr int kRounds = 5;
constexpr int kSendsPerRound = 3;
constexpr auto kSendPause = std::chrono::milliseconds(1);
// How long a round looks for its reply among the bytes the receive thread hands over.
constexpr auto kRoundWait = std::chrono::milliseconds(100);
// An unanswered probe run ends after 11 waits of 25 ms, about 275 ms.
constexpr int kProbes = 11;
constexpr auto kProbeWait = std::chrono::milliseconds(25);
constexpr std::size_t kReplyLength = 6;
constexpr std::size_t kNoSourceLength = 5;
constexpr std::uint8_t kNoSourceByte = 0x07;
constexpr std::uint8_t kNoSourceEnd = 0x7F;
const lx::swp::Bytes kProbe{0xFE, 0x02, 0x53, 0x22, 0x0B};

// `length` counts the checksum and must be at least 1. With 6, bytes 0 to 4 are summed and byte 5
// is compared; the size test comes first, so a reply cut short is refused before its last byte is
// read.
bool ValidAt(std::span<const std::uint8_t> bytes, std::size_t length) {
  return bytes.size() >= length && bytes[length - 1] == lx::swp::P2Checksum(bytes, length - 1);
}

// A reply with `command` whose bytes 2 to `same` equal the request's, with a valid checksum.
bool RepliesTo(std::span<const std::uint8_t> at, const lx::swp::Bytes& request, std::uint8_t command,
               std::size_t same) {
  // ValidAt runs first because it guarantees the six bytes that the later tests index. `same` is
  // inclusive: 4 compares bytes 2, 3 and 4, while 3 stops before the source byte.
  return ValidAt(at, kReplyLength) && at[0] == lx::swp::kP2Start && at[1] == command &&
         std::equal(request.begin() + 2, request.begin() + static_cast<std::ptrdiff_t>(same) + 1, at.begin() + 2);
}

bool IsNoSource(std::span<const std::uint8_t> at) {
  return at.size() >= kNoSourceLength && at[0] == lx::swp::kP2Start && at[1] == lx::swp::kP2Tally &&
         at[2] == kNoSourceByte && at[4] == kNoSourceEnd;
}

// The first position of `bytes` where `matches` holds.
std::optional<std::size_t> Find(std::span<const std::uint8_t> bytes,
                                const std::function<bool(std::span<const std::uint8_t>)>& matches) {
  // Each start byte is tried, since the capture may begin inside another message or hold reports
  // for other outputs before the reply.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == lx::swp::kP2Start && matches(bytes.subspan(at))) return at;
  }
  return std::nullopt;
}

}  // namespace

// `matches` gets the bytes from a start byte to the end of the capture, so it has to check the
// length itself.
std::optional<lx::swp::Bytes> RtrProtocolProBel::ZmxExchange(
    const lx::swp::Bytes& request, const std::function<bool(std::span<const std::uint8_t>)>& matches) {
  for (int round = 0; round < kRounds; ++round) {
    // Capturing starts before the first send, so that a reply arriving while the copies are still
    // going out is kept.
    m_transport.BeginCapture();
    for (int send = 0; send < kSendsPerRound; ++send) {
      if (send > 0) std::this_thread::sleep_for(kSendPause);
      m_transport.Send(request);
    }
    // The search ends the wait early, then runs once more below, because a wait that timed out
    // also returns bytes, perhaps without a reply among them.
    const auto captured = m_transport.WaitCaptured(
        [&](std::span<const std::uint8_t> bytes) { return Find(bytes, matches).has_value(); }, kRoundWait);
    m_transport.EndCapture();
    if (const auto at = Find(captured, matches)) {
      // Index 0 of the result is the reply's start byte; bytes that came after the reply may
      // follow it.
      return lx::swp::Bytes(captured.begin() + static_cast<std::ptrdiff_t>(*at), captured.end());
    }
  }
  return std::nullopt;
}

// The request carries no level: `level` serves only as the key in the status table. The crosspoint
// is recorded only after a reply that repeats the multiplier, output and input bytes of this
// request.
LxStatus RtrProtocolProBel::SetOutputXPT_ZMX2400(std::int32_t level, std::int32_t input, std::int32_t output) {
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolProBel::SetOutputXPT_ZMX2400 SWP08: " +
                                   std::to_string(m_options.swp08 ? 1 : 0) + " Level: " + std::to_string(level) +
                                   " Src: " + std::to_string(input) + " for  Dst: " + std::to_string(output) + "\n");
  // The output's high bits go in bits 4 to 6 of the multiplier, so that output 300 is not
  // taken as output 44.
  const auto request = input >= 0 && output >= 0 ? lx::swp::BuildP2Connect(static_cast<std::uint32_t>(output),
                                                                            static_cast<std::uint32_t>(input))
                                                 : std::nullopt;
  if (!request) return sLxRouterControl;
  const auto reply = ZmxExchange(*request, [&](std::span<const std::uint8_t> at) {
    return RepliesTo(at, *request, lx::swp::kP2Connected, 4);
  });
  LxStatus status = sLxSuccess;
  if (reply) {
    m_table.RecordCrosspoint(level, output, input);
  } else {
    Log().Log(llmLxErrors, "RtrProtocolProBel::SetOutputXPT SendConnectMsg failed. SWP08 : " +
                               std::to_string(m_options.swp08 ? 1 : 0) + " Source : " + std::to_string(input) +
                               " Destination : " + std::to_string(output));
    status = sLxRouterOffline;
  }
  Log().Log(llmLxVerboseDebug, "Leaving RtrProtocolProBel::SetOutputXPT Status: " + std::to_string(status));
  return status;
}

LxStatus RtrProtocolProBel::GetOutputXPTs_ZMX2400(std::int32_t level, std::int32_t first, std::span<LxOutputXPT> xpts) {
  // A read also sends a take: the lowest output with a recorded crosspoint is connected to its
  // stored source again, at most one per call, and the outcome does not affect the read's status.
  for (std::int32_t output = 0; output <= static_cast<std::int32_t>(lx::swp::kMaxGeneralNumber); ++output) {
    if (const auto known = m_table.Find(level, output); known && known->crosspointStamp != 0) {
      SetOutputXPT_ZMX2400(level, known->source, output);
      break;
    }
  }
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolProBel::GetOutputXPTs_ZMX2400 Level: " + std::to_string(level) +
                                   " Number of Dsts: " + std::to_string(xpts.size()) +
                                   " Start Dst: " + std::to_string(first));
  // One answer is enough for success. If one of four outputs replies, the call returns sLxSuccess
  // and the other three entries keep 0xFFFF with sLxUnknownPortStatus.
  LxStatus status = sLxRouterOffline;
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    const std::int32_t output = first + static_cast<std::int32_t>(i);
    xpts[i] = {0xFFFF, sLxUnknownPortStatus};
    const auto request = output >= 0 ? lx::swp::BuildP2Interrogate(static_cast<std::uint32_t>(output)) : std::nullopt;
    if (!request) continue;
    // The source is what is being asked for, so only the multiplier and output bytes have to
    // match.
    const auto reply = ZmxExchange(*request, [&](std::span<const std::uint8_t> at) {
      return RepliesTo(at, *request, lx::swp::kP2Tally, 3) || IsNoSource(at);
    });
    if (!reply) continue;
    status = sLxSuccess;
    // The router did answer, so the status stays success, but there is no source to report or
    // record.
    if (IsNoSource(*reply)) continue;
    const std::int32_t source = (*reply)[4];
    xpts[i] = {source, sLxSuccess};
    m_table.RecordCrosspoint(level, output, source);
  }
  Log().Log(llmLxVerboseDebug, "Leaving RtrProtocolProBel::GetOutputXPTs Status: " + std::to_string(status));
  return status;
}

// Whatever arrives ends the probing, be it a reply or not. The outcome is not passed on:
// PerformDetectRouter judges by the open line alone.
void RtrProtocolProBel::ZmxProbe() {
  for (int probe = 0; probe < kProbes; ++probe) {
    m_transport.BeginCapture();
    m_transport.Send(kProbe);
    const bool answered =
        !m_transport.WaitCaptured([](std::span<const std::uint8_t> bytes) { return !bytes.empty(); }, kProbeWait)
             .empty();
    m_transport.EndCapture();
    if (answered) return;
  }
}
