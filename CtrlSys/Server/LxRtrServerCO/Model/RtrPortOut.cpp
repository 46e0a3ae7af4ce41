/*
 * Keeps the crosspoint of one router output and tells subscribers when it changes. SetXPT settles
 * the source device and status, saves the former crosspoint and swaps the source link through
 * SetSourcePort; it only returns whether something changed, so sending the notification is left to
 * its callers. NotifyXPT and NotifyLPR decide by mode and router role whether a change may be
 * told, and Notify builds the records. Methods call each other while holding the port lock, so
 * that lock has to be re-entrant.
 */
#include "RtrPortOut.h"

#include <sstream>

#include "PersistentRtrPort.h"
#include "RtrEcho.h"
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"
#include "Server/LxRtrServerCO/Notify/RtrChangeSink.h"
#include "RtrPortIn.h"

CRtrPortOut::CRtrPortOut(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name)
    : CRtrPort(level, port, sink, name) {}

void CRtrPortOut::RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const {
  if (!lookup) return;
  Guard guard(PortLock());
  for (const LxDevIDAndVLID& device : m_devices) lookup->AddDst(device, {level, GetPort()});
}

// The checks run from the router to the level to the user and the first refusal is returned, so a
// router that is not ready hides a lock held by another user.
LxStatus CRtrPortOut::OkToChangeOutputLPR(std::int32_t user, LxLockProtRel requested) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  if (!LevelInfo()->IsOutputLPRChangeAllowed(requested)) return sLxFeatureNotConfigured;
  return CheckLPRChange(user, requested, PortSide::Output);
}

LxStatus CRtrPortOut::GetStatus() const {
  LxStatus status = sLxSuccess;
  // The readiness status only replaces the answer; m_status is untouched and shows again once the
  // router is ready.
  if (!CheckReadyForCommands(status)) return status;
  return StoredStatus();
}

LxStatus CRtrPortOut::StoredStatus() const {
  Guard guard(PortLock());
  return m_status;
}

void CRtrPortOut::ClearDevices() {
  Guard guard(PortLock());
  m_devices.clear();
}

// Duplicates are not filtered: a device added twice gets two device records for each change in
// Notify.
void CRtrPortOut::AddDevice(const LxDevIDAndVLID& device) {
  Guard guard(PortLock());
  m_devices.push_back(device);
}

// The device added first stands for the output when it has several.
bool CRtrPortOut::GetDevice(std::int32_t& deviceId, std::int32_t& vlid) const {
  Guard guard(PortLock());
  if (m_devices.empty()) {
    deviceId = vlid = 0;
    return false;
  }
  deviceId = m_devices.front().lDevID;
  vlid = m_devices.front().lVLID;
  return true;
}

LxStatus CRtrPortOut::OkToSwitch(LxTakeMode, std::int32_t user, std::int32_t input) const {
  LxStatus status = sLxSuccess;
  if (!CheckReadyForCommands(status)) return status;
  Guard guard(PortLock());
  // Tested before CheckSwitch, so the exception for an unchanged input below cannot lift this
  // refusal.
  if (m_status == sLxInvalidDst) return sLxInvalidDst;
  // Example: with source port 5 and a reported actual input, a take of input 5 succeeds whatever
  // CheckSwitch answers. While m_actualInput is still -1, the answer of CheckSwitch stands.
  status = CheckSwitch(user, PortSide::Output);
  // Taking an output back to what it already carries is never refused.
  if (m_actualInput != -1 && m_source && m_source->GetPort() == input) status = sLxSuccess;
  return status;
}

// Passes the same source port again, so the link stays and only a new logical device or input
// status behind that port leads to a notification.
void CRtrPortOut::RefreshFromSource() {
  Guard guard(PortLock());
  if (!m_source) return;
  const LxGetLogicalSrcData3 logical = m_source->LogicalSrc();
  if (SetXPT(logical.oLogicalSrc, m_source, logical.eInputPortStatus)) NotifyXPT(2);
}

CRtrPortAdvIn* CRtrPortOut::GetSourcePort() const {
  Guard guard(PortLock());
  return m_source;
}

LxDevIDAndVLID CRtrPortOut::GetSourceDevice() const {
  Guard guard(PortLock());
  return m_srcDevice;
}

LxStatus CRtrPortOut::GetXPT(std::int32_t& deviceId, std::int32_t& vlid) const {
  Guard guard(PortLock());
  deviceId = m_srcDevice.lDevID;
  vlid = m_srcDevice.lVLID;
  // The device pair is filled in even when the returned status says the router is not ready.
  return GetStatus();
}

LxStatus CRtrPortOut::GetXPTAndLPRInfo(LxDevDstXPTAndLPRInfo& info) const {
  Guard guard(PortLock());
  info.lSrcDevID = m_srcDevice.lDevID;
  info.lSrcVLID = m_srcDevice.lVLID;
  GetLPR(info.oDstLPR);
  GetSourceLPR(info.oSrcLPR);
  info.eDstStatus = GetStatus();
  return info.eDstStatus;
}

