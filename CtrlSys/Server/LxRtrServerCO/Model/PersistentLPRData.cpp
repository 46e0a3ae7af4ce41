/*
 * Keeps the last known lock or protect state of ports in an output table and an input table, and
 * mirrors the output table to a file. RecordOutputLPR updates the output table and marks the file
 * changed; the file object gets the whole new text from Content. LoadSavedLPRs fills both tables,
 * and SetLPRsToSavedState puts them back into a level. A separate queue, drained by PopLPRChange,
 * carries changes for the partner. One mutex guards the tables and the queue, while the flags are
 * atomics read without it.
 */
#include "PersistentLPRData.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "RtrPhysLvl.h"
#include "RtrPortOut.h"
#include "SavedStateFile.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

struct LprStore {
  std::recursive_mutex lock;
  std::map<CPersistentLPRData::Key, CPersistentLPRData::Record> destinations;
  // Filled only from SRCLPR lines at load; Content writes the output table alone.
  std::map<CPersistentLPRData::Key, CPersistentLPRData::Record> sources;
  std::deque<CPersistentLPRData::Record> changes;
  std::atomic<bool> suspended{false};
  std::atomic<bool> loaded{false};  // a save before the load would empty the file
  rtr_saved_state::SavedFile file;

  LprStore();
  std::string Content();
};

LprStore& Store() {
  // Never destroyed: its writer thread may still run while the process ends.
  static LprStore* const store = new LprStore;
  return *store;
}

LprStore::LprStore() : file(CPersistentLPRData::kFileName, [this] { return Content(); }) {}

std::string LprStore::Content() {
  // Copied under the lock, written out after it: recording a change never waits for the text.
  std::vector<CPersistentLPRData::Record> records;
  {
    std::lock_guard<std::recursive_mutex> guard(lock);
    records.reserve(destinations.size());
    // Released outputs stay in the table but get no line, so an output missing from the file has
    // nothing to re-apply.
    for (const auto& [key, r] : destinations)
      if (r.levelId > 0 && r.port > 0 && r.state != lprLxRelease && r.state != lprLxForceRel) records.push_back(r);
  }
  std::string text;
  for (const CPersistentLPRData::Record& r : records)
    rtr_saved_state::AppendRecord(text, "DSTLPR", {r.levelId, r.port, r.state, r.userId});
  return text;
}

bool IsPathState(LxLockProtRel state) { return state == lprLxPathProtect || state == lprLxPathLock; }

// Only locks and protects are ever written; anything else in a file is not a saved state.
bool IsSavedState(std::int32_t state) { return state == lprLxLock || state == lprLxProtect; }

}  // namespace

// While suspended, RecordOutputLPR returns at once, so a change made then reaches neither the
// table, the file nor the partner queue.
void CPersistentLPRData::SetSuspended(bool suspended) { Store().suspended = suspended; }

void CPersistentLPRData::LoadSavedLPRs() {
  LprStore& store = Store();
  std::lock_guard<std::recursive_mutex> guard(store.lock);
  store.destinations.clear();
  store.sources.clear();
  rtr_saved_state::ReadRecords(rtr_saved_state::PathOf(kFileName), [&](const std::string& keyword, const rtr_saved_state::Fields& f) {
    if (!IsSavedState(f[2])) return;
    const bool destination = keyword == "DSTLPR";
    if (!destination && keyword != "SRCLPR") return;
    // The field order matches Content: level, port, state, user. A DSTLPR line with 3, 12, a lock
    // state and 40 becomes output 12 of level 3 locked by user 40, under key {3, 12}. A later line
    // with the same key replaces the earlier one.
    const Record record{f[0], destination ? 1 : 0, f[1], static_cast<LxLockProtRel>(f[2]), f[3]};
    (destination ? store.destinations : store.sources)[{record.levelId, record.port}] = record;
  });
  store.loaded = true;
}

bool CPersistentLPRData::WriteSavedLPRs() {
  LprStore& store = Store();
  if (!store.loaded) return true;
  return store.file.WriteNow();
}

bool CPersistentLPRData::WaitSaved(std::chrono::milliseconds wait) { return Store().file.WaitSaved(wait); }

lx::CoalescedFile::Outcome CPersistentLPRData::WaitOutcome(const rtr_saved_state::LevelSet& levels,
                                                    std::chrono::milliseconds wait) {
  return Store().file.WaitOutcome(levels, wait);
}

