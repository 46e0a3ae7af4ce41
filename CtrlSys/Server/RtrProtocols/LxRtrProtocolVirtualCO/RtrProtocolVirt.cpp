/*
 * Applies takes to the virtual levels in memory, hands the changed outputs of persistent levels
 * over for saving, and lets the caller wait for those saves separately. SetOutputXPTs and
 * SetOutputChop note their saves under the calling thread, for WaitForTakesSaved;
 * SetOutputXPTsUnsaved files them under a call number, for WaitCallSaved. Both records are guarded
 * by m_savesLock, which is not held during the disk wait. Before crosspoints are read or taken,
 * those whose save failed are put back, and a read on an inactive controller first copies the
 * partner's takes.
 */
#include "LxRtrProtocolVirtualCO/RtrProtocolVirt.h"

#include <algorithm>
#include <utility>

#include "LxRtrProtocolVirtualCO/VirtualMCRtrLvl.h"
#include "LxRtrProtocolVirtualCO/VirtualProfileRtrLvl.h"
#include "Utilities/Core/LogLine.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

// Per-take bookkeeping of a batch.
struct BatchTally {
  int changes = 0;
  // Both flags can be set in one batch, which is then answered as a partial success.
  bool success = false;
  bool failure = false;
};

}  // namespace

RtrProtocolVirt::RtrProtocolVirt()
    : m_controllerState("RtrProtocolVirt", LxControllerStateReaderWriter::FirstPoll::kAtOnce), m_partner(Log(), VirtualPartnerCopyFlags::Process()) {}

// Each level is saved before it is destroyed, and one level is finished before the next begins.
RtrProtocolVirt::~RtrProtocolVirt() {
  for (auto& level : m_levels) {
    level->SaveXPTsToFile();
    level.reset();
  }
}

LxStatus RtrProtocolVirt::Initialize(std::int32_t controlPointID, const std::string& initString) {
  m_controllerState.AppendClientId(controlPointID);
  SetInitString(initString);
  return sLxSuccess;
}

// Any signal type other than machine control and device profile gets an XY level, persistent or
// not; whether its takes are saved is decided later, in NoteChanged.
std::unique_ptr<VirtualRtrLvl> RtrProtocolVirt::MakeLevel(const LxPhysLvlInfo3& info) {
  switch (info.lSignalType) {
    case lx::virtualrtr::kSignalMachineControl:
      return std::make_unique<VirtualMCRtrLvl>(info);
    case lx::virtualrtr::kSignalDeviceProfile:
      return std::make_unique<VirtualProfileRtrLvl>(info, &Log());
    default:
      return std::make_unique<VirtualXYRtrLvl>(info, &Log());
  }
}

// A refused level is only logged: nothing is returned, and the levels already held stay as they
// are. The range check comes before MakeLevel, so no level object is built for ranges that cannot
// be held.
void RtrProtocolVirt::AddLvl(const LxPhysLvlInfo3& info) {
  const std::string number = std::to_string(info.lLvlNum);
  if (m_byNumber.contains(info.lLvlNum)) {
    Log().Log(llmLxErrors, "Attempt to add level # " + number +
                               " which already exists in this virtual control point. Virtual control points can only "
                               "support one level with the same level number.");
    return;
  }
  if (!lx::virtualrtr::HasUsableRanges(info)) {
    Log().Log(llmLxErrors, "Level # " + number + " not added: its port ranges (inputs " +
                               std::to_string(info.lInputStart) + " to " + std::to_string(info.lInputEnd) +
                               ", outputs " + std::to_string(info.lOutputStart) + " to " +
                               std::to_string(info.lOutputEnd) + ") cannot be held.");
    return;
  }
  std::unique_ptr<VirtualRtrLvl> level = MakeLevel(info);
  LogRestored(*level);
  // m_levels owns the level; the maps hold plain pointers to it, which stay valid when the vector
  // grows because the object itself does not move. They are taken before the move, which leaves
  // the local pointer null.
  m_byNumber[info.lLvlNum] = level.get();
  m_byID.emplace(info.lLvlID, level.get());
  m_levels.push_back(std::move(level));
  Log().Log(llmLxSystemEvents, "Added level # " + number);
}

