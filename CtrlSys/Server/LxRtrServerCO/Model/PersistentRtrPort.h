// The saved crosspoints ("Persist.dat"): the crosspoints that exist only in the server (virtual
// crosspoints and the physical input a router uses for an output switched to a virtual input),
// kept across restarts. The file is used only when the system parameter PERSIST_VIRTUAL_XPT is
// above 0; it is replaced as a whole after every change, so a process killed at any moment
// leaves the crosspoints recorded before the kill.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>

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
  static void WriteSavedXPTs();
  // Records the output's crosspoint; an output without a source forgets its record.
  static void RecordXPT(const CRtrPortOut& output);
  static void SetVirtualXPTsToSavedState(CRtrPhysLvl& level);

  static std::map<Key, Record> LiveTable();
};
