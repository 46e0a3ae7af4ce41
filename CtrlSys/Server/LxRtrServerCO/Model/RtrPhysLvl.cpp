/*
 * Turns a level's configuration into ports and then answers takes, logical-source changes and
 * lock/protect requests against them. Configure has to succeed first, since it fills the level
 * info and has the derived class create the ports. A request typically passes the readiness check,
 * finds its port by number and is then applied in the server or handed to the command queue. For
 * queued work the returned status comes from the queue and not from the router's answer.
 */
#include "RtrPhysLvl.h"

#include "PersistentLPRData.h"
#include "RtrCmdQueue.h"
#include "RtrCommand.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// Any stored value other than 1 or 2, including 0, means the operation is not performed.
LxLPRLocationEnum ToLocation(std::int32_t stored) {
  if (stored == 1) return lleLxLPRInServer;
  if (stored == 2) return lleLxLPRInRouter;
  return lleLxLPRNone;
}

}  // namespace

// The queue is kept as a plain pointer and not deleted here, so it must outlive the level.
CRtrPhysLvl::CRtrPhysLvl(std::int32_t levelId, CLogFileManager2* log, CRtrState* state, CRtrCmdQueue* queue)
    : m_info(levelId, log, state), m_queue(queue) {}

// A failed read skips Configure and its status is returned, leaving the level without ports.
LxStatus CRtrPhysLvl::Initialize(IUnknown* database, CRtrChangeSink* sink, std::int32_t routerId) {
  Log(llmLxDebug, "Entering CRtrPhysLvl::Initialize(...).");
  if (!database || !sink) return sLxInvalidArgument;
  RtrLvlConfig config;
  LxStatus status = ReadRtrLvlConfig(database, m_info.levelId, config, m_info.log);
  if (status == sLxSuccess) status = Configure(config, sink, routerId);
  Log(llmLxDebug, "Exiting CRtrPhysLvl::Initialize(...).");
  return status;
}

LxStatus CRtrPhysLvl::Configure(const RtrLvlConfig& config, CRtrChangeSink* sink, std::int32_t routerId) {
  if (!sink) return sLxInvalidArgument;
  // Checked before ApplyConfig, so a level that belongs to another router leaves the level info as
  // it was.
  if (config.routerId != routerId) {
    Log(llmLxErrors, "Error reading PhysLevel table for PhysLevelID = " + std::to_string(m_info.levelId) +
                         ". Expected RtrID = " + std::to_string(routerId) + ", found RtrID = " +
                         std::to_string(config.routerId) + ". Unable to create this Physical Level.");
    return sLxConfigError;
  }
  ApplyConfig(config);
  // CreatePorts receives only the sink, so ranges and counts must already be in the level info.
  // The device rows come after it because they are attached to ports that have to exist.
  LxStatus status = CreatePorts(sink);
  if (status == sLxSuccess) SetPortDevInfo(config.devices);
  m_excluded = config.excluded;
  m_info.initialized = status == sLxSuccess;
  return status;
}

