/*
 * Runs the input side of a port: its devices, its logical source and the set of outputs it feeds.
 * Outputs are entered and removed through AddOutput and RemoveOutput, which also report the
 * change. A new logical source is passed on to the outputs in the set. Lock/protect changes are
 * announced for the input and then for each of its devices. The set holds plain pointers and
 * doesn't own the outputs.
 */
#include "RtrPortIn.h"

#include <algorithm>

#include "Server/LxRtrServerCO/Core/DeviceLookup.h"
#include "Server/LxRtrServerCO/Notify/RtrChangeSink.h"
#include "RtrPortOut.h"

CRtrPortAdvIn::CRtrPortAdvIn(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name)
    : CRtrPort(level, port, sink, name) {}

void CRtrPortAdvIn::RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const {
  if (!lookup) return;
  Guard guard(PortLock());
  for (const LxDevIDAndVLID& device : m_devices) lookup->AddSrc(device, {level, GetPort()});
}

LxStatus CRtrPortAdvIn::OkToChangeInputLPR(std::int32_t user, LxLockProtRel requested) const {
  LxStatus status = sLxSuccess;
  // Readiness comes first, so a port that can't take commands reports that rather than a
  // configuration or rule refusal.
  if (!CheckReadyForCommands(status)) return status;
  if (!LevelInfo()->IsInputLPRChangeAllowed(requested)) return sLxFeatureNotConfigured;
  return CheckLPRChange(user, requested, PortSide::Input);
}

// The take mode has no influence on the answer, and the level's setting for input lock changes
// isn't consulted for a switch.
LxStatus CRtrPortAdvIn::OkToSwitch(LxTakeMode, std::int32_t user) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  return CheckSwitch(user, PortSide::Input);
}

void CRtrPortAdvIn::AddOutput(CRtrPortOut* output) {
  // A null output is ignored, which lets a machine-control port call this without a partner.
  if (!output) return;
  Guard guard(PortLock());
  m_outputs.insert(output);
  NotifyOutputChange(output->GetPort(), rnpLxOutputAdded);
}

void CRtrPortAdvIn::RemoveOutput(CRtrPortOut* output) {
  Guard guard(PortLock());
  // Also covers null, which AddOutput keeps out of the set, so output is dereferenced just when it
  // was a member.
  if (m_outputs.erase(output) == 0) return;
  NotifyOutputChange(output->GetPort(), rnpLxOutputDropped);
}

void CRtrPortAdvIn::ClearDevices() {
  Guard guard(PortLock());
  m_devices.clear();
}

void CRtrPortAdvIn::AddDevice(const LxDevIDAndVLID& device, bool atFront) {
  Guard guard(PortLock());
  // An insert at the front makes the device the one GetDevice reports when no logical source is
  // set.
  if (atFront && !m_devices.empty()) m_devices.insert(m_devices.begin(), device);
  else m_devices.push_back(device);
}

bool CRtrPortAdvIn::GetDevice(LxDevIDAndVLID& device) const {
  Guard guard(PortLock());
  if (m_logical.oLogicalSrc.lDevID > 0 && m_logical.oLogicalSrc.lVLID > 0) {
    device = m_logical.oLogicalSrc;
    return true;
  }
  if (!m_devices.empty()) {
    device = m_devices.front();
    return true;
  }
  device = {0, 0};
  return false;
}

LxStatus CRtrPortAdvIn::SetLogicalSrc(const LxGetLogicalSrcData3& logical) {
  Guard guard(PortLock());
  const bool ownDevice = std::any_of(m_devices.begin(), m_devices.end(), [&](const LxDevIDAndVLID& d) {
    return d.lDevID == logical.oLogicalSrc.lDevID && d.lVLID == logical.oLogicalSrc.lVLID;
  });
  // A source wired to this very input isn't taken as its logical source. The previous one stays
  // and the caller gets success.
  if (ownDevice) {
    LevelInfo()->Log(llmLxDebug, "Disregarding attempt in CRtrPortIn::SetLogicalSrc() to set a local source as logical source.");
    return sLxSuccess;
  }
  m_logical = logical;
  // m_logical is already stored, so an output that asks back sees the new source. The loop walks
  // the live set, so RefreshFromSource must not remove outputs from it.
  for (CRtrPortOut* output : m_outputs) output->RefreshFromSource();
  return sLxSuccess;
}

