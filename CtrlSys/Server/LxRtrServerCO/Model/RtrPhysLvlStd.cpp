/*
 * Keeps the server's picture of a crosspoint level and turns takes into queued commands.
 * CreatePorts builds the ports, and SetPortDevInfo then attaches devices to them. A take enters
 * through DevXPT or PhysXPT: one flagged as a sync changes only the ports held here, while the
 * others go to the base class. MakeXPTCommand and MakeChopCommand validate a request and queue its
 * command. Confirmed takes and router reports arrive through SetXPT, UpdateOutputXPT and
 * UpdateOutputXPTAndLPR, which find the output by number and let the port apply the change.
 */
#include "RtrPhysLvlStd.h"

#include "RtrCmdQueue.h"
#include "RtrCommand.h"
#include "RtrControlPtMgr.h"
#include "RtrEcho.h"
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"
#include "Server/LxRtrServerCO/Notify/RtrChangeSink.h"
#include "RtrReadCommands.h"

CRtrPhysLvlStd::~CRtrPhysLvlStd() {
  Log(llmLxDebug, "Entering CRtrPhysLvlStd::~CRtrPhysLvlStd(...).");
  Info().initialized = false;
  // Outputs first: they leave the inputs' sets of fed outputs as they go.
  Log(llmLxDebug, "Deleting output ports.");
  // A pass separate from the clear, so that every link is undone while both lists are still whole.
  for (auto& output : m_outputs) output->SetSourcePort(nullptr);
  m_outputs.clear();
  Log(llmLxDebug, "Deleting input ports.");
  m_inputs.clear();
  Log(llmLxDebug, "Exiting CRtrPhysLvlStd::~CRtrPhysLvlStd(...).");
}

// Virtual ports are numbered on from the configured end of each side. With inputs 1 to 128 and two
// virtual pairs, the virtual inputs are 129 and 130, at indexes 128 and 129. One offset serves
// both kinds only because the virtual ports are appended right after the physical ones, without a
// gap.
LxStatus CRtrPhysLvlStd::CreatePorts(CRtrChangeSink* sink) {
  Log(llmLxDebug, "Entering CRtrPhysLvlStd::CreatePorts(...).");
  CRtrLvlInfo& info = Info();
  m_inputOffset = -info.cfgInputStart;
  m_outputOffset = -info.cfgOutputStart;
  m_inputs.clear();
  m_outputs.clear();
  try {
    std::vector<std::unique_ptr<CRtrPortVirtualIn>> virtualInputs;
    std::vector<std::unique_ptr<CRtrPortVirtualOut>> virtualOutputs;
    // The pairs are built first, in local lists, because each side needs the other's address: the
    // output gets its input in the constructor, the input learns its output through SetPair.
    // Moving the unique_ptrs into the member lists later does not move the ports, so these
    // addresses stay good.
    for (std::int32_t k = 0; k < info.numVirtualXPTs; ++k) {
      auto in = std::make_unique<CRtrPortVirtualIn>(&info, info.cfgInputEnd + k + 1, sink);
      auto out = std::make_unique<CRtrPortVirtualOut>(in.get(), &info, info.cfgOutputEnd + k + 1, sink);
      in->SetPair(out.get());
      virtualInputs.push_back(std::move(in));
      virtualOutputs.push_back(std::move(out));
    }
    for (std::int32_t n = info.cfgInputStart; n <= info.cfgInputEnd; ++n)
      m_inputs.push_back(std::make_unique<CRtrPortAdvIn>(&info, n, sink));
    for (auto& in : virtualInputs) m_inputs.push_back(std::move(in));
    for (std::int32_t n = info.cfgOutputStart; n <= info.cfgOutputEnd; ++n)
      m_outputs.push_back(std::make_unique<CRtrPortStdOut>(&info, n, sink));
    if (!virtualOutputs.empty()) {
      std::int32_t d = info.defaultVirtualInput;
      // With inputs 1 to 128, a default of 57 is kept, while 0 or 200 is replaced by 1 with a
      // warning. A virtual input is no valid default either if it lies above inputEnd.
      if (d < info.inputStart || d > info.inputEnd) {
        Log(llmLxWarnings, "Default virtual input " + std::to_string(d) + " from the database is not valid on level ID " +
                               std::to_string(info.levelId) + ", initializing virtual XPTs to input " +
                               std::to_string(info.inputStart));
        d = info.inputStart;
      }
      for (auto& out : virtualOutputs) {
        // The plain pointer is taken before the move, which leaves out empty. The inputs must
        // already be in m_inputs at this point, as GetInputPort(d) searches that list.
        CRtrPortStdOut* raw = out.get();
        m_outputs.push_back(std::move(out));
        raw->ApplyXPTAndNotify({0, 0}, GetInputPort(d), sLxSuccess, true);
      }
    }
  } catch (const std::bad_alloc&) {
    return sLxMemoryError;
  }
  Log(llmLxDebug, "Exiting CRtrPhysLvlStd::CreatePorts(...).");
  return sLxSuccess;
}

