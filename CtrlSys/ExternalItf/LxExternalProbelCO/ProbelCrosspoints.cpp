// Crosspoint connects (which become takes), interrogates, tally dumps and the connected
// messages of every crosspoint change.
#include <algorithm>

#include "Platform/Sys/TickCount.h"
#include "ProbelProtocol.h"
#include "Utilities/Log/LogFileManager2.h"

using namespace lx::swp;

namespace {

constexpr std::uint32_t kMaxPlainNumber = 1023;
constexpr std::uint32_t kMaxPlainNibble = 15;
// Compared with a port that still carries the offset, unlike kMaxPlainNumber, which is compared
// with numbers after the offset is taken off.
constexpr std::uint32_t kExtendedSourceFrom = 1024;

// For these statuses the callers look for the source in the logical input, in place of the lInput
// of the record.
bool IsTielineStatus(LxStatus status) {
  return status == sLxTLSuccess || status == sLxTLUnknownSrc || status == sLxTLFanInBreakaway;
}

LxRtrTakeData2 PortTake(std::int32_t level, std::uint32_t source, std::uint32_t destination) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level;
  take.lSrcPort = static_cast<std::int32_t>(source);
  take.lDstPort = static_cast<std::int32_t>(destination);
  take.eTakeMode = tmLxAutomatic;
  return take;
}

}  // namespace

// Stores the tick that OnRouterPortNotify measures the echo suppression window from.
void CProbelProtocol::MarkTake() { m_lastTakeTime = GetTickCount(); }

// Both arguments are Probel numbers without the offset. They are mapped through the level table,
// and the two resulting levels decide between a port take and a device take. The connected message
// repeats the original numbers, not the mapped ports.
void CProbelProtocol::ExecuteTake(std::uint32_t destination, std::uint32_t source) {
  const std::uint32_t offset = m_parameters.offset;
  const probel::MappedPort dst = m_levels.MapDestination(destination + offset);
  const probel::MappedPort src = m_levels.MapSource(source + offset);
  if (!dst.Valid() || !src.Valid()) {
    Log(llmLxWarnings, "Unable to map requested crosspoint [" + std::to_string(source + 1) + "]->[" +
                           std::to_string(destination + 1) + "] to physical ports.");
    return;
  }
  bool connectedSent = false;
  // In this mode the requester is told before the outcome is known, so a take that then fails has
  // already been confirmed. connectedSent keeps a successful take from being confirmed twice.
  if (m_parameters.connectedFirst) {
    SendConnectedMessage(destination, source);
    connectedSent = true;
  }
  LxStatus status = sLxFailed;
  std::string what;
  // A port take has one level field for both its ports, so it can only join ports on the same
  // level. Across levels the take names devices and virtual levels instead, looked up from the
  // ports.
  if (dst.physLevelId == src.physLevelId) {
    what = "source port " + std::to_string(src.port) + " to destination port " + std::to_string(dst.port);
    if (LogsAt(llmLxTransactions)) Log(llmLxTransactions, "Taking " + what + ".");
    status = m_routerInterface->Take({PortTake(dst.physLevelId, src.port, dst.port)});
  } else {
    const auto srcDevice = m_levels.DeviceForPort(src.physLevelId, src.port, true);
    const auto dstDevice = m_levels.DeviceForPort(dst.physLevelId, dst.port, false);
    if (!srcDevice || !dstDevice) return;
    what = "source device " + std::to_string(srcDevice->lDevID) + " and virtual level " +
           std::to_string(srcDevice->lVLID) + " to destination device " + std::to_string(dstDevice->lDevID) +
           " and virtual level " + std::to_string(dstDevice->lVLID);
    if (LogsAt(llmLxTransactions)) Log(llmLxTransactions, "Taking " + what + ".");
    LxDevTakeData2 take{};
    take.lDstVLID = dstDevice->lVLID;
    take.lSrcDevID = srcDevice->lDevID;
    take.lSrcVLID = srcDevice->lVLID;
    take.eTakeMode = tmLxAutomatic;
    status = m_routerInterface->Take(dstDevice->lDevID, take);
  }
  // Runs after Take returns and whatever its status, so the suppression window starts at the end
  // of the call, for failed takes too.
  MarkTake();
  if (status != sLxSuccess) {
    if (m_log) m_log->LogStatus(llmLxWarnings, status, "Take from " + what, "did not succeed.");
  } else if (!connectedSent) {
    SendConnectedMessage(destination, source);
  }
}

