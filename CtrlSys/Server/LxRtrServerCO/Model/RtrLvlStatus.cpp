// Reading a level's crosspoints and ranges back from the router.
#include <algorithm>
#include <sstream>

#include "RtrControlPtMgr.h"
#include "RtrPhysLvl.h"
#include "RtrPhysLvlMC.h"
#include "RtrReadCommands.h"

namespace {

// Runs a block read and hands each answer to `apply` with its output number.
template <typename Read, typename Apply>
LxStatus ReadBlock(CRtrControlPtMgr& manager, Read& read, std::int32_t first, Apply apply) {
  // On failure nothing is applied and the level keeps what it knew. Answers are numbered by their
  // place: with `first` 32, the third answer belongs to output 34.
  const LxStatus status = manager.ExecuteCommand(read);
  if (status != sLxSuccess) return status;
  const auto& answers = read.Answers();
  for (std::size_t i = 0; i < answers.size(); ++i) apply(first + static_cast<std::int32_t>(i), answers[i]);
  return status;
}

}  // namespace

// Lock or protect in the router, even just one of them, calls for the combined read. The results
// of the single updates are not looked at, so one refused output does not fail the block.
LxStatus CRtrPhysLvl::ReadStatusBlock(CRtrControlPtMgr& manager, std::int32_t first, std::int32_t count, bool notify) {
  if (!m_info.OutputLPRAnyInRouter()) {
    CRtrCommandGetOutputXPTs read(m_info.log, m_info.levelNumber, first, count);
    return ReadBlock(manager, read, first,
                     [&](std::int32_t output, const LxOutputXPT& xpt) { UpdateOutputXPT(output, xpt, notify); });
  }
  // Lock and protect kept in the router come back with the crosspoints.
  CRtrCommandGetOutputXPTsAndLPRs read(m_info.log, m_info.levelNumber, first, count);
  return ReadBlock(manager, read, first, [&](std::int32_t output, const LxOutputXPTAndLPR& xpt) {
    UpdateOutputXPTAndLPR(output, xpt, notify);
  });
}

// Refuses ranges that are negative or reversed, and ranges without a port in common with the
// configuration. Both ends are inclusive. With inputs configured as 0 - 63, a report of 64 - 127
// fails, while 32 - 127 passes and NarrowToRouter then makes it 32 - 63.
bool CRtrPhysLvl::CheckLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info, CRtrControlPtMgr&) {
  std::ostringstream text;
  text << "Level information for Level ID " << m_info.levelId << " (# " << m_info.levelNumber
       << " ) read from the router";
  bool ok = info.lInputStart >= 0 && info.lInputEnd >= info.lInputStart && info.lOutputStart >= 0 &&
            info.lOutputEnd >= info.lOutputStart;
  if (!ok) {
    text << " is invalid. Info read from router";
  } else if (m_info.cfgInputEnd < info.lInputStart || info.lInputEnd < m_info.cfgInputStart ||
             m_info.cfgOutputEnd < info.lOutputStart || info.lOutputEnd < m_info.cfgOutputStart) {
    text << " can not be matched with LX4000. Info read from router";
    ok = false;
  }
  text << " is: Input Range " << info.lInputStart << " - " << info.lInputEnd << ", Output Range " << info.lOutputStart
       << " - " << info.lOutputEnd;
  Log(ok ? llmLxDebug : llmLxErrors, text.str());
  return ok;
}

namespace {

// Brings one active bound to what the router reports, never wider than the configuration;
// true when it narrowed.
struct Bound {
  // A reference to the level's own bound, so assigning to it changes the range in use.
  std::atomic<std::int32_t>& active;
  std::int32_t configured;
  std::int32_t reported;
  bool isStart;
};

}  // namespace

// Treats the four bounds one by one. Ports outside the router's range are marked invalid, not
// removed, so they can return once the router covers the configured bound again. Outputs
// configured as 0 - 127 and reported as 0 - 63 set the end to 63, make 64 - 127 invalid and return
// true.
bool CRtrPhysLvl::NarrowToRouter(const LxPhysLvlInfoFromRtr& reported) {
  bool changed = false;
  const auto apply = [&](bool inputs, Bound bound) {
    // Compared with the configuration, not with the bound in use, so a narrower router gives true
    // on every read and not just on the first.
    const bool narrower = bound.isStart ? bound.configured < bound.reported : bound.reported < bound.configured;
    if (narrower) {
      bound.active = bound.reported;
      if (bound.isStart) SetPortsValid(inputs, bound.configured, bound.reported - 1, false);
      else SetPortsValid(inputs, bound.reported + 1, bound.configured, false);
      changed = true;
    } else if (bound.active != bound.configured) {
      // The old bound marks the edge of the ports to bring back, so they are made valid before it
      // is overwritten below.
      if (bound.isStart) SetPortsValid(inputs, bound.configured, bound.active, true);
      else SetPortsValid(inputs, bound.active, bound.configured, true);
      bound.active = bound.configured;
    }
  };
  apply(true, {m_info.inputStart, m_info.cfgInputStart, reported.lInputStart, true});
  apply(true, {m_info.inputEnd, m_info.cfgInputEnd, reported.lInputEnd, false});
  apply(false, {m_info.outputStart, m_info.cfgOutputStart, reported.lOutputStart, true});
  apply(false, {m_info.outputEnd, m_info.cfgOutputEnd, reported.lOutputEnd, false});
  return changed;
}