// Finds physical and virtual inputs alike. A number below the first or above the last port gives
// null, which the callers here either test or pass on as an unknown source.
CRtrPortAdvIn* CRtrPhysLvlStd::GetInputPort(std::int32_t n) const {
  const std::int64_t index = static_cast<std::int64_t>(n) + m_inputOffset;
  if (index < 0 || index >= static_cast<std::int64_t>(m_inputs.size())) return nullptr;
  return m_inputs[static_cast<std::size_t>(index)].get();
}

CRtrPortStdOut* CRtrPhysLvlStd::GetRawOutputPort(std::int32_t n) const {
  const std::int64_t index = static_cast<std::int64_t>(n) + m_outputOffset;
  if (index < 0 || index >= static_cast<std::int64_t>(m_outputs.size())) return nullptr;
  return m_outputs[static_cast<std::size_t>(index)].get();
}

void CRtrPhysLvlStd::NotifyAll() {
  for (auto& output : m_outputs) output->NotifyAll();
  for (auto& input : m_inputs) input->NotifyAll();
}

// Follows a virtual input to the physical one that feeds it: if 129 is paired with an output
// showing 130, and 130's output shows 12, the result is input 12. An input that is not virtual, a
// missing source or a port that feeds itself gives null. The port lock is held for the whole walk,
// so the links cannot change between two steps under that lock.
CRtrPortAdvIn* CRtrPhysLvlStd::GetPhysicalInput(std::int32_t input) const {
  CRtrPort::Guard guard(Info().PortLock());
  std::int32_t current = input;
  // The step limit ends a loop such as 129 to 130 and back to 129, which the test for a port
  // feeding itself does not catch. A chain with more than six virtual inputs also gives null.
  for (int step = 0; step < 6; ++step) {
    auto* virtualIn = dynamic_cast<CRtrPortVirtualIn*>(GetInputPort(current));
    const CRtrPortVirtualOut* pair = virtualIn ? virtualIn->GetPair() : nullptr;
    CRtrPortAdvIn* source = pair ? pair->GetSourcePort() : nullptr;
    if (!source || source->GetPort() == current) return nullptr;
    if (!source->IsVirtual()) return source;
    current = source->GetPort();
  }
  return nullptr;
}

void CRtrPhysLvlStd::RegisterDevices(CDeviceLookup* lookup) {
  for (auto& input : m_inputs) input->RegisterDevices(this, lookup);
  for (auto& output : m_outputs) output->RegisterDevices(this, lookup);
}

// Only the output has to exist. An input number without a port is passed on as null together with
// the reported status, and the port deals with both.
LxStatus CRtrPhysLvlStd::UpdateOutputXPT(std::int32_t output, const LxOutputXPT& xpt, bool notify) {
  CRtrPortStdOut* port = GetRawOutputPort(output);
  if (!port) return sLxInvalidDst;
  port->UpdateFromRouter(GetInputPort(xpt.lInput), xpt.eOutputStatus, notify);
  return sLxSuccess;
}

LxStatus CRtrPhysLvlStd::UpdateOutputXPTAndLPR(std::int32_t output, const LxOutputXPTAndLPR& xpt, bool notify) {
  CRtrPortStdOut* port = GetRawOutputPort(output);
  if (!port) return sLxInvalidDst;
  port->UpdateFromRouterWithLPR(GetInputPort(xpt.lInput), xpt.eOutputStatus, xpt.oLPR, notify);
  return sLxSuccess;
}

// Changes the port directly: no command is queued, and neither exclusions nor protection are
// checked here. It therefore suits a crosspoint that is already settled, as in the sync takes
// below.
LxStatus CRtrPhysLvlStd::SetXPT(const LxDevIDAndVLID& device, std::int32_t input, std::int32_t output, LxStatus status,
                                bool notify) {
  CRtrPortStdOut* port = GetRawOutputPort(output);
  if (!port) return sLxInvalidDst;
  port->ApplyXPTAndNotify(device, GetInputPort(input), status, notify);
  return sLxSuccess;
}

