/*
 * Joins machine-control ports, each of which is an input and an output at once. The output side
 * keeps the source port and the status that gives the port's role; the input side keeps the set of
 * destinations. SetMCXPT, AddPartner and SetRole change the joins and roles, while Free and the
 * drop methods undo them. Each change of partners or locks can lead to UpdatePathLPR, which
 * derives path lock and path protect from the directly joined ports. Crosspoints are therefore
 * changed before path states are worked out, and subscribers are told last.
 */
#include "RtrPortMC.h"

#include <algorithm>
#include <vector>

namespace {

bool IsPathState(LxLockProtRel state) { return state == lprLxPathLock || state == lprLxPathProtect; }
bool IsOwnState(LxLockProtRel state) { return state == lprLxLock || state == lprLxProtect; }
// This and the next two tests are ranges over the status values, so they depend on the order of
// the enumerators: a status placed between the bounds would be counted in.
bool IsTielineStatus(LxStatus status) { return status >= sLxTLOffline && status <= sLxTLFanInBreakaway; }
bool IsMasterStatus(LxStatus status) { return status >= sLxMCPortMasterPointToPoint && status <= sLxMCPortMasterBroadcast; }
bool IsRoleStatus(LxStatus status) {
  return IsMasterStatus(status) || (status >= sLxMCPortSlavePointToPoint && status <= sLxMCPortSlaveBroadcast);
}
bool IsReceiveOnlyStatus(LxStatus status) {
  return status == sLxMCPortMasterReceiveOnly || status == sLxMCPortSlaveReceiveOnly;
}

constexpr const char* kName = "Machine control";

}  // namespace

// The one CRtrPort shared by both sides is a virtual base, so it is initialised here and not by
// the two side constructors.
CRtrPortMC::CRtrPortMC(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink)
    : CRtrPort(level, port, sink, kName), CRtrPortAdvIn(level, port, sink, kName), CRtrPortOut(level, port, sink, kName) {}

// ---- devices and notifications ----

bool CRtrPortMC::AddDev(const LxDevIDAndVLID& device, std::int32_t direction, bool samePort) {
  Guard guard(PortLock());
  // Direction 1 enters the device on the input side and 2 on the output side; samePort adds the
  // other side, and 3 equals 1 with samePort.
  switch (direction) {
    case 3:
      samePort = true;
      [[fallthrough]];
    case 1:
      // The first source device is the one the port reports.
      CRtrPortAdvIn::AddDevice(device, !m_hasSourceDevices);
      if (samePort) CRtrPortOut::AddDevice(device);
      m_hasSourceDevices = true;
      return true;
    case 2:
      // Appended without setting m_hasSourceDevices. If A comes with direction 2 and samePort and
      // B then with direction 1, B still goes in front and is the one reported.
      if (samePort) CRtrPortAdvIn::AddDevice(device, false);
      CRtrPortOut::AddDevice(device);
      return true;
    default:
      if (LevelInfo()->LogAccepts(llmLxErrors))
        LevelInfo()->Log(llmLxErrors, "CRtrPortMC::AddDev(...) called with invalid direction. , Direction = " +
                                          std::to_string(direction));
      return false;
  }
}

void CRtrPortMC::ClearDevices() {
  Guard guard(PortLock());
  CRtrPortAdvIn::ClearDevices();
  CRtrPortOut::ClearDevices();
  // Reset so that the next source device is again put in front.
  m_hasSourceDevices = false;
}

void CRtrPortMC::RegisterDevices(CRtrPhysLvl* level, CDeviceLookup* lookup) const {
  CRtrPortAdvIn::RegisterDevices(level, lookup);
  CRtrPortOut::RegisterDevices(level, lookup);
}

void CRtrPortMC::NotifyAll() {
  NotifyXPT(1);
  NotifyLPR(1);
}

void CRtrPortMC::NotifyLPR(NotifyMode mode) {
  // Both sides announce the change. They share one set of withheld bits, so a change withheld by
  // both is kept once and told through this override for both.
  CRtrPortOut::NotifyLPR(mode);
  CRtrPortAdvIn::NotifyLPR(mode);
}

// ---- joining and freeing ----

bool CRtrPortMC::HasDestinations() const {
  Guard guard(PortLock());
  return !OutputSet().empty();
}

CRtrPortOut* CRtrPortMC::FirstDestination() const {
  Guard guard(PortLock());
  // The set is ordered by address, so this is not necessarily the lowest port number.
  return OutputSet().empty() ? nullptr : *OutputSet().begin();
}

