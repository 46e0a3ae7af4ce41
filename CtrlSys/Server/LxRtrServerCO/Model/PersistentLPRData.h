// The saved output lock/protect states ("LPRPersist.dat") that the server, not the router,
// keeps: recorded on every change, replaced as a whole on disk after each one, re-applied at
// start-up, and queued for the partner controller.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;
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

  // The router server's log, for the one failure logged: a file that cannot be written.
  static void SetLog(CLogFileManager2* log);
  static void SetSuspended(bool suspended);

  // Replaces the tables with the file's contents.
  static void LoadSavedLPRs();
  static bool WriteSavedLPRs();
  static void RecordOutputLPR(const CRtrPortOut& output, bool fromPartner);
  static void SetLPRsToSavedState(CRtrPhysLvl& level, bool queueForPartner);
  static bool PopLPRChange(Record& record);
  static void ClearLPRChanges();

  static std::map<Key, Record> DestinationTable();
  static std::map<Key, Record> SourceTable();
};