namespace {

std::string SyncLine(const char* kind, const char* call, std::int32_t input, std::int32_t output, std::int32_t levelId) {
  return std::string("Syncing ") + kind + " " + call + "() with input " + std::to_string(input) + " to output " +
         std::to_string(output) + " on level " + std::to_string(levelId);
}

}  // namespace

// The sync flag decides how far the take goes. With 1 the server's crosspoint is set without
// notification, with 2 only the actual input number is recorded on the output, and in neither case
// is a command queued here. Any other value makes it an ordinary take, handled by the base class.
LxStatus CRtrPhysLvlStd::DevXPT(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                                std::int32_t input, std::int32_t output) {
  switch (take.oTakeFlags.cSyncTakeFlag) {
    case 1:
      RtrEcho(SyncLine("virtual", "DevXPT", input, output, GetLevelID()));
      return SetXPT({take.lSrcDevID, take.lSrcVLID}, input, output, sLxSuccess, false);
    case 2:
      RtrEcho(SyncLine("actual", "DevXPT", input, output, GetLevelID()));
      if (CRtrPortStdOut* port = GetRawOutputPort(output)) port->SetActualInputFromRouter(input);
      return sLxSuccess;
    default:
      return CRtrPhysLvl::DevXPT(user, dstDevice, take, input, output);
  }
}

// Splits takes by port number the same way as DevXPT. The virtual sync records 0, 0 as the source
// device. An actual sync for an unknown output does nothing and still returns success.
LxStatus CRtrPhysLvlStd::PhysXPT(std::int32_t user, const LxRtrTakeData2& take) {
  switch (take.oTakeFlags.cSyncTakeFlag) {
    case 1:
      RtrEcho(SyncLine("virtual", "PhysXPT", take.lSrcPort, take.lDstPort, GetLevelID()));
      return SetXPT({0, 0}, take.lSrcPort, take.lDstPort, sLxSuccess, false);
    case 2:
      if (CRtrPortStdOut* port = GetRawOutputPort(take.lDstPort)) {
        RtrEcho(SyncLine("actual", "PhysXPT", take.lSrcPort, take.lDstPort, GetLevelID()));
        port->SetActualInputFromRouter(take.lSrcPort);
      }
      return sLxSuccess;
    default:
      return CRtrPhysLvl::PhysXPT(user, take);
  }
}

LxStatus CRtrPhysLvlStd::MakeXPTCommand(std::int32_t user, std::int32_t dstDevice, const LxDevTakeData2& take,
                                        std::int32_t input, std::int32_t output) {
  CRtrPortAdvIn* current = nullptr;
  CRtrPortStdOut* out = GetRawOutputPort(output);
  // A chop needs the input the output shows now. If the output has no source, current stays null
  // and the request goes on as a plain take.
  if (take.oTakeFlags.cChop == 1 && out) current = out->GetSourcePort();
  if (take.eTakeMode == tmLxFreeSrc) return sLxNoFreeSrcConfigured;
  // The present source becomes the first input and the requested one the second: with output 10 on
  // input 3, a chop take of input 8 is built from 3 and 8.
  if (current) {
    return BuildChop({user, Info().chopInterval, out->GetSourceDevice(), dstDevice, take, current->GetPort(), input,
                      output});
  }
  const LxStatus status = ValidateXPT(take.eTakeMode, take.oTakeFlags, user, input, output);
  if (status != sLxSuccess) return status;
  CLogFileManager2* log = Info().log;
  std::unique_ptr<CRtrCommand> command;
  // The order matters: on a level with change control, takes to or from virtual ports also use the
  // change-control command.
  if (Info().xptChangeControl)
    command = std::make_unique<CRtrCommandSetChangeControlXPT>(log, user, dstDevice, take, input, output, this);
  else if (Info().IsVirtualInput(input) || Info().IsVirtualOutput(output))
    command = std::make_unique<CRtrCommandSetVirtualXPT>(log, user, dstDevice, take, input, output, this);
  else
    command = std::make_unique<CRtrCommandSetStandardXPT>(log, user, dstDevice, take, input, output, this);
  return Queue()->AddCommand(std::move(command));
}