// Each range is stored twice: the configured copy and the working one start out equal, so the
// working range can change later without losing what was configured.
void CRtrPhysLvl::ApplyConfig(const RtrLvlConfig& config) {
  m_info.levelNumber = config.levelNumber;
  m_info.cfgInputStart = m_info.inputStart = config.inputStart;
  m_info.cfgInputEnd = m_info.inputEnd = config.inputEnd;
  m_info.cfgOutputStart = m_info.outputStart = config.outputStart;
  m_info.cfgOutputEnd = m_info.outputEnd = config.outputEnd;
  m_info.inputProtect = ToLocation(config.inputProtect);
  m_info.inputLock = ToLocation(config.inputLock);
  m_info.outputProtect = ToLocation(config.outputProtect);
  m_info.outputLock = ToLocation(config.outputLock);
  // An input protect stored as 2 becomes "in router" above and "none" here; it does not fall back
  // to the server. Input locks follow the same rule, while outputs may stay in the router.
  if (m_info.inputProtect == lleLxLPRInRouter) {
    m_info.inputProtect = lleLxLPRNone;
    Log(llmLxErrors, "Performing Source Protect operations are not currently supported InRouter. Source Protects will "
                     "not be performed. ");
  }
  if (m_info.inputLock == lleLxLPRInRouter) {
    m_info.inputLock = lleLxLPRNone;
    Log(llmLxErrors, "Performing Source Lock operations are not currently supported InRouter. Source Locks will not be "
                     "performed. ");
  }
  m_info.sharedControl = config.sharedControl;
  m_info.chopInterval = config.chopInterval;
  m_info.signalType = config.signalType;
  // A machine-control level keeps the configured interval value but has its use switched off.
  if (m_info.IsMCLevel()) m_info.chopIntervalEnabled = false;
  // A negative count becomes 0, so -3 in the configuration means no virtual crosspoints.
  m_info.numVirtualXPTs = std::max(0, config.numVirtualXPTs);
  m_info.defaultVirtualInput = config.defaultVirtualInput;
  m_name = config.name;
  Log(llmLxSystemEvents, "Initializing Physical Level ID = " + std::to_string(m_info.levelId) + ", Level Num = " +
                             std::to_string(m_info.levelNumber) + ", Inputs: " + std::to_string(m_info.inputStart) +
                             " - " + std::to_string(m_info.inputEnd) + ", Outputs: " + std::to_string(m_info.outputStart) +
                             " - " + std::to_string(m_info.outputEnd) + ", Virtual XPTs: " +
                             std::to_string(m_info.numVirtualXPTs) + ", Name = " + m_name);
}

void CRtrPhysLvl::SetInputValid(std::int32_t input, bool valid) {
  if (CRtrPortAdvIn* port = GetInputPort(input)) port->SetValid(valid);
}

// Uses SetDstValid, whereas SetPortsValid calls SetValid on outputs; the two paths are not
// interchangeable. A number without a port is ignored.
void CRtrPhysLvl::SetOutputValid(std::int32_t output, bool valid) {
  if (CRtrPortOut* port = GetOutputPort(output)) port->SetDstValid(valid);
}

// The order of the checks decides which status the caller sees. With both ports missing the answer
// is sLxInvalidDst; an excluded pair is refused before any lock or protect is looked at; and the
// input's refusal hides the output's.
LxStatus CRtrPhysLvl::ValidateXPT(LxTakeMode mode, const LxTakeFlags&, std::int32_t user, std::int32_t input,
                                  std::int32_t output) const {
  CRtrPortOut* out = GetOutputPort(output);
  if (!out) return sLxInvalidDst;
  CRtrPortAdvIn* in = GetInputPort(input);
  if (!in) return sLxInvalidSrc;
  if (IsXptExcluded(input, output)) return sLxXptExcluded;
  const LxStatus status = in->OkToSwitch(mode, user);
  if (status != sLxSuccess) return status;
  return out->OkToSwitch(mode, user, input);
}

// Checks one chop input only; neither the output nor the exclusions are considered here.
LxStatus CRtrPhysLvl::ValidateChopInput(LxTakeMode mode, const LxTakeFlags&, std::int32_t user,
                                        std::int32_t input) const {
  CRtrPortAdvIn* in = GetInputPort(input);
  return in ? in->OkToSwitch(mode, user) : sLxInvalidSrc;
}

LxStatus CRtrPhysLvl::GetInputLPR(std::int32_t input, LxLPR& lpr) const {
  CRtrPortAdvIn* in = GetInputPort(input);
  return in ? in->GetLPR(lpr) : sLxInvalidSrc;
}

LxStatus CRtrPhysLvl::GetOutputLPR(std::int32_t output, LxLPR& lpr) const {
  CRtrPortOut* out = GetOutputPort(output);
  return out ? out->GetLPR(lpr) : sLxInvalidDst;
}