// Unlike ExecuteTake, the request names its level, so nothing runs through the level table's
// numbering: level and ports are simply the numbers plus the offset. With offset 1, level 0,
// source 4 and destination 9 become level 1, port 5 to port 10.
void CProbelProtocol::ExecuteP8Take(const CrosspointRequest& request) {
  const std::uint32_t offset = m_parameters.offset;
  const std::int32_t level = static_cast<std::int32_t>(request.level + offset);
  if (!MayActOn(level)) {
    Log(llmLxWarnings, "Unable to map requested crosspoint [" + std::to_string(request.second + 1) + "]->[" +
                           std::to_string(request.destination + 1) + "] to physical ports on level id: " +
                           std::to_string(level) + ".");
    return;
  }
  const std::uint32_t source = request.second + offset;
  const std::uint32_t destination = request.destination + offset;
  bool connectedSent = false;
  if (m_parameters.connectedFirst) {
    // Sends back the request's own numbers, without the offset, in the same plain or extended form
    // that the request came in.
    SendP8ConnectedMessage(request.destination, request.second, request.matrix, request.level, request.extended);
    connectedSent = true;
  }
  const std::string what = "source port " + std::to_string(source) + " to destination port " + std::to_string(destination);
  if (LogsAt(llmLxTransactions)) Log(llmLxTransactions, "Taking " + what + ".");
  const LxStatus status = m_routerInterface->Take({PortTake(level, source, destination)});
  MarkTake();
  if (status != sLxSuccess) {
    if (m_log) m_log->LogStatus(llmLxWarnings, status, "Take from " + what + " on level" + std::to_string(level), "did not succeed.");
  } else if (!connectedSent) {
    SendP8ConnectedMessage(request.destination, request.second, request.matrix, request.level, request.extended);
  }
}

void CProbelProtocol::SendConnectedMessage(std::uint32_t destination, std::uint32_t source) {
  const P2Message message = BuildP2CrosspointMessage(kP2Connected, destination, source);
  if (!m_running) {
    Log(llmLxWarnings, "Transport not running in SendConnectedMessage");
    return;
  }
  // The key is matrix, level and destination. This message form carries neither matrix nor level,
  // so both are 0 and the destination alone tells crosspoints apart.
  m_transport.SendState({0, 0, destination}, message);
}

void CProbelProtocol::SendP8ConnectedMessage(std::uint32_t destination, std::uint32_t source, std::uint32_t matrix,
                                             std::uint32_t level, bool extended) {
  // Numbers passed in must already be free of the offset, as they go into the frame unchanged.
  if (!m_p8Mode) return;
  SendP8State({matrix, level, destination}, BuildP8CrosspointMessage(kP8Connected, matrix, level, destination, source, extended),
              "SendP8ConnectedMessage");
}

// On failure *input is left untouched, so callers must give it a value beforehand or check the
// result.
bool CProbelProtocol::GetLogicalInput(LxRtrPort2* input) {
  LxGetLogicalSrcData3 answer{};
  if (m_routerInterface->GetLogicalSource(LxRtrPort2{0, 0}, &answer) != sLxSuccess) return false;
  *input = answer.oLogicalInput;
  return true;
}

// Returns a port that still carries the offset; callers subtract it. *tieline is set in each case,
// and a tieline whose logical input can't be read gives port 0.
std::uint32_t CProbelProtocol::SourcePort(const LxOutputXPT& xpt, bool* tieline) {
  *tieline = IsTielineStatus(xpt.eOutputStatus);
  if (!*tieline) return static_cast<std::uint32_t>(xpt.lInput);
  LxRtrPort2 logical{};
  return GetLogicalInput(&logical) ? static_cast<std::uint32_t>(logical.lPort) : 0;
}

