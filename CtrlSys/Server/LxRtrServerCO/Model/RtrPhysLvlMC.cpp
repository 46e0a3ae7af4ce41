/*
 * Holds the ports of a machine-control level under one numbering and turns takes into queued
 * commands that join two of them. CreatePorts settles the shared range and must run before GetPort
 * can find anything; SetPortDevInfo then attaches the devices. A take runs through MakeXPTCommand,
 * which rewrites a request to free a port, has ValidateXPT check both ends and gives the command
 * to the queue. A chop request goes the same way as an ordinary take.
 */
#include "RtrPhysLvlMC.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "RtrCmdQueue.h"
#include "RtrMCCommands.h"

CRtrPhysLvlMC::~CRtrPhysLvlMC() {
  // The ports go together: none of them follows its links as it goes.
  Info().initialized = false;
  m_ports.clear();
}

// Adds in 64 bits, so that a number near the 32-bit limit cannot overflow before the range check.
// With ports starting at 1 the offset is -1: port 5 is index 4, and port 0 gives -1 and so null.
CRtrPortMC* CRtrPhysLvlMC::GetPort(std::int32_t n) const {
  const std::int64_t index = static_cast<std::int64_t>(n) + m_offset;
  if (index < 0 || index >= static_cast<std::int64_t>(m_ports.size())) return nullptr;
  return m_ports[static_cast<std::size_t>(index)].get();
}

namespace {

void LogForcedBound(const CRtrLvlInfo& info, const char* which, std::int32_t input, std::int32_t output) {
  if (input == output || !info.LogAccepts(llmLxErrors)) return;
  std::ostringstream text;
  text << "The Input " << which << " and Output " << which << " are not the same in configuration, Input" << which
       << " = " << input << ", Output" << which << " = " << output
       << ". LX4000 software will force them to be the same.";
  info.Log(llmLxErrors, text.str());
}

}  // namespace

LxStatus CRtrPhysLvlMC::CreatePorts(CRtrChangeSink* sink) {
  Log(llmLxDebug, "Entering CRtrPhysLvlMC::CreatePorts(...).");
  CRtrLvlInfo& info = Info();
  // Both checks must see the bounds as configured, so they come before the assignments below make
  // the two sides equal.
  LogForcedBound(info, "Start", info.inputStart, info.outputStart);
  LogForcedBound(info, "End", info.inputEnd, info.outputEnd);
  // One numbering for both sides: every port is a source and a destination.
  const std::int32_t start = std::max(info.inputStart.load(), info.outputStart.load());
  // The larger value wins at both ends. Inputs 1 to 64 and outputs 1 to 128 give ports 1 to 128;
  // starts of 0 and 1 give 1, and port 0 then does not exist.
  const std::int32_t end = std::max(info.inputEnd.load(), info.outputEnd.load());
  info.cfgInputStart = info.cfgOutputStart = info.inputStart = info.outputStart = start;
  info.cfgInputEnd = info.cfgOutputEnd = info.inputEnd = info.outputEnd = end;
  m_offset = -start;
  m_ports.clear();
  try {
    for (std::int32_t n = start; n <= end; ++n) m_ports.push_back(std::make_unique<CRtrPortMC>(&info, n, sink));
  } catch (const std::bad_alloc&) {
    // Drops a half-built list, so that after a failure GetPort returns null for every number
    // instead of finding only the lower ones.
    m_ports.clear();
    return sLxMemoryError;
  }
  Log(llmLxDebug, "Exiting CRtrPhysLvlMC::CreatePorts(...).");
  return sLxSuccess;
}

void CRtrPhysLvlMC::SetPortDevInfo(const std::vector<RtrPortDeviceRow>& rows) {
  // Per device: its input and its output port number, -1 when it has none.
  std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, std::int32_t>> numbers;
  // A pass of its own, since a device's input and output may stand in separate rows and AddDev
  // needs to know about both. Port 3 with direction 1 and port 5 with direction 2 give {3, 5}, so
  // samePort is false for both rows; port 4 with direction 3 gives {4, 4} and true.
  for (const RtrPortDeviceRow& row : rows) {
    auto& entry = numbers.try_emplace({row.deviceId, row.vlid}, -1, -1).first->second;
    if (row.direction == 1 || row.direction == 3) entry.first = row.port;
    if (row.direction == 2 || row.direction == 3) entry.second = row.port;
  }
  for (auto& port : m_ports) port->ClearDevices();
  for (const RtrPortDeviceRow& row : rows) {
    const auto& [input, output] = numbers[{row.deviceId, row.vlid}];
    const bool samePort = input == -1 || output == -1 || input == output;
    CRtrPortMC* port = GetPort(row.port);
    if (port && port->AddDev({row.deviceId, row.vlid}, row.direction, samePort)) continue;
    Log(llmLxErrors, "Invalid port information in Physical connections table. DevID = " + std::to_string(row.deviceId) +
                         ", VLID = " + std::to_string(row.vlid) + ", Port number = " + std::to_string(row.port) +
                         ", Direction = " + std::to_string(row.direction));
  }
}