bool CRtrPortMC::IsFree() const { return StoredStatus() == sLxFreeSrc; }
bool CRtrPortMC::IsMaster() const { return IsMasterStatus(StoredStatus()); }

bool CRtrPortMC::IsPartner(const CRtrPortMC* other) const {
  if (!other) return false;
  Guard guard(PortLock());
  // The source is compared by pointer, the destination by port number, and of several destinations
  // just the first counts.
  if (GetSourcePort() == other) return true;
  const CRtrPortOut* first = FirstDestination();
  return first && first->GetPort() == other->GetPort();
}

void CRtrPortMC::SetMCXPT(const LxDevIDAndVLID& device, CRtrPortMC* other, LxStatus status) {
  Guard guard(PortLock());
  // A port joined to itself, a free status, or success without a partner all mean that the port is
  // to be freed. A role status without a partner is still applied.
  if (other == this || status == sLxFreeSrc || (status == sLxSuccess && !other)) {
    Free(2);
    return;
  }
  ApplyXPT(device, other, status, true);
  // Comes after the crosspoint because the path state is derived from the new source.
  UpdatePathLPR(2);
  NotifyXPT(2);
}

void CRtrPortMC::AddPartner(const LxDevIDAndVLID& device, CRtrPortMC* other) {
  Guard guard(PortLock());
  if (other == this) {
    Free(1);
    return;
  }
  // Entered before the role is chosen, so HasDestinations() below already counts the new listener.
  AddOutput(other);
  const LxStatus current = StoredStatus();
  CRtrPortAdvIn* source = GetSourcePort();
  const bool sourceIsOther = source && other && source->GetPort() == other->GetPort();
  LxStatus role = current;
  // A receive-only master with source 8 becomes point-to-point when 8 is added, since both now
  // hear each other, but broadcast when 9 is added. Broadcast roles stay as they are.
  switch (current) {
    case sLxMCPortMasterPointToPoint:
      if (HasDestinations()) role = sLxMCPortMasterBroadcast;
      break;
    case sLxMCPortMasterReceiveOnly:
      role = sourceIsOther ? sLxMCPortMasterPointToPoint : sLxMCPortMasterBroadcast;
      break;
    case sLxMCPortSlavePointToPoint:
      if (HasDestinations()) role = sLxMCPortSlaveBroadcast;
      break;
    case sLxMCPortSlaveReceiveOnly:
      role = sourceIsOther ? sLxMCPortSlavePointToPoint : sLxMCPortSlaveBroadcast;
      break;
    default:
      // A port in no role that gains a listener is its master.
      if (!IsRoleStatus(current)) role = sLxMCPortMasterReceiveOnly;
      break;
  }
  // Without a source the crosspoint is set even if the role stays the same, because the new
  // partner then becomes the source.
  const bool setXpt = role != current || !source;
  if (setXpt) {
    // An existing source and its device are kept and just the role is rewritten.
    if (source) CRtrPortOut::SetXPT(GetSourceDevice(), source, role);
    else ApplyXPT(device, other, role, true);
  }
  UpdatePathLPR(2);
  if (setXpt) NotifyXPT(2);
}

void CRtrPortMC::SetRole(LxStatus status) {
  Guard guard(PortLock());
  if (StoredStatus() == status) return;
  // Source and device are passed back unchanged, so the partners stay and the status alone is new.
  CRtrPortOut::SetXPT(GetSourceDevice(), GetSourcePort(), status);
  NotifyXPT(2);
}

bool CRtrPortMC::HasReceiveOnlySlavesBesides(const CRtrPortMC* other) const {
  Guard guard(PortLock());
  for (const CRtrPortOut* output : OutputSet())
    if (output != other && output->StoredStatus() == sLxMCPortSlaveReceiveOnly) return true;
  return false;
}

bool CRtrPortMC::IsJoinedTo(const CRtrPortMC* other, bool master, bool receiveOnly) const {
  Guard guard(PortLock());
  // No partner, or the port itself, asks whether the port stands alone.
  if (!other || other == this) return IsFree();
  if (!IsPartner(other) || IsMaster() != master) return false;
  const LxStatus status = StoredStatus();
  return IsRoleStatus(status) && IsReceiveOnlyStatus(status) == receiveOnly;
}

