// What a Probel router has reported, per level key and destination: the source and the protect
// state, each with the stamp of its last report (0: never reported). The router's receive thread
// stores reports; the router server's calls read them and wait for the next report of a
// destination. A stamp is a count of reports, not a clock: two reports within one millisecond
// still differ, so a wait never misses the report it waits for. One lock guards everything; it
// is never held while the line is used.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "Interfaces/LxTypes.h"

namespace lx::probel {

struct ProBelDestStatus {
  std::uint64_t crosspointStamp = 0;
  std::int32_t source = 0;
  std::uint64_t protectStamp = 0;
  std::uint32_t protectState = 0;  // 0 not protected
  std::int32_t protectOwner = -1;
};

enum class DumpKind { Crosspoints, Protects };

// The range of a level the router server has asked for, and how far it is known.
struct LevelScan {
  bool complete = false;
  bool rangeSeen = false;  // the lowest and the highest destination were asked for again
  std::int32_t lowest = 0;
  std::int32_t highest = 0;
};

class ProBelStatusTable {
 public:
  static constexpr std::int32_t kTallyDumpAttempts = 3;

  // Reports (from the receive thread).
  void RecordCrosspoint(std::int32_t key, std::int32_t destination, std::int32_t source);
  void RecordProtect(std::int32_t key, std::int32_t destination, std::int32_t owner, std::uint32_t state);
  void MarkTallyDumpSupported(std::int32_t key, DumpKind kind);

  std::optional<ProBelDestStatus> Find(std::int32_t key, std::int32_t destination) const;
  std::uint64_t Stamp(std::int32_t key, std::int32_t destination, DumpKind kind) const;
  // Waits until the destination's stamp of `kind` differs from `seen`; false after `timeout`.
  bool WaitForReport(std::int32_t key, std::int32_t destination, DumpKind kind, std::uint64_t seen,
                     std::chrono::milliseconds timeout) const;
  // Waits until the level has had a dump of `kind`; false after `timeout`.
  bool WaitForDumpSupport(std::int32_t key, DumpKind kind, std::chrono::milliseconds timeout) const;

  // The poll's view of a level: widens its range by [first, last] and tells whether every
  // destination of it, on every level, is known (with protects: protect states too).
  LevelScan PrepareLevel(std::int32_t key, std::int32_t first, std::int32_t last, bool withProtects);
  // Lowers the level's lowest destination to `first`; the lowest then.
  std::int32_t LowerRange(std::int32_t key, std::int32_t first);
  bool DumpSupported(std::int32_t key, DumpKind kind) const;
  // One attempt to find out whether the level sends dumps of its own; false when none is left.
  bool TakeDumpAttempt(std::int32_t key);
  std::int32_t Cursor(std::int32_t key) const;
  void SetCursor(std::int32_t key, std::int32_t destination);
  // The heartbeat's next destination after the cursor, round the level's range.
  void AdvanceCursor(std::int32_t key);

  // Forgets every report (the router is to be read again); dump support is asked again once
  // every level had it.
  void Reset(bool withProtects);

 private:
  struct Level {
    std::map<std::int32_t, ProBelDestStatus> destinations;
    std::int32_t lowest = std::numeric_limits<std::int32_t>::max();
    std::int32_t highest = 0;
    std::int32_t cursor = 0;
    bool lowSeen = false;
    bool highSeen = false;
    bool dumpSupported[2] = {false, false};
    std::int32_t dumpAttempts = kTallyDumpAttempts;
  };
  Level& LevelOf(std::int32_t key) { return m_levels[key]; }
  const Level* FindLevel(std::int32_t key) const;
  bool LevelComplete(const Level& level, bool withProtects) const;
  ProBelDestStatus& Destination(std::int32_t key, std::int32_t destination);
  void Stored();

  mutable std::mutex m_lock;
  mutable std::condition_variable m_reported;
  std::map<std::int32_t, Level> m_levels;
  std::uint64_t m_reports = 0;
};

}  // namespace lx::probel
