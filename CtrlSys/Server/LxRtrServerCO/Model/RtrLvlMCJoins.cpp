// Joining the ports of a machine-control level: after a take the router confirmed, and from
// what the router reports of each port.
#include <set>
#include <utility>

#include "RtrPhysLvlMC.h"

// Breaks the port's links from both sides. The partner numbers are copied into a set beforehand,
// so the loop does not depend on links that it is changing. With `free` false the port only loses
// its connections, ready for a join that follows.
LxStatus CRtrPhysLvlMC::ClearMCConnection(CRtrPortMC* port, bool free) {
  if (!port) return sLxInvalidDst;
  std::set<std::int32_t> joined;
  port->CollectOutputNumbers(joined);
  // The partners let go first: a partner left with no link is then freed by its own rules.
  for (std::int32_t n : joined)
    if (CRtrPortMC* partner = GetPort(n); partner && partner != port) partner->DropPartner(port);
  if (free) port->Free(2);
  else port->DropConnections();
  return sLxSuccess;
}

LxStatus CRtrPhysLvlMC::SetXPT(const MCJoin& join, CRtrPortMC* two, CRtrPortMC* one) {
  if (!one) return sLxInvalidDst;
  // A missing port two, or a port joined to itself, is a disconnect of port one.
  if (!two || two == one) return ClearMCConnection(one, true);
  switch (join.mode) {
    case MCJoin::kFirstIsMaster:
    case MCJoin::kFirstIsSlave: {
      const bool oneIsMaster = join.mode == MCJoin::kFirstIsMaster;
      // A point-to-point pair is exclusive, so both ports leave their earlier partners before
      // either gets its new one.
      ClearMCConnection(one, false);
      ClearMCConnection(two, false);
      // Each port is given the other's end and the opposite role: port two gets the destination,
      // port one the source.
      two->SetMCXPT(join.destination, one, oneIsMaster ? sLxMCPortSlavePointToPoint : sLxMCPortMasterPointToPoint);
      one->SetMCXPT(join.source, two, oneIsMaster ? sLxMCPortMasterPointToPoint : sLxMCPortSlavePointToPoint);
      return sLxSuccess;
    }
    case MCJoin::kReceiveOnly:
      // Port two keeps its other links and gains port one as a listener.
      ClearMCConnection(one, false);
      two->AddPartner(join.destination, one);
      one->SetMCXPT(join.source, two, sLxMCPortSlaveReceiveOnly);
      return sLxSuccess;
    default:
      return sLxInvalidArgument;
  }
}

// The output becomes port one and the input port two, so "first" in the mode names means the
// output.
LxStatus CRtrPhysLvlMC::SetMCXPTByNumber(const MCJoin& join) { return SetXPT(join, GetPort(join.input), GetPort(join.output)); }

LxStatus CRtrPhysLvlMC::SetXPT(const LxDevIDAndVLID& device, std::int32_t input, std::int32_t output, LxStatus,
                               bool) {
  return SetMCXPTByNumber({device, {0, 0}, input, output, MCJoin::kFirstIsMaster});
}

