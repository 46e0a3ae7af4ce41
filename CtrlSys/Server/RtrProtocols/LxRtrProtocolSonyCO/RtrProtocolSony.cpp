/*
 * Switches crosspoints and polls blocks of outputs through frames built and checked by the sony
 * functions. A take is answered by a single byte, a poll by a report that ReadReport gathers and
 * ParseStatusReport then spreads over the caller's entries. Detection is a poll of one output and
 * relies on the start that GetOutputXPTs stored last.
 */
#include "LxRtrProtocolSonyCO/RtrProtocolSony.h"

#include "LxRtrProtocolSonyCO/SonyMessages.h"

LxStatus CRtrProtocolSony::PerformDetectRouter() {
  // Detection always asks the router: "present" is never assumed before the first poll.
  LxOutputXPT entry{};
  // Level 0 travels with the mask of level 1.
  return GetOutputXPTs(0, m_lastPolledFirst < 0 ? 1 : m_lastPolledFirst, std::span(&entry, 1));
}

LxStatus CRtrProtocolSony::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                        std::int32_t output) {
  // A number the frame cannot carry would switch another level or port.
  if (!sony::FitsLevel(level)) return sLxInvalidLevel;
  if (!sony::FitsPort(output)) return sLxInvalidDst;
  if (!sony::FitsPort(input)) return sLxInvalidSrc;
  // The one-byte answer does not say which take it belongs to, so leftovers must go before
  // sending.
  Port().DiscardPendingInput();
  std::string reply;
  if (!Port().Send(sony::TakeFrame(level, input, output)) || !Port().Read(1, reply) || reply.empty()) {
    return CommFailure(sLxRouterOffline, "The router did not answer the take of input " + std::to_string(input) +
                                             " to output " + std::to_string(output) + ".");
  }
  return reply[0] == sony::kTakeDone ? sLxSuccess : sLxFailed;
}

LxStatus CRtrProtocolSony::ReadReport(std::size_t maxBytes, std::string& report) {
  if (!Port().Read(maxBytes, report, kReportTimeoutMs)) return CommFailure(sLxRouterOffline, "The report could not be read.");
  if (report.empty()) return CommFailure(sLxRouterOffline, "The router did not answer the status request.");
  if (static_cast<std::uint8_t>(report[0]) != sony::kStart) return CommFailure(sLxFailed, "The report has no start byte.");
  std::string more;
  // Until LEN is in, one byte is asked for at a time; afterwards exactly the missing rest, so with
  // LEN 8 and 5 bytes received the next read asks for 6. The fixed number of rounds ends the wait
  // for a router that stops midway, and the short report is then turned down by ParseStatusReport.
  for (int read = 0; read < kFurtherReads; ++read) {
    const std::optional<std::size_t> size = sony::AnnouncedSize(report);
    if (size && report.size() >= *size) break;
    const std::size_t missing = size ? *size - report.size() : 1;
    if (!Port().Read(missing, more)) break;
    report += more;
  }
  return sLxSuccess;
}

LxStatus CRtrProtocolSony::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  // Marked first, so that no early return leaves old crosspoints in the entries.
  FailEntries(xpts, sLxUnknownPortStatus);
  if (!sony::FitsLevel(level)) return sLxInvalidLevel;
  const auto count = static_cast<std::int32_t>(xpts.size());
  // LEN is the count plus 4 in one byte, so 251 outputs are the most a request can name.
  if (count == 0 || count > sony::kMaxStatusCount) return sLxInvalidArgument;
  m_lastPolledLevel = level;
  m_lastPolledFirst = startOutput;
  Port().DiscardPendingInput();
  if (!Port().Send(sony::StatusRequest(level, startOutput, count))) {
    return CommFailure(sLxRouterOffline, "The status request could not be sent.");
  }
  std::string report;
  // A report has a source and a destination byte per output, six header bytes and the checksum: 11
  // bytes for two outputs.
  const LxStatus status = ReadReport(2 * xpts.size() + 7, report);
  if (status != sLxSuccess) return status;
  if (!sony::ParseStatusReport(report, startOutput, xpts)) {
    return CommFailure(sLxRouterOffline, "The router's status report is short, wrongly summed or of another command.");
  }
  return sLxSuccess;
}