void CRtrPhysLvlMC::NotifyAll() {
  for (auto& port : m_ports) port->NotifyAll();
}

void CRtrPhysLvlMC::RegisterDevices(CDeviceLookup* lookup) {
  for (auto& port : m_ports) port->RegisterDevices(this, lookup);
}

void CRtrPhysLvlMC::ProtectAllOutputs() {
  for (auto& port : m_ports) port->SetLPRAndPropagate({lprLxProtect, 0}, 0);
}

bool CRtrPhysLvlMC::IsXptExcluded(std::int32_t input, std::int32_t output) const {
  // Freeing a port joins it to itself, which no exclusion can forbid.
  return input != output && CRtrPhysLvl::IsXptExcluded(input, output);
}

LxStatus CRtrPhysLvlMC::ValidateXPT(LxTakeMode mode, const LxTakeFlags& flags, std::int32_t user, std::int32_t input,
                                    std::int32_t output) const {
  const CRtrPortMC* out = GetPort(output);
  if (!out) return sLxInvalidDst;
  const CRtrPortMC* in = GetPort(input);
  if (!in) return sLxInvalidSrc;
  if (IsXptExcluded(input, output)) return sLxXptExcluded;
  // Joining a port to itself frees it, so it is checked as an automatic take whatever mode was
  // asked, and skips the in-use test below.
  const LxTakeMode effective = input == output ? tmLxAutomatic : mode;
  const LxStatus inStatus = in->OkToSwitch(effective, user);
  const LxStatus outStatus = out->OkToSwitch(effective, user, input);
  // When both ends refuse, the caller gets the output's reason.
  if (outStatus != sLxSuccess) return outStatus;
  if (inStatus != sLxSuccess) return inStatus;
  // Only semiautomatic and manual takes respect ports that are in use.
  if (effective != tmLxSemiautomatic && effective != tmLxManual) return sLxSuccess;
  // A receive-only take may use an input that is already in use, so here only a busy output can
  // stop it.
  if (in->IsFree() || flags.cMCRouterFlag == MCJoin::kReceiveOnly)
    return out->IsFree() ? sLxSuccess : sLxDestinationInUse;
  return out->IsFree() ? sLxSourceInUse : sLxBothInUse;
}

LxStatus CRtrPhysLvlMC::MakeXPTCommand(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                                       std::int32_t input, std::int32_t output) {
  LxDevTakeData2 data = take;
  if (data.eTakeMode == tmLxFreeSrc) {
    // Freeing a port joins it to itself.
    data.eTakeMode = tmLxAutomatic;
    data.oTakeFlags.cMCRouterFlag = MCJoin::kFirstIsMaster;
    // Freeing output 12 becomes a take of 12 to 12, whatever input came with the request;
    // ValidateXPT recognises the equal numbers.
    input = output;
  }
  const bool km4471 = IsKM4471();
  // Read once, as another thread may set it: the refusal below and the command then work from the
  // same value.
  const bool reverse = m_reverseSrcDst;
  if (data.oTakeFlags.cMCRouterFlag == MCJoin::kReceiveOnly && km4471 && reverse) return sLxFeatureNotSupported;
  const LxStatus status = ValidateXPT(data.eTakeMode, data.oTakeFlags, user, input, output);
  if (status != sLxSuccess) return status;
  CLogFileManager2* log = Info().log;
  std::unique_ptr<CRtrCommand> command;
  if (km4471)
    command = std::make_unique<CRtrCommandSetKM4471MCXPT>(log, user, dstDevice, data, input, output, this, reverse);
  else
    command = std::make_unique<CRtrCommandSetMCXPT>(log, user, dstDevice, data, input, output, this);
  return Queue()->AddCommand(std::move(command));
}

LxStatus CRtrPhysLvlMC::MakeChopCommand(LxTakeMode mode, std::int32_t user, std::int32_t, std::int32_t secondInput,
                                        std::int32_t output, std::int32_t) {
  LxDevTakeData2 take{};
  take.eTakeMode = mode;
  return MakeXPTCommand(user, 0, take, secondInput, output);
}
