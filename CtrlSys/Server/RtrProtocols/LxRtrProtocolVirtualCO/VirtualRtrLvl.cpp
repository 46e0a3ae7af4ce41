/*
 * Holds the crosspoints of virtual router levels in memory and, for signal type 1, passes them to
 * a CrosspointStore that keeps them on disk. The base class checks ranges and drives saving, while
 * the input of an output is read and changed through the virtual GetXPT, SetXPT and InitPort. At
 * construction the stored file and then its journal are applied to the ports. Later a take changes
 * memory first, JournalXPTs hands the new inputs to the store, and WaitSaved tells whether they
 * reached the disk. UndoUnsavedTakes brings memory back in line after a failed save.
 */
#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"

#include <algorithm>
#include <cstdio>

#include "LxRtrProtocolVirtualCO/CrosspointFile.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::virtualrtr {

// An end of -1 is accepted so that a range can be empty, as in 0 to -1. The upper bound also
// limits the port table, which has one entry for each number up to lOutputEnd.
bool HasUsableRanges(const LxPhysLvlInfo3& info) {
  const auto usable = [](std::int32_t start, std::int32_t end) { return start >= 0 && end >= -1 && end <= kMaxPort; };
  return usable(info.lInputStart, info.lInputEnd) && usable(info.lOutputStart, info.lOutputEnd);
}

}  // namespace lx::virtualrtr

namespace {

// What the router type and signal type of GetPhysLvlInfoFromRtr say of a level.
constexpr std::int32_t kRtrTypeMachineControl = 56;
constexpr std::int32_t kRtrTypeCrosspoint = 99;
// These reported numbers differ from the kSignal constants that choose the kind of level: machine
// control is 2 there but 3 here.
constexpr std::int32_t kSignalTypeMachineControl = 3;
constexpr std::int32_t kSignalTypeCrosspoint = 1;

constexpr const char* kLoadFailedText = "Failed to initialize crosspoints from file";

// How long a take waits for its level's save before it is answered as failed (the writer has
// logged the failure meanwhile and keeps trying).
constexpr auto kSaveWait = std::chrono::seconds(5);

}  // namespace

// m_store stays null for other signal types, and the save methods take that as nothing to save.
// The callback keeps the raw log pointer, so the log must outlive the store.
VirtualRtrLvl::VirtualRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log) : m_info(info) {
  if (m_info.lSignalType != lx::virtualrtr::kSignalPersistentXY) return;
  m_store = std::make_unique<lx::virtualrtr::CrosspointStore>(
      m_info.lLvlID, m_info.lOutputStart, m_info.lOutputEnd, [log](bool failed, const std::string& text) {
        if (log) log->Log(failed ? llmLxErrors : llmLxSystemEvents, text);
      });
}

VirtualRtrLvl::~VirtualRtrLvl() = default;

LxStatus VirtualRtrLvl::SetMCXPTAndReturnChanges(std::int32_t, const MCTakeRecord&, std::vector<LxOutputXPT>&) {
  return sLxFeatureNotSupported;
}

LxStatus VirtualRtrLvl::SetLPR(std::int32_t, std::int32_t, std::int32_t) { return sLxSuccess; }

LxStatus VirtualRtrLvl::GetOutputXPTs(std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  if (!IsOutputInRange(startOutput)) return sLxInvalidSrc;
  // Summed in 64 bits so that a large block cannot overflow. With outputs 1 to 4, start 3 and two
  // entries give 4 and pass; three give 5 and are refused.
  const std::int64_t last = static_cast<std::int64_t>(startOutput) + static_cast<std::int64_t>(xpts.size()) - 1;
  if (last > m_info.lOutputEnd) return sLxInvalidDst;
  std::int32_t output = startOutput;
  for (LxOutputXPT& entry : xpts) {
    const lx::virtualrtr::XptState state = GetXPT(output++);
    entry.lInput = state.input;
    entry.eOutputStatus = state.status;
    if (state.status == sLxRouterOffline) return sLxRouterOffline;
  }
  return sLxSuccess;
}

