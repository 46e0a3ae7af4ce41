/*
 * Keeps a table of the crosspoints that have a virtual end, and saves it to a file when that is
 * switched on. RecordXPT brings the table into line with an output, while SaveBeforeTake enters a
 * crosspoint ahead of the take and waits for the file. LoadSavedXPTs fills the tables, and
 * SetVirtualXPTsToSavedState replays them as takes on a level. The file setting has to be made
 * before loading, because loading does nothing while the file is off. One mutex guards both
 * tables; the flags are atomics.
 */
#include "PersistentRtrPort.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "RtrEcho.h"
#include "RtrPhysLvl.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"
#include "RtrState.h"
#include "SavedStateFile.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

struct SavedInput {
  std::int32_t levelId = 0, input = 0, actualInput = -1;
  std::set<std::int32_t> outputs;
};

struct XptStore {
  // Not recursive: code holding it must not call anything that locks it again, such as RecordXPT
  // or Content.
  std::mutex lock;
  // Keyed by level and output, since an output has one source at a time; savedInputs is keyed by
  // level and input.
  std::map<CPersistentRtrPort::Key, CPersistentRtrPort::Record> live;
  std::map<CPersistentRtrPort::Key, SavedInput> savedInputs;
  std::atomic<bool> suspended{false};
  std::atomic<bool> fileEnabled{false};
  std::atomic<bool> loaded{false};  // a save before the load would empty the file
  rtr_saved_state::SavedFile file;

  XptStore();
  std::string Content();
};

XptStore& Store() {
  // Never destroyed: its writer thread may still run while the process ends.
  static XptStore* const store = new XptStore;
  return *store;
}

XptStore::XptStore() : file(CPersistentRtrPort::kFileName, [this] { return Content(); }) {}

std::string XptStore::Content() {
  // Copied under the lock, written out after it: recording a change never waits for the text.
  std::vector<CPersistentRtrPort::Record> records;
  {
    std::lock_guard<std::mutex> guard(lock);
    records.reserve(live.size());
    for (const auto& [key, r] : live)
      if (r.levelId > 0 && r.input > 0 && r.output > 0) records.push_back(r);
  }
  std::string text;
  for (const CPersistentRtrPort::Record& r : records)
    rtr_saved_state::AppendRecord(text, "OUTPUT", {r.levelId, r.input, r.actualInput, r.output});
  return text;
}

// Only a crosspoint the router does not hold itself is saved: a virtual output's source, and
// the actual input of an output switched to a virtual input.
bool IsHeldInServer(const CRtrPortOut& output, const CRtrPortAdvIn* source) {
  // Without a source there is nothing to keep. Otherwise one virtual end is enough: a physical
  // input on a virtual output counts, a physical input on a physical output does not.
  return source && (output.IsVirtual() || source->IsVirtual());
}

void ApplySaved(CRtrPhysLvl& level, std::int32_t input, std::int32_t actualInput, std::int32_t output) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = level.GetLevelID();
  take.lSrcPort = input;
  take.lDstPort = output;
  take.eTakeMode = tmLxAutomatic;
  take.oTakeFlags.cSyncTakeFlag = 1;
  const LxStatus status = level.PhysXPT(0, take);
  std::ostringstream echo;
  echo << "CPersistentRtrPort::SetVirtualXPTsToSavedState(): Setting input " << input << "(" << actualInput
       << ") to output " << output << " on level " << level.GetLevelID() << " with status " << status;
  RtrEcho(echo.str());
  // Set after the take, so that the saved value is the one that stays. A negative number, such as
  // the default -1, means no actual input was saved.
  if (actualInput >= 0)
    if (CRtrPortOut* port = level.GetOutputPort(output)) port->SetActualInputFromRouter(actualInput);
}

}  // namespace

// The text has to start with a number above 0: "1" switches the file on, while "0", "-2", "abc" or
// a parameter that cannot be read switches it off.
void CPersistentRtrPort::ReadFileSetting() {
  std::string value;
  std::int32_t number = 0;
  bool enabled = false;
  if (CLxDbUtils::GetSysParam("PERSIST_VIRTUAL_XPT", &value) == sLxSuccess) {
    std::istringstream in(value);
    enabled = (in >> number) && number > 0;
  }
  SetFileEnabled(enabled);
}

void CPersistentRtrPort::SetFileEnabled(bool enabled) { Store().fileEnabled = enabled; }
bool CPersistentRtrPort::IsFileEnabled() { return Store().fileEnabled; }
void CPersistentRtrPort::SetSuspended(bool suspended) { Store().suspended = suspended; }