// Gives both ends the states the router returned. For a take of input 3 to output 8 with changes
// for 3, 8 and a freed 5, port 5 is cleared and then 3 and 8 are joined with their reported
// states. An end that is not in the list gets sLxFreeSrc.
LxStatus CRtrPhysLvlMC::ApplyMCXPTChanges(const MCJoin& join, const std::vector<LxOutputXPT>& changes) {
  if (changes.empty()) return SetMCXPTByNumber(join);
  CRtrPortMC* out = GetPort(join.output);
  if (!out) return sLxInvalidDst;
  CRtrPortMC* in = GetPort(join.input);
  LxStatus inState = sLxFreeSrc;
  LxStatus outState = sLxFreeSrc;
  for (const LxOutputXPT& change : changes) {
    // In a change list lInput is the number of the port that changed, not its source.
    const std::int32_t port = change.lInput;
    if (port == join.input) inState = change.eOutputStatus;
    if (port == join.output) outState = change.eOutputStatus;
    if (port != join.input && port != join.output && change.eOutputStatus == sLxFreeSrc)
      ClearMCConnectionByNumber(port, true);
  }
  // Decided before the output leaves: re-taking a listener must not cut the master's others.
  const bool keepMaster = join.mode == MCJoin::kReceiveOnly && in && in != out && in->IsMaster() &&
                          in->HasReceiveOnlySlavesBesides(out);
  ClearMCConnection(out, false);
  if (in && keepMaster) {
    in->SetRole(inState);
  } else if (in) {
    ClearMCConnection(in, false);
    in->SetMCXPT(join.destination, out, inState);
  }
  out->SetMCXPT(join.source, in, outState);
  return sLxSuccess;
}

// ---- what the router reports ----

LxStatus CRtrPhysLvlMC::UpdateOutputXPT(std::int32_t n, const LxOutputXPT& xpt, bool notify) {
  CRtrPortMC* port = GetPort(n);
  if (!port) return sLxInvalidDst;
  LxStatus state = xpt.eOutputStatus;
  CRtrPortMC* partner = nullptr;
  // These states come without a usable source, so the partner stays null and the port is kept as
  // unknown.
  if (state == sLxInvalidSrc || state == sLxUnknownSWError) state = sLxUnknownPortStatus;
  else partner = GetPort(xpt.lInput);
  // With `notify` set, a report that changes nothing or that the port holds back ends here; a read
  // without it is applied in full.
  if (notify && (port->HasPartnerAndState(partner, state) || port->HoldsBackReport())) return sLxSuccess;
  if (partner == port || state == sLxFreeSrc) return ClearMCConnection(port, true);
  // A partner that stays the same keeps its link, and only the state is set anew.
  if (!port->IsPartner(partner)) ClearMCConnection(port, false);
  port->SetMCXPT({0, 0}, partner, state);
  return sLxSuccess;
}

LxStatus CRtrPhysLvlMC::UpdateOutputXPTAndLPR(std::int32_t n, const LxOutputXPTAndLPR& xpt, bool notify) {
  // Done before the crosspoint and apart from it, so a new lock or protect is taken even when the
  // crosspoint is dropped as unchanged.
  if (CRtrPortMC* port = GetPort(n)) port->SetLPRAndPropagate(xpt.oLPR, 1);
  return UpdateOutputXPT(n, {xpt.lInput, xpt.eOutputStatus}, notify);
}

LxStatus CRtrPhysLvlMC::UpdateKM4471MCXPT(std::int32_t n, const LxKM4471MCXPT& xpt, bool notify) {
  CRtrPortMC* port = GetPort(n);
  if (!port) return sLxInvalidDst;
  CRtrPortMC* partner = GetPort(xpt.lInput);
  // A card with reversed roles reports its masters as not in use as a source.
  const bool master = (xpt.eInUseAsSrc == lxbTrue) != m_reverseSrcDst;
  const bool receiveOnly = xpt.eReceiveOnly == lxbTrue;
  if (notify && (port->IsJoinedTo(partner, master, receiveOnly) || port->HoldsBackReport())) return sLxSuccess;
  CRtrPortMC* one = port;
  CRtrPortMC* two = partner;
  std::int32_t mode = master ? MCJoin::kFirstIsMaster : MCJoin::kFirstIsSlave;
  // SetXPT wants the listener as port one. If port 4 reports itself as a receive-only master with
  // partner 9, the swap makes 9 port one and 4 port two, so that 4 keeps its other listeners.
  if (receiveOnly) {
    mode = MCJoin::kReceiveOnly;
    if (master) std::swap(one, two);
  }
  return SetXPT({{0, 0}, {0, 0}, 0, 0, mode}, two, one);
}