void CPersistentLPRData::RecordOutputLPR(const CRtrPortOut& output, bool fromPartner) {
  LprStore& store = Store();
  if (store.suspended) return;
  LxLPR lpr = output.StoredLPR();
  if (!fromPartner) output.GetLPR(lpr);
  // Path states are dropped before the table is touched, so an earlier lock or protect of the
  // output stays recorded.
  if (IsPathState(lpr.eState)) return;
  const Record record{output.LevelInfo()->levelId, 1, output.GetPort(), lpr.eState, lpr.lUserID};
  bool changed = false;
  {
    std::lock_guard<std::recursive_mutex> guard(store.lock);
    // try_emplace leaves an existing entry as it was, so the old state and user can still be
    // compared below.
    auto [it, added] = store.destinations.try_emplace({record.levelId, record.port}, record);
    if (added) {
      changed = true;
    } else if (it->second.state == record.state) {
      // A state sent again as it is (the partner re-sends its records) changes nothing.
      changed = record.userId != it->second.userId;
      it->second.userId = record.userId;
    } else {
      changed = true;
      it->second.state = record.state;
      it->second.userId = record.userId;
    }
    // Queued even when the table already held the same state, but not for a change that came from
    // the partner, which would otherwise be sent back to it.
    if (!fromPartner) store.changes.push_back(record);
  }
  // Marked once the table holds the new state, so a write started by this mark finds it, and
  // outside the lock, which Content needs on the writer thread.
  if (changed) store.file.MarkChanged(record.levelId);
}

void CPersistentLPRData::SetLPRsToSavedState(CRtrPhysLvl& level, bool queueForPartner) {
  const CRtrLvlInfo& info = level.Info();
  // Skipped only when the router itself keeps both protects and locks. If it keeps just one of
  // them, both kinds are re-applied from the tables.
  if (info.IsLPRInRouter(lprLxProtect, true) && info.IsLPRInRouter(lprLxLock, true)) return;
  LprStore& store = Store();
  const std::int32_t levelId = level.GetLevelID();
  std::map<Key, Record> destinations, sources;
  {
    // Copied first: re-applying a state records it again, which must not wait on this lock.
    std::lock_guard<std::recursive_mutex> guard(store.lock);
    for (const auto& [key, r] : store.destinations)
      if (r.levelId == levelId && r.levelId > 0 && r.port >= 0) destinations.emplace(key, r);
    for (const auto& [key, r] : store.sources)
      if (r.levelId == levelId && r.levelId > 0 && r.port >= 0) sources.emplace(key, r);
  }
  CLogFileManager2* log = rtr_saved_state::Log();
  const auto logApplied = [&](const char* side, std::int16_t port, const Record& r) {
    if (log)
      log->Log(llmLxTransactions, std::string("SetLPRsToSavedState: ") + side + ": " + std::to_string(port) +
                                      " LPR State: " + std::to_string(r.state) + " Level: " + std::to_string(levelId) +
                                      " UserID: " + std::to_string(r.userId));
  };
  for (const auto& [key, r] : destinations) {
    const auto port = static_cast<std::int16_t>(r.port);
    level.SetLPR(r.userId, {levelId, port, r.state, ddLxDestination});
    level.SetOutputLPR({r.state, r.userId}, port);
    logApplied("Output", port, r);
    // The saved record itself is queued, whatever the calls above recorded. The lock is taken for
    // each record and not held across the calls into the level.
    if (queueForPartner) {
      std::lock_guard<std::recursive_mutex> guard(store.lock);
      store.changes.push_back(r);
    }
  }
  // Inputs go through SetLPR alone and are not queued for the partner.
  for (const auto& [key, r] : sources) {
    const auto port = static_cast<std::int16_t>(r.port);
    level.SetLPR(r.userId, {levelId, port, r.state, ddLxSource});
    logApplied("Input", port, r);
  }
}

// Hands out changes oldest first, one per call. On an empty queue it returns false and leaves
// `record` untouched.
bool CPersistentLPRData::PopLPRChange(Record& record) {
  LprStore& store = Store();
  std::lock_guard<std::recursive_mutex> guard(store.lock);
  if (store.changes.empty()) return false;
  record = store.changes.front();
  store.changes.pop_front();
  return true;
}

void CPersistentLPRData::ClearLPRChanges() {
  std::lock_guard<std::recursive_mutex> guard(Store().lock);
  Store().changes.clear();
}

// Returns a copy made under the lock, so the caller can walk it while changes go on being
// recorded.
std::map<CPersistentLPRData::Key, CPersistentLPRData::Record> CPersistentLPRData::DestinationTable() {
  std::lock_guard<std::recursive_mutex> guard(Store().lock);
  return Store().destinations;
}

std::map<CPersistentLPRData::Key, CPersistentLPRData::Record> CPersistentLPRData::SourceTable() {
  std::lock_guard<std::recursive_mutex> guard(Store().lock);
  return Store().sources;
}
