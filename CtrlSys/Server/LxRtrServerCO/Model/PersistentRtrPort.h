// The saved crosspoints ("Persist.dat"): the crosspoints that exist only in the server (virtual
// crosspoints and the physical input a router uses for an output switched to a virtual input),
// kept across restarts. The file is used only when the system parameter PERSIST_VIRTUAL_XPT is
// above 0. A change only marks the file changed; its writer thread replaces it as a whole soon
// after, and the notification registry hands a change to subscribers only once it is saved. A
// take onto an output whose crosspoint only the server holds is made only once its record is
// saved, and not at all when the save fails, so a process killed at any moment leaves every
// crosspoint a subscriber has heard of or a caller was told made, and a take answered failed
// leaves the output as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "Platform/Sys/CoalescedFile.h"
#include "SavedStateFile.h"

class CRtrPhysLvl;
class CRtrPortOut;

class CPersistentRtrPort {
 public:
  static constexpr const char* kFileName = "Persist.dat";

  struct Record {
    std::int32_t levelId = 0, input = 0, actualInput = -1, output = 0;
  };
  using Key = std::pair<std::int32_t, std::int32_t>;

  // Reads PERSIST_VIRTUAL_XPT from the control database: the file is used when it is above 0.
  static void ReadFileSetting();
  static void SetFileEnabled(bool enabled);
  static bool IsFileEnabled();
  static void SetSuspended(bool suspended);

  // Replaces the tables with the file's contents (when the file is used).
  static void LoadSavedXPTs();
  // Saves the table now (at shut-down); nothing when the file is not used or was never loaded.
  // False when the save failed (logged).
  static bool WriteSavedXPTs();
  // Waits up to `wait` until every change recorded so far is saved; false when it is not.
  static bool WaitSaved(std::chrono::milliseconds wait);
  // Waits up to `wait` until the changes recorded so far on `levels` are saved or a write that
  // included them failed.
  static lx::CoalescedFile::Outcome WaitOutcome(const rtr_saved_state::LevelSet& levels, std::chrono::milliseconds wait);
  // Records the output's crosspoint when the server holds it; otherwise the output's record,
  // if any, is forgotten.
  static void RecordXPT(const CRtrPortOut& output);
  // Before a take of `input` onto `output` whose crosspoint the server keeps: records what the
  // output will hold and waits (at most rtr_saved_state::kSaveWait, no longer than a write that
  // included it failed) until that is saved. False when it is not: the record is put back as it
  // was, and the take is not to be made. True at once while the file is not used or the store is
  // suspended.
  static bool SaveBeforeTake(const CRtrPortOut& output, std::int32_t input);
  static void SetVirtualXPTsToSavedState(CRtrPhysLvl& level);

  static std::map<Key, Record> LiveTable();
};