void CPersistentRtrPort::LoadSavedXPTs() {
  XptStore& store = Store();
  // With the file off, `loaded` is not set either, so switching the file on later does not let
  // WriteSavedXPTs save before a load.
  if (!store.fileEnabled) return;
  std::lock_guard<std::mutex> guard(store.lock);
  store.live.clear();
  store.savedInputs.clear();
  rtr_saved_state::ReadRecords(rtr_saved_state::PathOf(kFileName), [&](const std::string& keyword, const rtr_saved_state::Fields& f) {
    const Record record{f[0], f[1], f[2], f[3]};
    if (keyword == "OUTPUT") {
      // The fields are level, input, actual input, output: 3, 101, 7, 20 puts input 101, with
      // actual input 7, on output 20 of level 3, under key {3, 20}. A repeated key keeps the last
      // line.
      store.live[{record.levelId, record.output}] = record;
    } else if (keyword == "INPUT") {
      // INPUT lines are grouped by input: 3, 101, 7, 20 and 3, 101, 7, 21 give one entry with
      // outputs 20 and 21. The actual input of the first line stays.
      auto [it, added] = store.savedInputs.try_emplace({record.levelId, record.input});
      if (added) {
        it->second.levelId = record.levelId;
        it->second.input = record.input;
        it->second.actualInput = record.actualInput;
      }
      it->second.outputs.insert(record.output);
    }
  });
  store.loaded = true;
}

bool CPersistentRtrPort::WriteSavedXPTs() {
  XptStore& store = Store();
  if (!store.fileEnabled || !store.loaded) return true;
  return store.file.WriteNow();
}

bool CPersistentRtrPort::WaitSaved(std::chrono::milliseconds wait) { return Store().file.WaitSaved(wait); }

lx::CoalescedFile::Outcome CPersistentRtrPort::WaitOutcome(const rtr_saved_state::LevelSet& levels,
                                                    std::chrono::milliseconds wait) {
  return Store().file.WaitOutcome(levels, wait);
}

void CPersistentRtrPort::RecordXPT(const CRtrPortOut& output) {
  XptStore& store = Store();
  if (store.suspended) return;
  const CRtrPortAdvIn* source = output.GetSourcePort();
  const Key key{output.LevelInfo()->levelId, output.GetPort()};
  bool changed = false;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    if (!IsHeldInServer(output, source)) {
      // A crosspoint whose source went away, or that the router holds again, must not come
      // back at the next start.
      changed = store.live.erase(key) != 0;
    } else {
      const Record record{key.first, source->GetPort(), output.GetActualInput(), key.second};
      auto [it, added] = store.live.try_emplace(key, record);
      // Level and output form the key, so only the two inputs can differ. After SaveBeforeTake has
      // entered the same values, this finds no change and causes no second write.
      changed = added || it->second.input != record.input || it->second.actualInput != record.actualInput;
      it->second = record;
    }
  }
  // The table is kept current even while the file is off; only the marking depends on the setting.
  if (changed && store.fileEnabled) store.file.MarkChanged(key.first);
}

bool CPersistentRtrPort::SaveBeforeTake(const CRtrPortOut& output, std::int32_t input) {
  XptStore& store = Store();
  if (!store.fileEnabled || store.suspended) return true;
  const Key key{output.LevelInfo()->levelId, output.GetPort()};
  std::optional<Record> before;
  {
    std::lock_guard<std::mutex> guard(store.lock);
    // Remembered so that a failed save can restore it. When nothing is found, the output had no
    // record and the new one is erased instead.
    if (const auto found = store.live.find(key); found != store.live.end()) before = found->second;
    // The actual input is the one the output has before the take; a RecordXPT after the take
    // replaces it if it has changed.
    store.live[key] = Record{key.first, input, output.GetActualInput(), key.second};
  }
  store.file.MarkChanged(key.first);
  // Waits with the mutex released, because the write needs Content, which locks it. Only kWritten
  // counts as saved, so running out of time is handled like a failed write.
  if (store.file.WaitOutcome({.ids = {key.first}}, rtr_saved_state::kSaveWait) == lx::CoalescedFile::Outcome::kWritten) {
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(store.lock);
    if (before) {
      store.live[key] = *before;
    } else {
      store.live.erase(key);
    }
  }
  store.file.MarkChanged(key.first);  // the file, once it can be written, holds what the output holds
  return false;
}

void CPersistentRtrPort::SetVirtualXPTsToSavedState(CRtrPhysLvl& level) {
  XptStore& store = Store();
  std::map<Key, Record> live;
  std::map<Key, SavedInput> inputs;
  {
    // Copied so that no lock is held during the takes: one that ends in RecordXPT would lock this
    // mutex a second time.
    std::lock_guard<std::mutex> guard(store.lock);
    live = store.live;
    inputs = store.savedInputs;
  }
  const std::int32_t levelId = level.GetLevelID();
  // OUTPUT records are applied whether or not the level is active, INPUT records only when it is.
  // The INPUT takes come second, so they have the last word on an output named by both.
  for (const auto& [key, r] : live)
    if (r.levelId == levelId && r.levelId > 0 && r.input >= 0 && r.output >= 0)
      ApplySaved(level, r.input, r.actualInput, r.output);
  if (!level.Info().IsActive()) return;
  for (const auto& [key, saved] : inputs)
    if (saved.levelId == levelId)
      for (std::int32_t output : saved.outputs) ApplySaved(level, saved.input, saved.actualInput, output);
}

std::map<CPersistentRtrPort::Key, CPersistentRtrPort::Record> CPersistentRtrPort::LiveTable() {
  std::lock_guard<std::mutex> guard(Store().lock);
  return Store().live;
}