LxStatus CRtrPortAdvIn::GetLogicalSrc(LxGetLogicalSrcData3& logical) const {
  logical = LogicalSrc();
  return sLxSuccess;
}

LxGetLogicalSrcData3 CRtrPortAdvIn::LogicalSrc() const {
  Guard guard(PortLock());
  return m_logical;
}

LxStatus CRtrPortAdvIn::GetOutputs(std::vector<std::int32_t>& outputs, LxLPR& lpr) const {
  Guard guard(PortLock());
  const LxStatus status = GetLPR(lpr);
  // On any status but success the list is left as it was, even if lpr has been filled. On success
  // the numbers are appended to what the caller passed in.
  if (status != sLxSuccess) return status;
  for (const CRtrPortOut* output : m_outputs) outputs.push_back(output->GetPort());
  return sLxSuccess;
}

bool CRtrPortAdvIn::HasOutputs() const {
  Guard guard(PortLock());
  return !m_outputs.empty();
}

bool CRtrPortAdvIn::HasOutput(const CRtrPortOut* output) const {
  Guard guard(PortLock());
  // The set is keyed by non-const pointers; the cast serves the address lookup and the output
  // isn't modified.
  return m_outputs.count(const_cast<CRtrPortOut*>(output)) != 0;
}

void CRtrPortAdvIn::CollectOutputNumbers(std::set<std::int32_t>& numbers) const {
  Guard guard(PortLock());
  for (const CRtrPortOut* output : m_outputs) numbers.insert(output->GetPort());
}

bool CRtrPortAdvIn::NotifyOutputChange(std::int32_t output, LxRtrNotifyProperties property) {
  // Doesn't go through MayTell: on a standby the record is dropped, not kept for later.
  if (!LevelInfo()->IsActive() || !Sink()) return false;
  LxRtrNotifyData3 record{};
  record.lPhysLvlID = LevelInfo()->levelId;
  record.eCriteria = rncLxInputXPT;
  record.lInput = GetPort();
  record.lOutput = output;
  record.oLPR = StoredLPR();
  record.ePortStatus = sLxSuccess;
  record.eProperty = property;
  return Sink()->AddNotify(record) == sLxSuccess;
}

void CRtrPortAdvIn::ClearOutputs() {
  Guard guard(PortLock());
  // Sends no dropped records and leaves the outputs themselves untouched, unlike RemoveOutput.
  m_outputs.clear();
}

void CRtrPortAdvIn::NotifyLPR(NotifyMode mode) {
  // Mode 0 and a null sink are tested before MayTell, so a deliberately silent change isn't noted
  // as withheld.
  if (mode == 0 || !Sink() || !MayTell(kWithheldLPR)) return;
  Guard guard(PortLock());
  const LxLPR lpr = StoredLPR();
  LxRtrNotifyData3 record{};
  record.lPhysLvlID = LevelInfo()->levelId;
  record.eCriteria = rncLxInputLPR;
  record.lInput = GetPort();
  record.oLPR = lpr;
  record.ePortStatus = sLxSuccess;
  record.eProperty = rnpLxNull;
  Sink()->AddNotify(record);
  // One record goes out for the input and one per device, so an input with three devices makes
  // four, all with the same copy of the state.
  for (const LxDevIDAndVLID& device : m_devices) {
    LxDevNotifyData data{};
    data.oNotifyRequest = {device.lDevID, dncLxSrcLPR};
    data.lSrcDevID = device.lDevID;
    data.lSrcVLID = device.lVLID;
    data.oLPR = lpr;
    data.eDstStatus = sLxSuccess;
    Sink()->AddNotify(data);
  }
}
