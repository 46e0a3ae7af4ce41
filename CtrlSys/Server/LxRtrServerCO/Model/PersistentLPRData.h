// The saved output lock/protect states ("LPRPersist.dat") that the server, not the router,
// keeps: recorded on every change, saved whole by the file's writer thread soon after (the
// notification registry waits for the save before it tells subscribers), re-applied at
// start-up, and queued for the partner controller.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <utility>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/CoalescedFile.h"
#include "SavedStateFile.h"

class CRtrPhysLvl;
class CRtrPortOut;

class CPersistentLPRData {
 public:
  static constexpr const char* kFileName = "LPRPersist.dat";

  struct Record {
    std::int32_t levelId = 0, direction = 1, port = 0;
    LxLockProtRel state = lprLxRelease;
    std::int32_t userId = 0;
  };
  using Key = std::pair<std::int32_t, std::int32_t>;

  static void SetSuspended(bool suspended);

  // Replaces the tables with the file's contents.
  static void LoadSavedLPRs();
  // Saves the table now (at shut-down); nothing when it was never loaded, so a server that did
  // not start keeps the file it found. False when the save failed (logged).
  static bool WriteSavedLPRs();
  // Waits up to `wait` until every change recorded so far is saved; false when it is not.
  static bool WaitSaved(std::chrono::milliseconds wait);
  // Waits up to `wait` until the changes recorded so far on `levels` are saved or a write that
  // included them failed.
  static lx::CoalescedFile::Outcome WaitOutcome(const rtr_saved_state::LevelSet& levels, std::chrono::milliseconds wait);
  static void RecordOutputLPR(const CRtrPortOut& output, bool fromPartner);
  static void SetLPRsToSavedState(CRtrPhysLvl& level, bool queueForPartner);
  static bool PopLPRChange(Record& record);
  static void ClearLPRChanges();

  static std::map<Key, Record> DestinationTable();
  static std::map<Key, Record> SourceTable();
};
