/*
 * Bytes enter through Feed, which passes them to one of two reassemblers according to the protocol
 * chosen at construction; each finished message comes back through a callback on the same call. A
 * SW-P-08 message is checked and answered before Dispatch sorts it by command, while a SW-P-02
 * message is checked and decoded without an answer. Both paths end in the same sink calls, made on
 * the thread that called Feed.
 */
#include "LxRtrProtocolProBelCO/ProBelReceiver.h"

#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/SwpProtocol/SwpController.h"

namespace lx::probel {

namespace {

constexpr std::uint32_t kTallyLogEvery = 256;
constexpr std::size_t kShortestDump = 7;
constexpr std::size_t kShortestReport = 7;

bool IsCrosspointDump(std::uint8_t command) {
  return command == swp::kP8TallyDumpByte || command == swp::kP8TallyDumpWord ||
         command == (swp::kP8TallyDumpWord | swp::kP8Extended);
}

bool IsCrosspointReport(std::uint8_t command) {
  // Clearing the extended bit lets the plain and the extended form of a command compare equal.
  const std::uint8_t general = command & static_cast<std::uint8_t>(~swp::kP8Extended);
  return general == swp::kP8Tally || general == swp::kP8Connected;
}

std::int32_t FromZero(std::uint32_t number) { return static_cast<std::int32_t>(number) + 1; }

}  // namespace

void ProBelReceiver::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log != nullptr) m_log->Log(level, text);
}

void ProBelReceiver::Feed(std::span<const std::uint8_t> bytes) {
  if (m_swp08) {
    m_p8.Feed(bytes, [this](swp::Bytes payload) { OnP8Message(payload); });
  } else {
    m_p2.Feed(bytes, [this](swp::Bytes message) { OnP2Message(message); });
  }
}

void ProBelReceiver::LineQuiet() {
  // Abandon tells whether a frame was pending, so a line that is merely idle gets no NAK.
  if (m_swp08 && m_p8.Abandon()) m_acknowledge(false);
}

void ProBelReceiver::OnP8Message(std::span<const std::uint8_t> payload) {
  // The router's own ACK and NAK are not answered; otherwise each end would acknowledge the
  // other's acknowledgement.
  if (swp::IsP8Acknowledgement(payload)) return;
  if (!swp::CheckP8Checksum(payload)) {
    Log(llmLxErrors, "Invalid Msg Recv: CMD: " + std::to_string(payload.empty() ? 0 : payload[0]));
    m_acknowledge(false);
    return;
  }
  // The ACK says only that the message arrived whole: a command that Dispatch then drops has been
  // acknowledged too.
  m_acknowledge(true);
  Dispatch(payload);
}

void ProBelReceiver::CountTally() {
  if (++m_tallies % kTallyLogEvery == 0) Log(llmLxVerboseDebug, "Parsed 256 tally requests");
}

void ProBelReceiver::Dispatch(std::span<const std::uint8_t> payload) {
  const std::uint8_t command = payload[0];
  if (IsCrosspointDump(command)) {
    const auto dump = swp::DecodeP8CrosspointDump(payload);
    if (!dump || dump->sources.empty() || payload.size() < kShortestDump) return;
    // The dump names only its first destination and the sources follow in order: first destination
    // 0 with three sources is reported as destinations 1, 2 and 3.
    std::int32_t destination = FromZero(dump->firstDestination);
    for (const std::uint32_t source : dump->sources) {
      m_sink.OnCrosspoint(dump->matrix, dump->level, destination++, FromZero(source));
    }
    m_sink.OnTallyDump(dump->matrix, dump->level, DumpKind::Crosspoints);
    return;
  }
  if (IsCrosspointReport(command)) {
    const auto report = payload.size() >= kShortestReport ? swp::DecodeP8Report(payload) : std::nullopt;
    if (!report) return;
    if (command == swp::kP8Tally) CountTally();
    m_sink.OnCrosspoint(report->matrix, report->level, FromZero(report->destination), FromZero(report->source));
    return;
  }
  const auto protects = swp::DecodeP8ProtectReport(payload);
  if (!protects) return;
  if (protects->dump) m_sink.OnTallyDump(protects->matrix, protects->level, DumpKind::Protects);
  for (const swp::ProtectRecord& record : protects->records) {
    m_sink.OnProtect(protects->matrix, protects->level, FromZero(record.destination),
                     static_cast<std::int32_t>(record.device), record.state);
  }
}

void ProBelReceiver::OnP2Message(std::span<const std::uint8_t> message) {
  if (!swp::CheckP2Message(message)) return;
  const auto report = swp::DecodeP2Report(message);
  if (!report) return;
  if (message[1] == swp::kP2Tally) CountTally();
  // This path reports everything as matrix 0, level 0.
  m_sink.OnCrosspoint(0, 0, FromZero(report->destination), FromZero(report->source));
}

}  // namespace lx::probel