LxStatus CRtrPhysLvl::ReadLvlInfoFromRtr(CRtrControlPtMgr& manager) {
  CRtrCommandGetPhysLvlInfo read(m_info.log, m_info.levelNumber);
  const LxStatus status = manager.ExecuteCommand(read);
  // A router without this command cannot contradict the configuration, so the level is accepted
  // with the ranges it has, but without its chop interval.
  if (status == sLxFeatureNotSupported || status == sLxFeatureNotConfigured) {
    SetValid(true);
    m_info.chopIntervalEnabled = false;
    return sLxSuccess;
  }
  if (status != sLxSuccess) {
    SetValid(false);
    return status;
  }
  // A copy, because the check may tighten it: a machine-control level cuts the ranges, and
  // NarrowToRouter has to work with the cut ones.
  LxPhysLvlInfoFromRtr info = read.GetInfo();
  m_info.controlCardType = info.lCntrlCardType;
  // This function only ever switches the chop interval off; a later read with another card type
  // does not bring it back.
  if (IsDoubleReportingCard(info.lCntrlCardType)) m_info.chopIntervalEnabled = false;
  if (!CheckLvlInfoFromRtr(info, manager)) return sLxInvalidLevel;
  const bool changed = NarrowToRouter(info);
  std::ostringstream text;
  text << "LX4000 configuration for Level ID " << m_info.levelId << " (# " << m_info.levelNumber << " )";
  if (changed) {
    text << " does not match the configuration read from the router. LX4000 has been changed to match the router.  "
            "Input Range "
         << m_info.inputStart << " - " << m_info.inputEnd << ", Output Range " << m_info.outputStart << " - "
         << m_info.outputEnd;
    Log(llmLxErrors, text.str());
  } else {
    text << " matches the configuration read from the router.";
    Log(llmLxSystemEvents, text.str());
  }
  SetValid(true);
  return sLxSuccess;
}

// ---- machine-control levels ----

LxStatus CRtrPhysLvlMC::ReadStatusBlock(CRtrControlPtMgr& manager, std::int32_t first, std::int32_t count,
                                        bool notify) {
  // The KM4471 has its own block command, whose answers also tell the master and receive-only
  // roles.
  if (!IsKM4471()) return CRtrPhysLvl::ReadStatusBlock(manager, first, count, notify);
  CRtrCommandGetKM4471XPTs read(Info().log, GetLevelNumber(), first, count);
  return ReadBlock(manager, read, first,
                   [&](std::int32_t port, const LxKM4471MCXPT& xpt) { UpdateKM4471MCXPT(port, xpt, notify); });
}

// The base check runs first, so that it judges and logs the ranges as the router sent them, before
// they are cut below.
bool CRtrPhysLvlMC::CheckLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info, CRtrControlPtMgr& manager) {
  if (!CRtrPhysLvl::CheckLvlInfoFromRtr(info, manager)) return false;
  // Only the ports that are both a source and a destination in the router can be joined.
  info.lInputStart = info.lOutputStart = std::max(info.lInputStart, info.lOutputStart);
  // Sources 0 - 31 and destinations 16 - 63 leave 16 - 31 for both directions.
  info.lInputEnd = info.lOutputEnd = std::min(info.lInputEnd, info.lOutputEnd);
  if (IsKM4471()) {
    CRtrCommandGetKM4471ReverseSrcDstFlag read(Info().log, GetLevelNumber());
    // If the flag cannot be read, the earlier value stays and the level is not refused for it.
    if (manager.ExecuteCommand(read) == sLxSuccess) m_reverseSrcDst = read.GetFlag();
  }
  // Without reversed roles the level counts as shared control whatever was set before; with them
  // the setting is left alone.
  if (!m_reverseSrcDst) Info().sharedControl = true;
  return true;
}