// Answers with the source now feeding a destination: the number is mapped to a port, the router is
// asked for that output, and the input found is mapped back to a Probel number. If the mapping or
// the query fails, a warning is logged and no tally goes out.
void CProbelProtocol::SendTally(std::uint32_t destination) {
  const std::uint32_t offset = m_parameters.offset;
  const probel::MappedPort dst = m_levels.MapDestination(destination + offset);
  if (!dst.Valid()) {
    Log(llmLxWarnings, "Unable to map requested dst port [" + std::to_string(destination) + "] to a physical port.");
    return;
  }
  std::vector<LxOutputXPT> xpts;
  if (m_routerInterface->GetXPTStatus({LxRtrPort2{dst.physLevelId, static_cast<std::int32_t>(dst.port)}}, &xpts) !=
      sLxSuccess) {
    Log(llmLxWarnings, "GetXPTStatus failed in SendTally for internal dest: " + std::to_string(dst.port) +
                           " on level: " + std::to_string(dst.physLevelId));
    return;
  }
  const bool tieline = IsTielineStatus(xpts[0].eOutputStatus);
  // Stands as the fallback: when the logical input of a tieline can't be read, the raw input
  // number is reported.
  std::uint32_t source = static_cast<std::uint32_t>(xpts[0].lInput);
  LxRtrPort2 logical{};
  if (!tieline) {
    // The result carries the offset. For an input of 65535 it is offset + 1023, so the subtraction
    // below leaves exactly 1023, the number for no port.
    source = m_levels.SourceFromPort(dst.physLevelId, source, offset);
  } else if (GetLogicalInput(&logical)) {
    source = m_levels.SourceFromPort(logical.lPhysLvlID, static_cast<std::uint32_t>(logical.lPort), offset);
  }
  // With offset 1 a source of 0 would wrap to a huge number when the offset is taken off, so it is
  // sent as no port. With offset 0 it is an ordinary number and passes.
  if (source != 0 || offset == 0) {
    source -= offset;
  } else {
    source = probel::kNoPort;
    if (!tieline) Log(llmLxWarnings, "Flagging src as invalid in SendTally().");
  }
  if (!m_running) {
    Log(llmLxWarnings, tieline ? "Transport not running in SendTally" : "Transport not running in SendTally-2");
    return;
  }
  m_transport.SendState({0, 0, destination}, BuildP2CrosspointMessage(kP2Tally, destination, source));
}

void CProbelProtocol::SendP8Tally(const CrosspointRequest& request) {
  const std::uint32_t offset = m_parameters.offset;
  const std::int32_t level = static_cast<std::int32_t>(request.level + offset);
  // Reading a crosspoint only needs the level to be configured; the MayActOn check made in
  // ExecuteP8Take is not applied here.
  if (m_levels.Find(level) == nullptr) {
    Log(llmLxWarnings, "Unable to map requested dst port [" + std::to_string(request.destination + offset) +
                           "] to a physical port on level id: " + std::to_string(level) + ".");
    return;
  }
  std::vector<LxOutputXPT> xpts;
  const LxRtrPort2 output{level, static_cast<std::int32_t>(request.destination + offset)};
  if (m_routerInterface->GetXPTStatus({output}, &xpts) != sLxSuccess) {
    Log(llmLxWarnings, "m_pRouterInterface->GetXPTStatus Failed in SendP8Tally");
    return;
  }
  bool tieline = false;
  const std::uint32_t port = SourcePort(xpts[0], &tieline);
  bool extended = request.extended;
  std::uint32_t source = port - offset;
  if (!extended) {
    // The test for no input must come first, because 65535 would also pass the test for the
    // extended form. With offset 1, port 1024 is source 1023, which in the plain form would read
    // as no port, so it goes out extended though the request was plain.
    if (port == probel::kNoInputPort) {
      source = probel::kNoPort;
    } else if (port >= kExtendedSourceFrom) {
      extended = true;  // a source beyond the plain form's reach
    }
  }
  const Bytes frame = BuildP8CrosspointMessage(kP8Tally, request.matrix, request.level, request.destination, source, extended);
  if (!m_running) {
    Log(llmLxWarnings, tieline ? "Transport not running in SendP8Tally - 1" : "Transport not running in SendP8Tally - 2");
    return;
  }
  if (!m_transport.SendState({request.matrix, request.level, request.destination}, frame)) {
    Log(llmLxDebug, "Failed to SendP8 message in SendP8Tally");
  }
}

// Reads a run of outputs with one router query; first is a Probel number, so first 0 and count 3
// with offset 1 ask for ports 1 to 3. A failed query returns an empty vector, which the caller
// still hands to the frame builder along with the count.
std::vector<std::uint16_t> CProbelProtocol::ReadTalliesForDestinations(std::uint32_t first, std::uint32_t count,
                                                                       std::int32_t level) {
  std::vector<LxRtrPort2> outputs;
  for (std::uint32_t i = 0; i < count; ++i) {
    outputs.push_back(LxRtrPort2{level, static_cast<std::int32_t>(first + m_parameters.offset + i)});
  }
  std::vector<LxOutputXPT> xpts;
  std::vector<std::uint16_t> tallies;
  if (m_routerInterface->GetXPTStatus(outputs, &xpts) != sLxSuccess) return tallies;
  for (const LxOutputXPT& xpt : xpts) {
    bool tieline = false;
    tallies.push_back(static_cast<std::uint16_t>(SourcePort(xpt, &tieline) - m_parameters.offset));
  }
  return tallies;
}