bool CRtrPortMC::HasPartnerAndState(const CRtrPortMC* other, LxStatus status) const {
  Guard guard(PortLock());
  const LxStatus mine = StoredStatus();
  // A tieline status or plain success is accepted in place of the requested one; the partner test
  // below then decides.
  if (mine != status && !IsTielineStatus(mine) && mine != sLxSuccess) return false;
  if (mine == sLxFreeSrc) return true;
  if (status != sLxSuccess && !IsRoleStatus(status)) return false;
  const CRtrPortOut* first = FirstDestination();
  // When there is a destination and a partner is given, the first destination decides and the
  // source isn't looked at.
  if (first && other) return first->GetPort() == other->GetPort();
  return GetSourcePort() == other;
}

void CRtrPortMC::Free(NotifyMode mode) {
  Guard guard(PortLock());
  // Emptied first, so SetLogicalSrc below finds no former destinations to refresh.
  ClearOutputs();
  // Mode 0 stops here: source, status and lock state stay as they are.
  if (mode == 0) return;
  SetLogicalSrc({sLxUnknownPortStatus, {0, 0}, {0, 0}});
  const bool changed = CRtrPortOut::SetXPT({0, 0}, nullptr, sLxFreeSrc);
  // A path state comes from the partners and ends with them. A lock or protect set on the port
  // itself survives.
  if (IsPathState(StoredLPR().eState)) SetLPR({lprLxRelease, 0}, mode);
  if (changed) NotifyXPT(mode);
}

void CRtrPortMC::DropPartner(CRtrPortMC* other) {
  Guard guard(PortLock());
  // The source goes first: RemoveOutput frees the port when no partner is left, and would
  // otherwise still see this one.
  if (GetSourcePort() == other) SetSourcePort(nullptr);
  RemoveOutput(other);
}

void CRtrPortMC::DropConnections() {
  Guard guard(PortLock());
  // The destinations go without records, while SetSourcePort reports the source it drops.
  ClearOutputs();
  SetSourcePort(nullptr);
}

// ---- the output set and the source port ----

bool CRtrPortMC::HasOutputs() const {
  Guard guard(PortLock());
  // The source counts as an output too, because a machine-control port also feeds the port it
  // listens to.
  return GetSourcePort() || HasDestinations();
}

void CRtrPortMC::CollectOutputNumbers(std::set<std::int32_t>& numbers) const {
  Guard guard(PortLock());
  if (const CRtrPortAdvIn* source = GetSourcePort()) numbers.insert(source->GetPort());
  CRtrPortAdvIn::CollectOutputNumbers(numbers);
}

LxStatus CRtrPortMC::GetOutputs(std::vector<std::int32_t>& outputs, LxLPR& lpr) const {
  Guard guard(PortLock());
  // Marks where this call's numbers begin, so the search below ignores older entries. With {8}
  // passed in and partner 8 as both source and destination, the result is {8, 8}.
  const std::size_t before = outputs.size();
  const LxStatus status = CRtrPortAdvIn::GetOutputs(outputs, lpr);
  if (status != sLxSuccess) return status;
  // A point-to-point partner is both the source and a fed output: it is listed once.
  if (const CRtrPortAdvIn* source = GetSourcePort())
    if (std::find(outputs.begin() + static_cast<std::ptrdiff_t>(before), outputs.end(), source->GetPort()) == outputs.end())
      outputs.push_back(source->GetPort());
  return status;
}

void CRtrPortMC::AddOutput(CRtrPortOut* output) {
  Guard guard(PortLock());
  CRtrPortAdvIn::AddOutput(output);
  // A released port may take on a path state from the new output. In other states nothing is
  // worked out here; AddPartner does that itself once the role is set.
  if (StoredLPR().eState == lprLxRelease) UpdatePathLPR(2);
}

void CRtrPortMC::RemoveOutput(CRtrPortOut* output) {
  Guard guard(PortLock());
  // Stops here for a port that isn't a destination, so a stray call can't free this one.
  if (!HasOutput(output)) return;
  CRtrPortAdvIn::RemoveOutput(output);
  if (!GetSourcePort() && !HasDestinations() && !IsFree()) Free(2);
  // The output that left may have been the one holding the lock. After Free a path state is
  // already gone and this does nothing.
  if (IsPathState(StoredLPR().eState)) UpdatePathLPR(2);
}