// There is no return value, so a missing output shows only as sLxInvalidDst in `info`.
void CRtrPhysLvl::GetDstXPTInfo(std::int32_t output, bool previous, LxDevDstXPTInfo& info) const {
  if (CRtrPortOut* out = GetOutputPort(output)) out->GetXPTInfo(previous, info);
  else info = {0, 0, sLxInvalidDst};
}

// For a missing output only eDstStatus is written; the other fields keep what the caller had in
// them.
LxStatus CRtrPhysLvl::GetDstXPTAndLPRInfo(std::int32_t output, LxDevDstXPTAndLPRInfo& info) const {
  if (CRtrPortOut* out = GetOutputPort(output)) return out->GetXPTAndLPRInfo(info);
  info.eDstStatus = sLxInvalidRouterPort;
  return sLxInvalidRouterPort;
}

// When the level is not ready `info` is left untouched. For a missing output the return value is
// still that of the readiness check, and the error stands in eOutputStatus, so callers have to
// look at both.
LxStatus CRtrPhysLvl::GetOutputXPTExtendedInfo(std::int32_t output, LxOutputXPTExtendedInfo2& info) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForReads(status)) return status;
  if (CRtrPortOut* out = GetOutputPort(output)) {
    out->GetXPTExtendedInfo(info);
    return status;
  }
  info = {};
  info.oInputLPR = info.oOutputLPR = {lprLxRelease, 0};
  info.eOutputStatus = sLxInvalidRouterPort;
  return status;
}

// An unknown input is not an error: success is returned, with `outputs` and `lpr` unchanged.
LxStatus CRtrPhysLvl::GetOutputsForInput(std::int32_t input, std::vector<std::int32_t>& outputs, LxLPR& lpr) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForReads(status)) return status;
  CRtrPortAdvIn* in = GetInputPort(input);
  return in ? in->GetOutputs(outputs, lpr) : sLxSuccess;
}

void CRtrPhysLvl::SetDeviceConnections(const std::vector<RtrPortDeviceRow>& rows) {
  std::lock_guard guard(m_info.PortLock());
  SetPortDevInfo(rows);
}

// The input is checked before queueing, so a bad number is refused at once. The queued command
// holds a pointer to this level, which must therefore live until the command is done.
LxStatus CRtrPhysLvl::SetLogicalSrc(const LxSetLogicalSrcData3& data) {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  if (!GetInputPort(data.lInput)) return sLxInvalidSrc;
  return m_queue->AddCommand(std::make_unique<CRtrCommandSetLogicalSrc>(m_info.log, data, this));
}

LxStatus CRtrPhysLvl::GetLogicalSrc(std::int32_t input, LxGetLogicalSrcData3& data) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForReads(status)) return status;
  CRtrPortAdvIn* in = GetInputPort(input);
  return in ? in->GetLogicalSrc(data) : sLxInvalidSrc;
}

// A take by port has no destination device, so 0 is passed on. Only the mode and flags are copied;
// the remaining fields of `data` stay zero.
LxStatus CRtrPhysLvl::PhysXPT(std::int32_t user, const LxRtrTakeData2& take) {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  LxDevTakeData2 data{};
  data.eTakeMode = take.eTakeMode;
  data.oTakeFlags = take.oTakeFlags;
  return MakeXPTCommand(user, 0, data, take.lSrcPort, take.lDstPort);
}

LxStatus CRtrPhysLvl::DevXPT(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t input,
                             std::int32_t output) {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  return MakeXPTCommand(user, dstDevice, take, input, output);
}

// Sets the input state directly, without the user check of ValidateInputLPR.
LxStatus CRtrPhysLvl::SetInputLPR(const LxLPR& lpr, std::int32_t input) {
  CRtrPortAdvIn* in = GetInputPort(input);
  if (!in) return sLxInvalidSrc;
  in->SetLPRAndPropagate(lpr, 1);
  return sLxSuccess;
}