// Machine control and device profile levels are passed over without a line. For the others, a
// missing file is normal for a new level, while an unloaded one that is not new counts as an error
// only on a persistent level.
void RtrProtocolVirt::LogRestored(const VirtualRtrLvl& level) {
  const LxPhysLvlInfo3& info = level.GetLvlInfo();
  if (info.lSignalType == lx::virtualrtr::kSignalMachineControl || info.lSignalType == lx::virtualrtr::kSignalDeviceProfile) {
    return;
  }
  const std::string id = std::to_string(info.lLvlID);
  if (level.IsLoaded()) {
    Log().Log(llmLxSystemEvents, "Initialized crosspoints from file " + id);
  } else if (level.IsNew()) {
    Log().Log(llmLxSystemEvents, "No crosspoint file for level " + id + " yet: its crosspoints start from their defaults");
  } else {
    // A level kept on disk whose file is there but cannot be read, or holds no line, lost its crosspoints.
    const bool persistent = info.lSignalType == lx::virtualrtr::kSignalPersistentXY;
    Log().Log(persistent ? llmLxErrors : llmLxSystemEvents, "Failed to initialize crosspoints from file " + id);
  }
}

// Returns null for an unknown number. The lookup uses find because operator[] would add an empty
// entry, and AddLvl would then refuse that number as already present.
VirtualRtrLvl* RtrProtocolVirt::FindLevel(std::uint32_t levelNumber) {
  const auto it = m_byNumber.find(static_cast<std::int32_t>(levelNumber));
  return it == m_byNumber.end() ? nullptr : it->second;
}

// Has to run before current inputs are looked at. Say output 5 held input 2 and a take of 7 failed
// to save: without the undo, a new take of 7 would find 7 already there, count as no change, and
// be reverted by a later undo.
void RtrProtocolVirt::UndoFailedSaves() {
  for (const auto& level : m_levels) level->UndoUnsavedTakes();
}

// Does nothing while this controller is active. Otherwise the partner's takes go through the same
// path as a caller's, but their statuses and saves are discarded, so they never show up in
// WaitForTakesSaved or WaitCallSaved.
void RtrProtocolVirt::FollowPartner() {
  if (m_controllerState.GetControllerActive()) return;
  // Nobody waits for the copies' saves: the store's thread writes them.
  m_partner.Step(m_levels, [this](std::span<const LxShareRtrXPT> takes) {
    std::vector<LxStatus> statuses(takes.size(), sLxSuccess);
    std::vector<LevelSave> saves;
    int changes = 0;
    ApplyTakesLogged(takes, statuses, saves, changes, "RtrProtocolVirt::FollowPartner");
  });
}

// The common frame of the crosspoint reads. The partner's takes and the undo come first, so a read
// can change crosspoints before it reports them. Running out of memory is passed on to the caller;
// any other exception is logged and becomes sLxFailed.
template <class Read>
LxStatus RtrProtocolVirt::ReadLevel(std::int32_t level, const char* context, Read&& read) {
  try {
    FollowPartner();
    UndoFailedSaves();
    VirtualRtrLvl* found = FindLevel(static_cast<std::uint32_t>(level));
    return found == nullptr ? sLxInvalidLevel : read(*found);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    Log().Log(llmLxSystemEvents, lx::CaughtExceptionLine(context));
    return sLxFailed;  // nothing was read
  }
}

LxStatus RtrProtocolVirt::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  return ReadLevel(level, "RtrProtocolVirt::GetOutputXPTs",
                   [&](VirtualRtrLvl& found) { return found.GetOutputXPTs(startOutput, xpts); });
}

LxStatus RtrProtocolVirt::GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                               std::span<LxOutputXPTAndLPR> entries) {
  return ReadLevel(level, "RtrProtocolVirt::GetOutputXPTsAndLPRs_Internal()",
                   [&](VirtualRtrLvl& found) { return found.GetOutputXPTsAndLPRs(startOutput, entries); });
}

LxStatus RtrProtocolVirt::SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1,
                                        std::int32_t input2, std::int32_t output, std::int32_t chopInterval) {
  UndoFailedSaves();
  VirtualRtrLvl* found = FindLevel(static_cast<std::uint32_t>(level));
  if (found == nullptr) return sLxInvalidLevel;
  const LxStatus status = found->SetChop(userID, input1, input2, output, chopInterval);
  if (status == sLxSuccess) {
    std::map<std::int32_t, ChangedOutputs> toSave;
    NoteChanged(*found, output, 0, toSave);  // the call's one take
    // The map stays empty unless the level is persistent, so a chop on another level leaves
    // nothing to wait for.
    if (!toSave.empty()) NoteUnsaved(SaveLevels(toSave), 1);
  }
  return status;
}