LxStatus CRtrPhysLvlStd::BuildChop(const ChopRequest& chop) {
  // The first input is checked without reference to the output; the second goes through the full
  // check of a take to that output. Nothing is queued unless both pass.
  LxStatus status = ValidateChopInput(chop.take.eTakeMode, chop.take.oTakeFlags, chop.user, chop.firstInput);
  if (status != sLxSuccess) return status;
  status = ValidateXPT(chop.take.eTakeMode, chop.take.oTakeFlags, chop.user, chop.secondInput, chop.output);
  if (status != sLxSuccess) return status;
  RtrChopRequest request;
  request.user = chop.user;
  // With chop intervals disabled the request carries 0, even if the caller of MakeChopCommand gave
  // an interval.
  request.interval = Info().chopIntervalEnabled ? chop.interval : 0;
  request.firstSource = chop.firstSource;
  request.dstDevice = chop.dstDevice;
  request.take = chop.take;
  request.firstInput = chop.firstInput;
  request.secondInput = chop.secondInput;
  request.output = chop.output;
  return Queue()->AddCommand(std::make_unique<CRtrCommandSetChop>(Info().log, request, this));
}

LxStatus CRtrPhysLvlStd::MakeChopCommand(LxTakeMode mode, std::int32_t user, std::int32_t firstInput,
                                         std::int32_t secondInput, std::int32_t output, std::int32_t interval) {
  LxDevTakeData2 take{};
  take.eTakeMode = mode;
  return BuildChop({user, interval, {0, 0}, 0, take, firstInput, secondInput, output});
}

// Fetches the changed outputs in one command and applies them with notification. The two vectors
// belong together by index, and the loop stops at the shorter one, so an output without its entry
// is never touched.
LxStatus CRtrPhysLvlStd::ReadXPTAndLPRChanges(CRtrControlPtMgr& manager) {
  std::vector<std::int32_t> outputs;
  std::vector<LxOutputXPTAndLPR> entries;
  CRtrCommandGetOutputXPTAndLPRChanges read(Info().log, GetLevelNumber(), outputs, entries);
  const LxStatus status = manager.ExecuteCommand(read);
  if (status != sLxSuccess) return status;
  const bool lprInServer = Info().OutputLPRBothInServer();
  for (std::size_t i = 0; i < outputs.size() && i < entries.size(); ++i) {
    LxOutputXPTAndLPR entry = entries[i];
    // When the server keeps the LPR itself, the value that came with the entry is replaced by the
    // port's stored one; otherwise the update would overwrite the server's state with the
    // router's.
    if (lprInServer) {
      CRtrPortStdOut* port = GetRawOutputPort(outputs[i]);
      if (!port) continue;
      entry.oLPR = port->StoredLPR();
    }
    UpdateOutputXPTAndLPR(outputs[i], entry, true);
  }
  return status;
}

void CRtrPhysLvlStd::ProtectAllOutputs() {
  for (auto& output : m_outputs) output->SetLPRAndPropagate({lprLxProtect, 0}, 0);
}

// The rows replace all earlier assignments, so both sides are cleared before the first row is
// added. A bad row is logged and passed over, and the remaining rows still apply.
void CRtrPhysLvlStd::SetPortDevInfo(const std::vector<RtrPortDeviceRow>& rows) {
  for (auto& input : m_inputs) input->ClearDevices();
  for (auto& output : m_outputs) output->ClearDevices();
  for (const RtrPortDeviceRow& row : rows) {
    if (AddDevInfoForPort({row.deviceId, row.vlid}, row.port, row.direction)) continue;
    Log(llmLxErrors, "Invalid port information in Physical connections table. DevID = " + std::to_string(row.deviceId) +
                         ", VLID = " + std::to_string(row.vlid) + ", Port number = " + std::to_string(row.port) +
                         ", Direction = " + std::to_string(row.direction));
  }
}

// Accepts direction 1 for an input and 2 for an output; any other value is refused. False makes
// SetPortDevInfo log the row.
bool CRtrPhysLvlStd::AddDevInfoForPort(const LxDevIDAndVLID& device, std::int32_t port, std::int32_t direction) {
  if (direction == 1) {
    CRtrPortAdvIn* input = GetInputPort(port);
    if (!input) return false;
    input->AddDevice(device, false);
    return true;
  }
  if (direction == 2) {
    CRtrPortStdOut* output = GetRawOutputPort(port);
    if (!output) return false;
    output->AddDevice(device);
    return true;
  }
  Log(llmLxDebug, "CRtrPhysLvlStd::AddDevInfoForPort(...) called with invalid direction. , Direction = " +
                      std::to_string(direction));
  return false;
}