LxStatus CRtrPhysLvl::SetOutputLPR(const LxLPR& lpr, std::int32_t output) {
  CRtrPortOut* out = GetOutputPort(output);
  if (!out) return sLxInvalidDst;
  try {
    // Saved before it is announced: a client told of a state finds it after a restart.
    out->SetLPRAndPropagate(lpr, 0);
    if (m_info.OutputLPRBothInServer()) CPersistentLPRData::RecordOutputLPR(*out, false);
    out->NotifyLPR(1);
  } catch (...) {
    // An exception ends the sequence where it occurred, so a failure while saving also skips the
    // announcement; the caller still gets success and the log line is the only trace.
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrPhysLvl::SetOutputLPR()"));
  }
  return sLxSuccess;
}

LxStatus CRtrPhysLvl::ValidateInputLPR(const LxLPR& lpr, std::int32_t input) const {
  CRtrPortAdvIn* in = GetInputPort(input);
  return in ? in->OkToChangeInputLPR(lpr.lUserID, lpr.eState) : sLxInvalidSrc;
}

LxStatus CRtrPhysLvl::ValidateOutputLPR(const LxLPR& lpr, std::int32_t output) const {
  CRtrPortOut* out = GetOutputPort(output);
  return out ? out->OkToChangeOutputLPR(lpr.lUserID, lpr.eState) : sLxInvalidDst;
}

// The request is validated before any command is built. A destination handled in the server is
// carried out within this call, and its result is final; one handled in the router is queued, and
// the result tells only of the queueing. Sources always run in the server, which matches
// ApplyConfig removing the in-router setting for inputs.
LxStatus CRtrPhysLvl::MakeLPRCommand(std::int32_t user, LxLockProtRel operation, LxDevDirection direction,
                                     std::int32_t port) {
  const LxLPR lpr{operation, user};
  if (direction == ddLxDestination) {
    const LxStatus status = ValidateOutputLPR(lpr, port);
    if (status != sLxSuccess) return status;
    auto command = std::make_unique<CRtrCommandSetOutputLPR>(m_info.log, lpr, m_info.IsLPRInRouter(operation, true),
                                                             port, this);
    if (!command->IsInRouter()) return command->ExecuteInServer();
    return m_queue->AddCommand(std::move(command));
  }
  if (direction == ddLxSource) {
    const LxStatus status = ValidateInputLPR(lpr, port);
    if (status != sLxSuccess) return status;
    // The command can be a temporary because it finishes before the statement ends; a queued one
    // needs its own heap object.
    return CRtrCommandSetInputLPR(m_info.log, lpr, port, this).ExecuteInServer();
  }
  return sLxInvalidArgument;
}

// Both ends are included: 3 to 5 covers three ports. Numbers without a port are skipped, and
// nothing happens when `first` is above `last`.
void CRtrPhysLvl::SetPortsValid(bool inputs, std::int32_t first, std::int32_t last, bool valid) {
  for (std::int32_t n = first; n <= last; ++n) {
    // The casts give both branches the common base type, which the conditional operator needs
    // because the two port types do not convert to each other.
    CRtrPort* port = inputs ? static_cast<CRtrPort*>(GetInputPort(n)) : static_cast<CRtrPort*>(GetOutputPort(n));
    if (port) port->SetValid(valid);
  }
}

// Exclusions are exact ordered pairs: {3, 7} blocks input 3 to output 7, but neither 3 to 8 nor 7
// to 3.
bool CRtrPhysLvl::IsXptExcluded(std::int32_t input, std::int32_t output) const {
  return m_excluded.count({input, output}) != 0;
}

void CRtrPhysLvl::SetValid(bool valid) {
  // Leaving early on an unchanged value keeps the log to one line for each real change.
  if (valid == m_info.valid) return;
  const std::string which = "Level ID " + std::to_string(m_info.levelId) + " (# " + std::to_string(m_info.levelNumber) + ")";
  if (valid) Log(llmLxSystemEvents, which + " is now valid and will be controlled.");
  else Log(llmLxErrors, which + " is not valid and will no longer be controlled.");
  m_info.valid = valid;
}