void CRtrPortOut::GetXPTInfo(bool previous, LxDevDstXPTInfo& info) const {
  Guard guard(PortLock());
  if (!previous) {
    info.eDstStatus = GetXPT(info.lSrcDevID, info.lSrcVLID);
    return;
  }
  info.lSrcDevID = m_prevDevice.lDevID;
  info.lSrcVLID = m_prevDevice.lVLID;
  LxStatus status = sLxSuccess;
  // The previous crosspoint is gated by CheckReadyForReads, whereas the current one goes through
  // the stricter-named command check in GetStatus.
  info.eDstStatus = CheckReadyForReads(status) ? m_prevStatus : status;
}

LxStatus CRtrPortOut::GetXPTExtendedInfo(LxOutputXPTExtendedInfo2& info) const {
  Guard guard(PortLock());
  GetLPR(info.oOutputLPR);
  info.eOutputStatus = GetSourceInfo(info.lInput, info.oInputLPR, info.oLogicalInput);
  info.lActualRouterInput = m_actualInput;
  info.oSrc = m_srcDevice;
  return info.eOutputStatus;
}

// Invalidity is kept in the status, not in the valid flag. Invalidating also cuts the source link,
// so validating later does not bring the old crosspoint back: the output restarts without a source
// and with an unknown status.
void CRtrPortOut::SetDstValid(bool valid) {
  Guard guard(PortLock());
  if (valid) {
    if (!IsValid()) SetValid(true);
    if (m_status != sLxInvalidDst) return;
    SetXPT({0, 0}, nullptr, sLxUnknownPortStatus);
  } else {
    if (!IsValid() || m_status == sLxInvalidDst) return;
    SetXPT({0, 0}, nullptr, sLxInvalidDst);
  }
  NotifyAll();
}

// Mode 1 passes NotifyXPT even while the level is offline, where mode 2 would be dropped.
void CRtrPortOut::NotifyAll() {
  NotifyXPT(1);
  NotifyLPR(1);
}

void CRtrPortOut::SetActualInputFromRouter(std::int32_t input) {
  Guard guard(PortLock());
  std::ostringstream echo;
  echo << "Setting actual XPT input " << input;
  if (m_source)
    echo << "(" << m_source->GetPort() << ") for output " << GetPort() << " on level ID " << LevelInfo()->levelId;
  else
    echo << "(NULL) for output " << GetPort();
  echo << " with status " << m_status << " in SetActualInputFromRouter().";
  RtrEcho(echo.str());
  // The echo above is written for repeated reports too, but an unchanged input is neither notified
  // nor recorded again. The source port and the status are left alone here.
  if (input == m_actualInput) return;
  m_actualInput = input;
  NotifyXPT(2);
  CPersistentRtrPort::RecordXPT(*this);
}

std::int32_t CRtrPortOut::GetActualInput() const {
  Guard guard(PortLock());
  return m_actualInput;
}

LxStatus CRtrPortOut::GetSourceInput(std::int32_t& input) const {
  LxLPR lpr{};
  LxRtrPort2 logical{};
  return GetSourceInfo(input, lpr, logical);
}

LxStatus CRtrPortOut::GetSourceLPR(LxLPR& lpr) const {
  std::int32_t input = 0;
  LxRtrPort2 logical{};
  return GetSourceInfo(input, lpr, logical);
}

LxStatus CRtrPortOut::GetSourceInfo(std::int32_t& input, LxLPR& lpr, LxRtrPort2& logicalInput) const {
  Guard guard(PortLock());
  if (!m_source) {
    // Without a source the input reads 0xFFFF (65535) and the source LPR counts as released; the
    // records built in Notify use input 0 for the same case.
    input = kNoSourceInput;
    lpr = {lprLxRelease, 0};
    logicalInput = {0, 0};
    return GetStatus();
  }
  input = m_source->GetPort();
  const LxStatus lprStatus = m_source->GetLPR(lpr);
  logicalInput = m_source->LogicalSrc().oLogicalInput;
  // A failed read of the source's LPR takes precedence over the output status.
  return lprStatus != sLxSuccess ? lprStatus : GetStatus();
}