// Sends the whole output range of one level as a series of messages, each with at most
// kTalliesPerDump tallies. A level that is not configured, or whose range is inverted, gets no
// answer at all.
void CProbelProtocol::HandleCrossPointTallyDump(const TallyDumpRequest& request) {
  const std::int32_t level = static_cast<std::int32_t>(request.level + m_parameters.offset);
  const probel::ProbelLevelEntry* entry = m_levels.Find(level);
  if (entry == nullptr || entry->outputEnd < entry->outputStart) return;
  // The level's outputs, as the Probel numbers that name them.
  const std::uint32_t first = entry->outputStart - std::min(entry->outputStart, m_parameters.offset);
  // Both ends are included: outputs 1 to 16 make 16 tallies. The range check above keeps this
  // subtraction from wrapping.
  const std::uint32_t total = entry->outputEnd - entry->outputStart + 1;
  for (std::uint32_t done = 0; done < total; done += kTalliesPerDump) {
    // The last message carries just the remainder, so no output past the end of the level is
    // queried.
    const auto count = static_cast<std::uint8_t>(std::min<std::uint32_t>(kTalliesPerDump, total - done));
    const std::vector<std::uint16_t> tallies = ReadTalliesForDestinations(first + done, count, level);
    // A failed send ends the dump; the remaining outputs are not read.
    if (!SendP8(BuildP8TallyDump(request.matrixLevel, first + done, count, tallies, request.extended),
                "ProbelProtocol::HandleCrossPointTallyDump()")) {
      return;
    }
  }
}

// Turns router notifications into connected messages. The lock lets one batch through at a time,
// so messages of two batches don't interleave.
void CProbelProtocol::OnRouterPortNotify(const std::vector<LxRtrNotifyData3>& records) {
  if (!m_parameters.talliesOn || !m_running) return;
  std::lock_guard lock(m_notifyLock);
  for (const LxRtrNotifyData3& record : records) {
    if (record.eCriteria != rncLxOutputXPT) continue;
    // Drops each crosspoint change inside the window, whichever output it concerns, not just the
    // one that the last take switched.
    if (m_parameters.echoSuppression && GetTickCount() - m_lastTakeTime.load() < kEchoSuppressionMs) continue;
    // NotifyRecord relies on the level being configured. m_running is tested again for each record
    // because the transport may stop while a batch is being worked through.
    if (m_levels.Find(record.lPhysLvlID) == nullptr || !m_running) continue;
    NotifyRecord(record);
  }
}

void CProbelProtocol::NotifyRecord(const LxRtrNotifyData3& record) {
  const std::uint32_t offset = m_parameters.offset;
  const bool tieline = IsTielineStatus(record.ePortStatus);
  LxRtrPort2 source{record.lPhysLvlID, record.lInput};
  if (tieline) {
    source = record.oLogicalInput;
    // The record may already bring the logical input, which saves a router query; level 0 with
    // port 0 means it did not. If the query fails too, the source stays 0.
    if (source.lPhysLvlID == 0 && source.lPort == 0) GetLogicalInput(&source);
  }
  const auto sourcePort = static_cast<std::uint32_t>(source.lPort);
  const auto output = static_cast<std::uint32_t>(record.lOutput);
  if (!m_p8Mode) {
    // With two levels of outputs 1 to 16 and 1 to 8, port 3 of the second is number 3 - 1 + 1 + 16
    // = 19, and destination 18 once offset 1 is taken off.
    const std::uint32_t d = m_levels.DestinationFromPort(record.lPhysLvlID, output, offset) - offset;
    std::uint32_t s = m_levels.SourceFromPort(source.lPhysLvlID, sourcePort, offset);
    // A tieline source that could not be resolved falls back to the input given in the record.
    if (tieline && s == 0) s = static_cast<std::uint32_t>(record.lInput);
    SendConnectedMessage(d, s - offset);
    return;
  }
  // The matrix number counts from 1 and 0 means not set, so with offset 1 an unset number is sent
  // as matrix 0.
  const std::uint32_t matrixNumber = m_asyncConnectedMatrix == 0 ? 1 : m_asyncConnectedMatrix;
  const std::uint32_t d = output - offset;
  const std::uint32_t s = sourcePort - offset;
  const std::uint32_t matrix = matrixNumber - offset;
  const std::uint32_t level = static_cast<std::uint32_t>(record.lPhysLvlID) - offset;
  // The plain form carries matrix and level in a nibble each and numbers up to 1023.
  const bool extended = level > kMaxPlainNibble || matrix > kMaxPlainNibble || d > kMaxPlainNumber || s > kMaxPlainNumber;
  SendP8ConnectedMessage(d, s, matrix, level, extended);
}