// Every field is filled even when the level is not ready; the return value is the readiness for
// commands, and eLvlStatus holds the status that goes with it.
bool CRtrPhysLvl::GetPhysLvlInfo(LxPhysLvlInfo3& info) const {
  info.lLvlID = m_info.levelId;
  info.lLvlNum = m_info.levelNumber;
  info.lInputStart = m_info.inputStart;
  info.lInputEnd = m_info.inputEnd;
  info.lOutputStart = m_info.outputStart;
  info.lOutputEnd = m_info.outputEnd;
  info.eInputLock = m_info.inputLock;
  info.eInputProt = m_info.inputProtect;
  info.eOutputLock = m_info.outputLock;
  info.eOutputProt = m_info.outputProtect;
  info.lSharedControl = m_info.sharedControl ? 1 : 0;
  info.lSignalType = m_info.signalType;
  info.lNumVirtualXPTs = m_info.numVirtualXPTs;
  LxStatus status = sLxSuccess;
  const bool ready = CheckReadyForCommands(status);
  info.eLvlStatus = status;
  return ready;
}

LxStatus CRtrPhysLvl::ReadLPR(LxDevDirection direction, std::int32_t port, LxLPR& lpr) const {
  // Set to released first, so that a level that is not ready, or a direction that is neither
  // source nor destination, still leaves a defined state in `lpr`.
  lpr = {lprLxRelease, 0};
  LxStatus ready = sLxSuccess;
  if (!m_info.CheckReadyForLPRReads(ready)) return ready;
  if (direction == ddLxSource) return GetInputLPR(port, lpr);
  if (direction == ddLxDestination) return GetOutputLPR(port, lpr);
  return ready;
}

void CRtrPhysLvl::GetDevLPRInfo(const LxLockProtectRequest& request, LxLPRInfo& info, std::int32_t port) const {
  info.eVLStatus = ReadLPR(request.eDirection, port, info.oLPR);
}

// The outcome of the read is the return value, and eVLStatus stays at success; GetDevLPRInfo
// instead puts the outcome into eVLStatus.
LxStatus CRtrPhysLvl::GetPhysLPRInfo(const LxRtrLPRRequest& request, LxLPRInfo& info) const {
  info.eVLStatus = sLxSuccess;
  return ReadLPR(request.eDirection, request.sPort, info.oLPR);
}

LxStatus CRtrPhysLvl::SetDevLPR(std::int32_t user, const LxLPRSetData& data, std::int32_t port) {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  return MakeLPRCommand(user, data.eOperation, data.eDirection, port);
}

LxStatus CRtrPhysLvl::SetLPR(std::int32_t user, const LxRtrLPRSetData& data) {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  return MakeLPRCommand(user, data.eOperation, data.eDirection, data.sPort);
}

// Applies a state without the readiness check, user validation or a command. A direction that is
// neither source nor destination gives sLxInvalidDevice, where MakeLPRCommand gives
// sLxInvalidArgument.
LxStatus CRtrPhysLvl::SetPhysLPRDirect(const LxLPR& lpr, std::int32_t port, LxDevDirection direction) {
  if (direction == ddLxSource) {
    CRtrPortAdvIn* in = GetInputPort(port);
    if (!in) return sLxInvalidSrc;
    in->SetLPRAndPropagate(lpr, 0);
    return sLxSuccess;
  }
  if (direction != ddLxDestination) return sLxInvalidDevice;
  CRtrPortOut* out = GetOutputPort(port);
  if (!out) return sLxInvalidDst;
  // The output is skipped, still with success, only when the router holds both lock and protect.
  // With the lock in the router and the protect in the server, the state is set and recorded here.
  if (!(m_info.outputLock == lleLxLPRInRouter && m_info.outputProtect == lleLxLPRInRouter)) {
    out->SetLPRAndPropagate(lpr, 0);
    CPersistentLPRData::RecordOutputLPR(*out, true);
  }
  return sLxSuccess;
}
