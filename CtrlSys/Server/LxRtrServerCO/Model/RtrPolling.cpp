/*
 * Polls the router for crosspoints in three ways and passes what it reports to the levels. One way
 * reads blocks of outputs level by level, one reads all levels of a single output at a time, and
 * one asks only for changes. MakeRtrForControlPoint picks the way from what the control point
 * supports. In the first two, each call does one small step and a cursor remembers where to go on;
 * OnLevelsReady has to set that cursor first. Until the initial sweep is done, their sweep reads
 * update ports without notification.
 */
#include "RtrPolling.h"

#include <atomic>

#include "RtrControlPt.h"
#include "RtrControllerState.h"
#include "RtrPhysLvl.h"
#include "RtrReadCommands.h"
#include "Utilities/Log/LogCaught.h"

// ---- blocks of outputs, level by level ----

void CRtrWithSingleLvlControl::OnLevelsReady() {
  Reset(m_active);
  Reset(m_standby);
}

void CRtrWithSingleLvlControl::Reset(PollCursor& cursor) const {
  cursor.levelIndex = 0;
  cursor.nextOutput = Levels().empty() ? 0 : Levels().front()->Info().outputStart.load();
}

// Returns how many outputs to read next, with 0 for nothing to do. Clipping keeps a block inside
// its level: with a block size of 64, a last output of 100 and the cursor at 65, it gives 36.
// Without clipping it is a single output.
std::int32_t CRtrWithSingleLvlControl::BlockSize(const PollCursor& cursor, bool clip) {
  const std::int32_t block = ControlPtMgr().GetBackgroundStatusBlockSize();
  if (block <= 0 || cursor.levelIndex >= Levels().size()) return 0;
  if (!clip) return 1;
  const std::int32_t remaining = Levels()[cursor.levelIndex]->Info().outputEnd - cursor.nextOutput + 1;
  return std::max(0, std::min(block, remaining));
}

// Needs a valid level index, which a BlockSize above 0 guarantees. From 65, a step of 36 reaches
// 101, past a last output of 100, so the cursor moves to the start of the next level. True means
// that the last level was finished and the cursor is back at the first.
bool CRtrWithSingleLvlControl::Advance(PollCursor& cursor, std::int32_t n) const {
  cursor.nextOutput += n;
  if (cursor.nextOutput <= Levels()[cursor.levelIndex]->Info().outputEnd) return false;
  bool wrapped = false;
  if (++cursor.levelIndex >= Levels().size()) {
    cursor.levelIndex = 0;
    wrapped = true;
  }
  cursor.nextOutput = Levels()[cursor.levelIndex]->Info().outputStart;
  return wrapped;
}

LxStatus CRtrWithSingleLvlControl::PerformBackgroundStatus() {
  const bool controllerActive = ControllerState().GetControllerActive();
  // Full blocks are read only while this controller is active; otherwise each call reads one
  // output.
  const std::int32_t n = BlockSize(m_active, controllerActive);
  if (n == 0) return sLxSuccess;
  CRtrPhysLvl& level = *Levels()[m_active.levelIndex];
  const LxStatus status = level.ReadStatusBlock(ControlPtMgr(), m_active.nextOutput, n, InitialSweepDone());
  if (ControlPtMgr().ActiveSupportsGetChanges() && controllerActive) {
    for (const auto& each : Levels()) {
      // Caught level by level, so that a failure on one level neither keeps the others from being
      // read nor stops the cursor below. Returned statuses are ignored, since a level may not
      // support this read.
      try {
        each->ReadXPTAndLPRChanges(ControlPtMgr());
      } catch (...) {
        Log().Log(llmLxWarnings, "CRtrWithSingleLvlControl::PerformBackgroundStatus(). GetChanges failure: " +
                                     lx::CaughtExceptionText());
      }
    }
  }
  // After a failure the cursor stays put, and the next call reads the same block again.
  if (status == sLxSuccess) {
    const bool wrapped = Advance(m_active, n);
    // Also the sweep of the read that brings the router online (its state is set after the
    // read): its outputs were told, or kept back for the role or for the router's going online,
    // and a second sweep that tells every output again would tell unchanged crosspoints as news.
    if (!InitialSweepDone()) SetInitialSweep(wrapped);
  }
  return status;
}

// Runs on its own cursor, so polling the standby does not disturb the sweep of the active side.
// Only the status is used here; no level is updated.
LxStatus CRtrWithSingleLvlControl::PerformStbyBackgroundStatus() {
  const std::int32_t n = BlockSize(m_standby, false);
  if (n == 0) return sLxSuccess;
  CRtrCommandGetOutputXPTs read(&Log(), Levels()[m_standby.levelIndex]->GetLevelNumber(), m_standby.nextOutput, n);
  const LxStatus status = ControlPtMgr().ExecuteCommandOnStandby(read);
  if (status == sLxSuccess) Advance(m_standby, n);
  return status;
}

LxStatus CRtrWithSingleLvlControl::PerformGetStateOfAllLevels() {
  SetInitialSweep(false);
  LxStatus status = sLxSuccess;
  for (const auto& level : Levels()) {
    status = level->ReadLvlInfoFromRtr(ControlPtMgr());
    if (status != sLxSuccess) return status;
  }
  return PerformBackgroundStatus();
}