bool CRtrPortOut::SetXPT(const LxDevIDAndVLID& device, CRtrPortAdvIn* source, LxStatus status) {
  Guard guard(PortLock());
  // Success without a source would claim a crosspoint that does not exist, so it is stored as
  // unknown.
  if ((!source && status == sLxSuccess) || status == sLxInvalidSrc) status = sLxUnknownPortStatus;
  LxDevIDAndVLID newDevice = device;
  if (source) {
    const LxGetLogicalSrcData3 logical = source->LogicalSrc();
    // A complete logical source overrides the caller. Example: device 5/1 is passed, but the
    // source port resolves to 9/2, so 9/2 is stored with the status of that input.
    if (logical.oLogicalSrc.lDevID > 0 && logical.oLogicalSrc.lVLID > 0) {
      newDevice = logical.oLogicalSrc;
      status = logical.eInputPortStatus;
    }
  }
  // The source port is not compared: moving between two inputs with the same device and status
  // returns false, though the link is still swapped below.
  const bool changed = newDevice.lDevID != m_srcDevice.lDevID || newDevice.lVLID != m_srcDevice.lVLID || status != m_status;
  if (changed) {
    // An unknown state is never saved over a known previous one. Example: from unknown to A, A
    // becomes its own previous; then B makes A the previous; then unknown makes B the previous,
    // and a following C leaves B there.
    if (m_status != sLxUnknownPortStatus) {
      m_prevDevice = m_srcDevice;
      m_prevStatus = m_status;
    } else if (m_prevStatus == sLxUnknownPortStatus) {
      m_prevDevice = newDevice;
      m_prevStatus = status;
    }
  }
  SetSourcePort(source);
  m_srcDevice = newDevice;
  if (status == sLxInvalidDst && IsVirtual()) status = sLxSuccess;
  m_status = status;
  m_reportToggle = false;
  return changed;
}

void CRtrPortOut::NotifyXPT(NotifyMode mode) {
  // The port lock from the role's check to the record: the router cannot go standby between them.
  Guard guard(PortLock());
  // MayTell comes last because it can keep a change back for later; a call with another mode or
  // without a sink must not leave one behind.
  if ((mode != 1 && mode != 2) || !Sink() || !MayTell(kWithheldXPT)) return;
  // An active router's offline reads are told whole once it is online again (CRtr::SetOnlineState).
  if (mode == 2 && !LevelInfo()->IsOnline()) return;
  LxLPR sourceLpr{};
  GetSourceLPR(sourceLpr);
  Notify(dncLxXPT, rncLxOutputXPT, m_srcDevice, m_source, sourceLpr, GetStatus());
}

// Skips the mode, online and MayTell checks, so a refusal is never kept back for later: Notify
// drops it if the router is not active.
void CRtrPortOut::NotifyRefusedTake(LxStatus refusal) {
  Guard guard(PortLock());
  LxLPR sourceLpr{};
  GetSourceLPR(sourceLpr);
  Notify(dncLxXPT, rncLxOutputXPT, m_srcDevice, m_source, sourceLpr, refusal);
}

void CRtrPortOut::NotifyLPR(NotifyMode mode) {
  Guard guard(PortLock());  // as NotifyXPT
  if (mode == 0 || !Sink() || !MayTell(kWithheldLPR)) return;
  Notify(dncLxDstLPR, rncLxOutputLPR, {0, 0}, nullptr, StoredLPR(), GetStatus());
}

void CRtrPortOut::Notify(LxDevNotifyCriteria deviceCriteria, LxRtrNotifyCriteria routerCriteria,
                         const LxDevIDAndVLID& device, const CRtrPortAdvIn* source, const LxLPR& lpr, LxStatus status) {
  if (!LevelInfo()->IsActive() || !Sink()) return;
  Guard guard(PortLock());
  LxRtrNotifyData3 record{};
  record.lPhysLvlID = LevelInfo()->levelId;
  record.eCriteria = routerCriteria;
  record.lInput = source ? source->GetPort() : 0;
  record.lOutput = GetPort();
  record.lActualRouterInput = m_actualInput;
  record.oLPR = lpr;
  record.oSrc = device;
  record.ePortStatus = status;
  record.oLogicalInput = source ? source->LogicalSrc().oLogicalInput : LxRtrPort2{0, 0};
  record.eProperty = rnpLxNull;
  Sink()->AddNotify(record);
  // An output with two devices yields three records, one for the router and two for the devices;
  // without devices only the router record goes out.
  for (const LxDevIDAndVLID& own : m_devices) {
    LxDevNotifyData data{};
    data.oNotifyRequest = {own.lDevID, deviceCriteria};
    data.lSrcDevID = device.lDevID;
    data.lSrcVLID = device.lVLID;
    data.lDstDevID = own.lDevID;
    data.lDstVLID = own.lVLID;
    data.oLPR = lpr;
    data.eDstStatus = status;
    Sink()->AddNotify(data);
  }
}

void CRtrPortOut::SetSourcePort(CRtrPortAdvIn* source) {
  Guard guard(PortLock());
  if (source == m_source) return;
  CRtrPortAdvIn* old = m_source;
  // Cleared before the old source is told, so that a call back from RemoveOutput finds the output
  // already detached.
  m_source = nullptr;
  if (old) old->RemoveOutput(this);
  m_source = source;
}

void CRtrPortStdOut::SaveXPT() {
  // Also without a source: the record of the crosspoint it had is then forgotten.
  CPersistentRtrPort::RecordXPT(*this);
}

// Changes the status alone: source, device and previous crosspoint stay. The notification is
// attempted even if the status is the same.
void CRtrPortVirtualOut::SetStatus(LxStatus status) {
  {
    Guard guard(PortLock());
    SetStoredStatus(status);
  }
  NotifyXPT(2);
}