LxStatus RtrProtocolVirt::SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t userID, std::int32_t level,
                                                   const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) {
  UndoFailedSaves();
  VirtualRtrLvl* found = FindLevel(static_cast<std::uint32_t>(level));
  return found == nullptr ? sLxInvalidLevel : found->SetMCXPTAndReturnChanges(userID, take, changed);
}

LxStatus RtrProtocolVirt::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  VirtualRtrLvl* found = FindLevel(static_cast<std::uint32_t>(level));
  return found == nullptr ? sLxInvalidLevel : found->GetPhysLvlInfoFromRtr(info);
}

// Each record gets its own status, and one that fails does not stop the rest. Two successes and
// one failure give sLxPartialSuccess; without a single success, as with no records at all, the
// answer is sLxFailed.
LxStatus RtrProtocolVirt::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) {
  bool success = false;
  bool failure = false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const LxShareRtrSetLPR& record = records[i];
    VirtualRtrLvl* found = FindLevel(record.ulLvl);
    statuses[i] = found == nullptr ? sLxInvalidLevel
                                   : found->SetLPR(static_cast<std::int32_t>(record.oLPR.ulID),
                                                   static_cast<std::int32_t>(record.ulPortNum),
                                                   static_cast<std::int32_t>(record.oLPR.ulState));
    (statuses[i] == sLxSuccess ? success : failure) = true;
  }
  if (!success) return sLxFailed;
  return failure ? sLxPartialSuccess : sLxSuccess;
}

// Takes are applied in order, each seeing the result of those before it: with output 4 on input 1,
// takes of 2 and then 3 are both changes. Saves are handed over once, after the loop, so a level
// touched by many takes gets a single batch. The statuses line up with the takes by index, which
// WaitCallSaved relies on later.
LxStatus RtrProtocolVirt::ApplyTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                                     std::vector<LevelSave>& saves, int& changes) {
  // A line a take: the call's lines go to the log together when it returns.
  const CLogFileManager2::Batch lines(Log());
  UndoFailedSaves();
  std::map<std::int32_t, ChangedOutputs> toSave;
  BatchTally tally;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const LxShareRtrXPT& take = takes[i];
    const auto input = static_cast<std::int32_t>(take.ulInput);
    const auto output = static_cast<std::int32_t>(take.ulOutput);
    VirtualRtrLvl* level = FindLevel(take.ulLvl);
    if (level == nullptr) {
      Log().Log(llmLxSystemEvents, "RtrProtocolVirt::SetOutputXPTs: poLvl not valid, " + std::to_string(take.ulLvl));
      statuses[i] = sLxInvalidLevel;
      tally.failure = true;
      continue;
    }
    // The current input decides whether there is anything to set; an output that cannot be read is
    // answered with the read's own status.
    LxOutputXPT current;
    const LxStatus read = level->GetOutputXPTs(output, {&current, 1});
    if (read != sLxSuccess) {
      statuses[i] = read;
      continue;
    }
    // Such a take sets neither tally flag, so a batch made only of them returns sLxFailed.
    if (input == 0) continue;  // not applied; its status entry stays as the caller set it
    LxStatus status = sLxSuccess;
    if (current.lInput != input) {  // all 32 bits: input 65537 is not input 1
      if (Log().IsLevelEnabled(llmLxSystemEvents)) {
        Log().Log(llmLxSystemEvents, lx::ComposeLogLine({"Current Input = ", current.lInput, " for destination:", output,
                                                         " and new input = ", input}));
      }
      // A take of the input already present skips this call and is answered as a success.
      status = level->ValidateAndSetXPT(static_cast<std::int32_t>(take.ulLprID), input, output);
      ++tally.changes;
    }
    statuses[i] = status;
    // A take of the input whose save is under way is saved again: should that save fail, this
    // take is not undone with it.
    if (status == sLxSuccess && (current.lInput != input || level->IsSaveUnsettled(output, input))) {
      NoteChanged(*level, output, i, toSave);
    }
    if (status == sLxSuccess) {
      tally.success = true;
    } else {
      tally.failure = true;
      if (Log().IsLevelEnabled(llmLxSystemEvents)) {
        Log().Log(llmLxSystemEvents, "Status for standard destination:" + std::to_string(output) +
                                         " and new input = " + std::to_string(input) + " is:" + std::to_string(status));
      }
    }
  }
  // When nothing needs saving, saves is left untouched and the caller has no disk wait.
  if (!toSave.empty()) saves = SaveLevels(toSave);
  changes = tally.changes;
  const std::string count = std::to_string(takes.size());
  if (tally.success && tally.failure) {
    Log().Log(llmLxSystemEvents, "Only partial success in RtrProtocolVirt::SetOutputXPTs: lCount = " + count);
    return sLxPartialSuccess;
  }
  if (tally.success) return sLxSuccess;
  Log().Log(llmLxSystemEvents, "Status failed in RtrProtocolVirt::SetOutputXPTs: lCount = " + count);
  return sLxFailed;
}