LxStatus VirtualRtrLvl::GetOutputXPTsAndLPRs(std::int32_t, std::span<LxOutputXPTAndLPR>) {
  return sLxFeatureNotSupported;
}

LxStatus VirtualRtrLvl::GetPhysLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info) {
  info.lInputStart = m_info.lInputStart;
  info.lInputEnd = m_info.lInputEnd;
  info.lOutputStart = m_info.lOutputStart;
  info.lOutputEnd = m_info.lOutputEnd;
  info.lRtrType = IsMCLevel() ? kRtrTypeMachineControl : kRtrTypeCrosspoint;
  info.lSignalType = IsMCLevel() ? kSignalTypeMachineControl : kSignalTypeCrosspoint;
  info.lCntrlCardType = 0;
  return sLxSuccess;
}

LxStatus VirtualRtrLvl::ValidateAndSetXPT(std::int32_t userID, std::int32_t input, std::int32_t output) {
  if (!IsInputInRange(input)) return sLxInvalidSrc;
  if (!IsOutputInRange(output)) return sLxInvalidDst;
  return SetXPT(userID, input, output, sLxSuccess);
}

LxStatus VirtualRtrLvl::SetChop(std::int32_t userID, std::int32_t input1, std::int32_t input2, std::int32_t output,
                                std::int32_t) {
  // Both bounds of every number: a negative one must not reach the port table.
  if (!IsInputInRange(input1) || !IsInputInRange(input2)) return sLxInvalidSrc;
  if (!IsOutputInRange(output)) return sLxInvalidDst;
  return SetXPT(userID, input2, output, sLxSrcChop);
}

std::vector<std::int32_t> VirtualRtrLvl::Inputs() {
  std::vector<std::int32_t> inputs;
  for (std::int32_t output = m_info.lOutputStart; output <= m_info.lOutputEnd; ++output) {
    inputs.push_back(GetXPT(output).input);
  }
  return inputs;
}

// Reads the inputs from memory at the time of the call, so the takes must already have been made.
// An output taken twice before the call is recorded with its later input only.
lx::virtualrtr::CrosspointStore::Ticket VirtualRtrLvl::JournalXPTs(std::span<const std::int32_t> outputs) {
  if (!m_store) return {};
  std::vector<lx::virtualrtr::JournalRecord> records;
  records.reserve(outputs.size());
  for (const std::int32_t output : outputs) records.push_back({output, GetXPT(output).input});
  return m_store->Record(records);
}

bool VirtualRtrLvl::IsSaveUnsettled(std::int32_t output, std::int32_t input) {
  return m_store && m_store->IsUnsettled(output, input);
}

bool VirtualRtrLvl::SaveXPTsToFile() {
  return !m_store || m_store->SaveWhole(
                         [this] {
                           // The undo comes before the inputs are collected; otherwise a take
                           // whose save failed would be written into the file.
                           UndoUnsavedTakes();
                           return Inputs();
                         },
                         kSaveWait);
}

void VirtualRtrLvl::UndoUnsavedTakes() {
  if (!m_store) return;
  for (const lx::virtualrtr::CrosspointStore::Unsaved& unsaved : m_store->TakeUnsaved()) {
    // If output 1 has 1 on disk and a take of 7 failed, it returns to 1 only while it still holds
    // 7; a newer take of 8 stays.
    if (GetXPT(unsaved.output).input == unsaved.failed) InitPort(unsaved.output, unsaved.saved, sLxSuccess);
  }
}

bool VirtualRtrLvl::WaitSaved(std::uint64_t save) { return !m_store || m_store->WaitDurable(save, kSaveWait); }

bool VirtualRtrLvl::WaitSaved(const lx::virtualrtr::CrosspointStore::Ticket& save, std::chrono::milliseconds wait) {
  return !m_store || m_store->WaitDurable(save, wait);
}

bool VirtualRtrLvl::WaitSaved() { return !m_store || m_store->WaitAllDurable(kSaveWait); }

std::int32_t VirtualRtrLvl::ReplacementInput(std::int32_t output) const {
  // The test for a start above zero also avoids a division by zero. With a start of 1 the result
  // is always 1; with a start of 5, output 7 gives 3, which ApplyStored then finds out of range
  // and does not apply.
  return m_info.lInputStart > 0 ? (output % m_info.lInputStart) + 1 : m_info.lInputStart;
}