LxStatus CRtrPortMC::GetSourceInfo(std::int32_t& input, LxLPR& lpr, LxRtrPort2& logicalInput) const {
  Guard guard(PortLock());
  logicalInput = {0, 0};
  // The source is preferred and the first destination stands in for it, so a master without a
  // source still reports a partner.
  const CRtrPort* partner = GetSourcePort();
  if (!partner) partner = FirstDestination();
  if (partner) {
    input = partner->GetPort();
    partner->GetLPR(lpr);
  } else {
    input = kNoSourceInput;
    lpr = {lprLxRelease, 0};
  }
  // The status is this port's own; that of the partner's GetLPR is dropped, and lpr then reads as
  // released.
  return GetStatus();
}

void CRtrPortMC::SetSourcePort(CRtrPortAdvIn* source) {
  Guard guard(PortLock());
  if (source == this) source = nullptr;
  const CRtrPortAdvIn* current = GetSourcePort();
  // An unchanged source sends no records. Otherwise the old one is reported dropped before the new
  // one is reported added.
  if (source == current) return;
  if (current) NotifyOutputChange(current->GetPort(), rnpLxOutputDropped);
  CRtrPortOut::SetSourcePort(source);
  if (source) NotifyOutputChange(source->GetPort(), rnpLxOutputAdded);
}

// ---- path lock and path protect ----

LxLPR CRtrPortMC::DestinationLPR() const {
  Guard guard(PortLock());
  LxLPR protect{lprLxRelease, 0};
  for (const CRtrPortOut* output : OutputSet()) {
    LxLPR lpr{};
    output->GetLPR(lpr);
    // Any lock beats any protect. Protect by user 4 followed by lock by user 7 gives {lock, 7};
    // with protects alone the first one met is kept. Path states are skipped, so they don't travel
    // beyond a direct join.
    if (lpr.eState == lprLxLock) return lpr;
    if (lpr.eState == lprLxProtect && protect.eState == lprLxRelease) protect = lpr;
  }
  return protect;
}

bool CRtrPortMC::UpdatePathLPR(NotifyMode mode) {
  Guard guard(PortLock());
  const LxLPR own = StoredLPR();
  // A lock or protect set on the port itself outranks anything derived from its partners.
  if (IsOwnState(own.eState)) return false;
  LxLPR source{lprLxRelease, 0};
  if (const CRtrPortAdvIn* port = GetSourcePort()) port->GetLPR(source);
  const LxLPR destination = DestinationLPR();
  // An old path state starts from release, so it disappears when no partner holds a lock or
  // protect any more.
  LxLPR next = IsPathState(own.eState) ? LxLPR{lprLxRelease, 0} : own;
  // Lock goes before protect, and the source before the destinations within each: source protected
  // by 4 and destination locked by 7 gives {path lock, 7}.
  if (source.eState == lprLxLock) next = {lprLxPathLock, source.lUserID};
  else if (destination.eState == lprLxLock) next = {lprLxPathLock, destination.lUserID};
  else if (source.eState == lprLxProtect) next = {lprLxPathProtect, source.lUserID};
  else if (destination.eState == lprLxProtect) next = {lprLxPathProtect, destination.lUserID};
  // Leads back into SetLPRAndPropagate when the state differs. The exchange between partners ends
  // because an unchanged state stops here and path states aren't derived from other path states.
  return SetLPRIfDifferent(next, mode);
}

bool CRtrPortMC::SetLPRAndPropagate(const LxLPR& lpr, NotifyMode mode) {
  Guard guard(PortLock());
  // Stored silently, so subscribers aren't told of a plain release that a partner's lock turns
  // into a path lock in the next step.
  if (!SetLPR(lpr, 0)) return false;
  if (StoredLPR().eState == lprLxRelease) UpdatePathLPR(mode);
  NotifyLPR(mode);
  // The partners are updated last because they read this port's final state.
  if (CRtrPortAdvIn* source = GetSourcePort()) source->UpdatePathLPR(mode);
  UpdateOutputsPathLPR(mode);
  return true;
}

void CRtrPortMC::UpdateOutputsPathLPR(NotifyMode mode) {
  std::vector<CRtrPortOut*> outputs;
  {
    Guard guard(PortLock());
    // Copied so that the walk doesn't depend on the set staying the same while the outputs update
    // and possibly reach back to this port.
    outputs.assign(OutputSet().begin(), OutputSet().end());
  }
  for (CRtrPortOut* output : outputs) output->UpdatePathLPR(mode);
}