// Collects the outputs to journal by level ID, persistent levels only. Outputs and takes grow
// together: entry n of takes is the index of the take that changed entry n of outputs, so a failed
// save can be traced back to its statuses. An output taken twice is listed twice.
void RtrProtocolVirt::NoteChanged(VirtualRtrLvl& level, std::int32_t output, std::size_t take,
                                  std::map<std::int32_t, ChangedOutputs>& toSave) {
  const LxPhysLvlInfo3& info = level.GetLvlInfo();
  if (info.lSignalType != lx::virtualrtr::kSignalPersistentXY) return;
  const auto [entry, added] = toSave.try_emplace(info.lLvlID, ChangedOutputs{&level, {}, {}});
  if (added) Log().Log(llmLxDebug, "Adding physlevel ID: " + std::to_string(info.lLvlID));
  entry->second.outputs.push_back(output);
  entry->second.takes.push_back(take);
}

// One JournalXPTs call a level puts all its changed outputs under one ticket, so they are waited
// for, and fail, together. The take indexes travel along for WaitCallSaved.
std::vector<RtrProtocolVirt::LevelSave> RtrProtocolVirt::SaveLevels(const std::map<std::int32_t, ChangedOutputs>& toSave) {
  std::vector<LevelSave> saves;
  for (const auto& [id, changed] : toSave) {
    saves.push_back({id, changed.level, changed.level->JournalXPTs(changed.outputs), changed.takes});
  }
  return saves;
}

// Adds to what the thread has already noted, so several calls can be covered by one
// WaitForTakesSaved. It must run on the thread that will wait, since the thread's ID is the key.
void RtrProtocolVirt::NoteUnsaved(const std::vector<LevelSave>& saves, int changes) {
  std::lock_guard guard(m_savesLock);
  ThreadSaves& mine = m_unsaved[std::this_thread::get_id()];
  mine.changes += changes;
  for (const LevelSave& save : saves) {
    QueuedSave& latest = mine.byLevelID[save.levelID];
    // Waiting for a batch also waits for those before it, so the highest number is enough: after
    // batches 3 and 5 only 5 is kept.
    latest = {save.level, std::max(latest.save, save.ticket.batch)};
  }
}

// A call without changes gets no line. Changes on levels that are not persistent are still
// counted, so the line can name 0 physlevels.
void RtrProtocolVirt::LogSaves(int changes, const std::vector<std::pair<std::int32_t, bool>>& saved) {
  if (changes == 0 || !Log().IsLevelEnabled(llmLxSystemEvents)) return;
  std::string line = "Virtual Router SetOutputXPTs " + std::to_string(changes) + " XPT Changed for " +
                     std::to_string(saved.size()) + " physlevels:";
  for (const auto& [id, ok] : saved) line += std::to_string(id) + ", " + (ok ? "wrote successfully " : "failed to write ");
  Log().Log(llmLxSystemEvents, line);
}

// Waits for what the calling thread has noted since its last wait; with nothing noted it returns
// true at once. The entry is taken out first, so a second call does not wait for the same saves
// again.
bool RtrProtocolVirt::WaitForTakesSaved() {
  ThreadSaves mine;
  {
    std::lock_guard guard(m_savesLock);
    const auto it = m_unsaved.find(std::this_thread::get_id());
    if (it == m_unsaved.end()) return true;
    // Moved out under the lock so that the waits below run without it, and other threads can note
    // or collect their saves meanwhile.
    mine = std::move(it->second);
    m_unsaved.erase(it);
  }
  bool allSaved = true;
  std::vector<std::pair<std::int32_t, bool>> saved;
  for (const auto& [id, queued] : mine.byLevelID) {
    // Each level is waited for even after one has failed, so the log line gives the outcome of
    // them all.
    const bool ok = queued.level->WaitSaved(queued.save);
    allSaved = allSaved && ok;
    saved.emplace_back(id, ok);
  }
  LogSaves(mine.changes, saved);
  return allSaved;
}