// ---- all levels of one output at a time ----

namespace {

// Spreads the first re-reads of newly invalid outputs over different passes.
std::atomic<std::int32_t> g_skipCounter{0};

}  // namespace

// The range spans all levels: outputs 1 to 128 on one and 1 to 64 on another give a sweep from 1
// to 128.
void CRtrWithMultiLvlControl::OnLevelsReady() {
  m_highest = 0;
  m_lowest = 9999999;
  for (const auto& level : Levels()) {
    m_highest = std::max(m_highest, level->Info().outputEnd.load());
    m_lowest = std::min(m_lowest, level->Info().outputStart.load());
  }
  m_nextOutput = m_lowest;
}

LxStatus CRtrWithMultiLvlControl::GetSingleDstXPTStatus(std::int32_t output, bool notify) {
  const auto skipped = m_skip.find(output);
  // An output the router called invalid is passed over until its count reaches 3. A starting count
  // of 0 skips three passes and 3 skips none; from then on it is read on every pass until it
  // succeeds.
  if (skipped != m_skip.end() && skipped->second < 3) {
    ++skipped->second;
    return sLxSuccess;
  }
  std::vector<LxLvlNumAndPortNum> entries;
  CRtrCommandGetMultiLevelOutputXPT read(&Log(), output, entries);
  LxStatus status = ControlPtMgr().ExecuteCommand(read);
  if (status == sLxSuccess) {
    // erase returns nonzero only if the output was marked invalid, so the levels are told of its
    // return once and not on every read.
    if (m_skip.erase(output) != 0)
      for (const auto& level : Levels()) level->SetOutputValid(output, true);
    for (const LxLvlNumAndPortNum& entry : entries)
      if (CRtrPhysLvl* level = GetPhysLvlByNumber(entry.lLvlNum))
        level->UpdateOutputXPT(output, {entry.lPortNum, sLxSuccess}, notify);
  } else if (status == sLxInvalidDst) {
    if (m_skip.find(output) == m_skip.end()) {
      m_skip[output] = g_skipCounter.fetch_add(1) % 4;
      for (const auto& level : Levels()) level->SetOutputValid(output, false);
    }
    // Reported as success so that the sweep moves on; any other failure would hold the cursor at
    // this output.
    status = sLxSuccess;
  }
  return status;
}

LxStatus CRtrWithMultiLvlControl::PerformBackgroundStatus() {
  const LxStatus status = GetSingleDstXPTStatus(m_nextOutput, InitialSweepDone());
  if (status == sLxSuccess && ++m_nextOutput > m_highest) {
    m_nextOutput = m_lowest;
    SetInitialSweep(true);
  }
  return status;
}

LxStatus CRtrWithMultiLvlControl::PerformGetStateOfAllLevels() {
  // Starts again at the lowest output, so that the quiet sweep covers the whole range before
  // notification resumes.
  m_nextOutput = m_lowest;
  SetInitialSweep(false);
  return PerformBackgroundStatus();
}

// ---- only the changes the router reports ----

void CRtrWithXPTChangeControl::OnLevelsReady() {
  for (const auto& level : Levels()) level->SetXPTChangeControl(true);
}

// One read covers all levels, and each entry names its own. Outputs {5, 9} with ports {12, -1} put
// output 5 on input 12 and give output 9 an unknown status. Entries for a level number not held
// here are skipped.
LxStatus CRtrWithXPTChangeControl::ReadXPTChanges(bool onStandby) {
  std::vector<std::int32_t> outputs;
  std::vector<LxLvlNumAndPortNum> entries;
  CRtrCommandGetXPTUpdates read(&Log(), outputs, entries);
  const LxStatus status = onStandby ? ControlPtMgr().ExecuteCommandOnStandby(read) : ControlPtMgr().ExecuteCommand(read);
  if (status != sLxSuccess) return status;
  for (std::size_t i = 0; i < outputs.size() && i < entries.size(); ++i) {
    CRtrPhysLvl* level = GetPhysLvlByNumber(entries[i].lLvlNum);
    if (!level) continue;
    const LxOutputXPT xpt = entries[i].lPortNum == -1 ? LxOutputXPT{0, sLxUnknownPortStatus}
                                                      : LxOutputXPT{entries[i].lPortNum, sLxSuccess};
    level->UpdateOutputXPT(outputs[i], xpt, true);
  }
  return status;
}

LxStatus CRtrWithXPTChangeControl::PerformStbyBackgroundStatus() {
  if (ControlPtMgr().ActiveProtocol() != lxrpQvxTessel) return sLxFeatureNotSupported;
  return ReadXPTChanges(true);
}

// Support for multi-level reads is tested first, so it wins when a control point offers change
// reports as well. Level-by-level polling is the fallback.
std::unique_ptr<CRtr> MakeRtrForControlPoint(const CRtrControlPt& controlPoint, std::int32_t routerId,
                                             IUnknown* database, IRtrControllerState* controllerState) {
  if (controlPoint.SupportsMultiLvl())
    return std::make_unique<CRtrWithMultiLvlControl>(routerId, database, controllerState);
  if (controlPoint.SupportsXPTChange())
    return std::make_unique<CRtrWithXPTChangeControl>(routerId, database, controllerState);
  return std::make_unique<CRtrWithSingleLvlControl>(routerId, database, controllerState);
}