void VirtualRtrLvl::ApplyStored(std::int32_t output, std::int32_t input) {
  const bool inRange = IsInputInRange(input);
  const std::int32_t applied = inRange ? input : ReplacementInput(output);
  const LxStatus status = ValidateAndSetXPT(0, applied, output);
  // An in-range input is set even if SetXPT refuses it, unless the output is invalid; a
  // replacement is set only after a successful take.
  if (inRange ? status != sLxInvalidDst : status == sLxSuccess) InitPort(output, applied, sLxSuccess);
}

bool VirtualRtrLvl::RestoreSaved(const std::function<void()>& setDefaults) {
  if (!m_store) {
    setDefaults();
    return false;
  }
  const lx::virtualrtr::CrosspointStore::Stored stored = m_store->Load();
  m_loaded = stored.file && !stored.file->empty();
  m_new = stored.fileMissing;
  if (m_loaded) {
    for (const lx::virtualrtr::CrosspointLine& line : *stored.file) {
      if (line.valid) ApplyStored(line.output, line.input);
    }
  } else {
    if (!m_new) std::puts(kLoadFailedText);
    setDefaults();
  }
  // Replayed in order over the file or the defaults, so the last record of an output wins. Begin
  // follows because it needs the inputs as they stand after the replay.
  for (const lx::virtualrtr::JournalRecord& record : stored.journal) ApplyStored(record.output, record.input);
  m_store->Begin(stored, Inputs());
  return m_loaded;
}

VirtualXYRtrLvl::VirtualXYRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log)
    : VirtualRtrLvl(info, log), m_ports(static_cast<std::size_t>(std::max(info.lOutputEnd, -1) + 1)) {
  // Called here and not in the base constructor, because it needs m_ports and this class's
  // overrides. While a derived level is being built, the calls still reach the versions of this
  // class.
  RestoreSaved([this] { SetDefaultCrosspoints(); });
}

void VirtualXYRtrLvl::SetDefaultCrosspoints() {
  const LxPhysLvlInfo3& info = GetLvlInfo();
  std::int32_t k = 0;
  for (std::int32_t output = info.lOutputStart; output <= info.lOutputEnd; ++output) {
    // Starts again at the first input when they run out: inputs 1 to 3 on outputs 1 to 5 give 1,
    // 2, 3, 1, 2.
    if (static_cast<std::int64_t>(info.lInputStart) + k > info.lInputEnd) k = 0;
    InitPort(output, info.lInputStart + k, sLxSuccess);
    ++k;
  }
}

// Checks only the table's bounds, so a number below lOutputStart still finds an entry; callers
// that need the level's range check it first.
VirtualRtrPort* VirtualXYRtrLvl::Port(std::int32_t output) {
  if (output < 0 || static_cast<std::size_t>(output) >= m_ports.size()) return nullptr;
  return &m_ports[static_cast<std::size_t>(output)];
}

lx::virtualrtr::XptState VirtualXYRtrLvl::GetXPT(std::int32_t output) {
  const VirtualRtrPort* port = Port(output);
  if (port == nullptr) return {-1, sLxInvalidDst};
  return {port->input, port->status};
}

void VirtualXYRtrLvl::InitPort(std::int32_t output, std::int32_t input, LxStatus status) {
  if (VirtualRtrPort* port = Port(output)) *port = {input, status, output};
}

LxStatus VirtualXYRtrLvl::GetPortStatus(std::int32_t output) {
  const VirtualRtrPort* port = Port(output);
  return port == nullptr ? sLxInvalidDst : port->status;
}

// Changes memory only and does not check the input, which ValidateAndSetXPT and SetChop do
// beforehand.
LxStatus VirtualXYRtrLvl::SetXPT(std::int32_t, std::int32_t input, std::int32_t output, LxStatus status) {
  VirtualRtrPort* port = Port(output);
  if (port == nullptr) return sLxInvalidDst;
  port->input = input;
  port->status = status;
  return sLxSuccess;
}