// Turns any exception but bad_alloc into sLxUnknownSWError, so that its callers go on to record
// the saves they were given.
LxStatus RtrProtocolVirt::ApplyTakesLogged(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                                           std::vector<LevelSave>& saves, int& changes, const char* context) {
  try {
    return ApplyTakes(takes, statuses, saves, changes);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    Log().Log(llmLxSystemEvents, lx::CaughtExceptionLine(context));
    return sLxUnknownSWError;
  }
}

// The call number is handed out even when no take succeeded or nothing needs saving; waiting for
// such a call finds no saves and succeeds at once.
LxStatus RtrProtocolVirt::SetOutputXPTsUnsaved(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                                               std::int32_t& call) {
  std::vector<LevelSave> saves;
  int changes = 0;
  const LxStatus status = ApplyTakesLogged(takes, statuses, saves, changes, "RtrProtocolVirt::SetOutputXPTsUnsaved");
  // Even after an exception: what was handed over is waited for.
  std::uint64_t dropped = 0;
  {
    std::lock_guard guard(m_savesLock);
    call = ++m_lastCall;
    m_calls.push_back({call, changes, std::move(saves)});
    // Callers that never wait would let the queue grow without end, so the oldest call goes once
    // more than kCallsKept are held. A later wait for it finds no entry and fails its takes.
    if (m_calls.size() > kCallsKept) {
      m_calls.pop_front();
      dropped = ++m_callsDropped;
    }
  }
  if (dropped > 0) {
    Log().Log(llmLxErrors, "Virtual Router: a call's saves were let go unwaited for (" + std::to_string(dropped) +
                               " in all); its takes are answered failed");
  }
  return status;
}

// Can run beside other takes: the shared queue is touched only under m_savesLock. A call can be
// waited for once, since its entry is removed; an unknown, dropped or already collected number
// returns false and turns every success in statuses into sLxFailedFileIO. Other statuses keep
// their own reason, and a null statuses is allowed.
bool RtrProtocolVirt::WaitCallSaved(std::int32_t call, std::chrono::milliseconds wait,
                                    std::vector<LxStatus>* statuses) {
  // A success not known to be on disk is never told made.
  const auto fail = [statuses](std::size_t take) {
    if (statuses != nullptr && take < statuses->size() && (*statuses)[take] == sLxSuccess) {
      (*statuses)[take] = sLxFailedFileIO;
    }
  };
  CallSaves found;
  {
    std::lock_guard guard(m_savesLock);
    const auto it = std::find_if(m_calls.begin(), m_calls.end(), [&](const CallSaves& c) { return c.call == call; });
    if (it == m_calls.end()) {
      for (std::size_t take = 0; statuses != nullptr && take < statuses->size(); ++take) fail(take);
      return false;
    }
    found = std::move(*it);
    m_calls.erase(it);
  }
  // One deadline is shared by all levels, so the whole call keeps to the given wait. With 500 ms,
  // a first level that takes 300 leaves about 200 for the second.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool allSaved = true;
  std::vector<std::pair<std::int32_t, bool>> saved;
  for (const LevelSave& save : found.saves) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Past the deadline the time left is negative and is raised to 0, so the remaining levels are
    // still asked for their outcome.
    const bool ok = save.level->WaitSaved(save.ticket, std::max(left, std::chrono::milliseconds(0)));
    allSaved = allSaved && ok;
    saved.emplace_back(save.levelID, ok);
    // Only the takes of this level are marked; those saved on other levels stay successes.
    if (!ok) std::for_each(save.takes.begin(), save.takes.end(), fail);
  }
  LogSaves(found.changes, saved);
  return allSaved;
}

// A success here means applied in memory. Whether it reached the disk is known only from
// WaitForTakesSaved, called on the same thread.
LxStatus RtrProtocolVirt::SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  std::vector<LevelSave> saves;
  int changes = 0;
  const LxStatus status = ApplyTakesLogged(takes, statuses, saves, changes, "RtrProtocolVirt::SetOutputXPTs");
  NoteUnsaved(saves, changes);  // even after an exception: what was handed over is waited for
  return status;
}
