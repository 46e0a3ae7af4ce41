/*
 * Reports are stored per level and destination under one mutex, stamped from one counter, and
 * announced through one condition variable. A caller that wants an answer reads Stamp, sends its
 * request, then passes that stamp to WaitForReport, which ends once the stored stamp differs. The
 * polling side uses the same levels to track the range asked for, a cursor and whether dumps
 * arrive. Private helpers take no lock themselves and rely on the public method that calls them to
 * hold it.
 */
#include "LxRtrProtocolProBelCO/ProBelStatusTable.h"

#include <algorithm>

namespace lx::probel {

namespace {

std::size_t Index(DumpKind kind) { return kind == DumpKind::Crosspoints ? 0 : 1; }

std::uint64_t StampOf(const ProBelDestStatus& status, DumpKind kind) {
  return kind == DumpKind::Crosspoints ? status.crosspointStamp : status.protectStamp;
}

}  // namespace

ProBelDestStatus& ProBelStatusTable::Destination(std::int32_t key, std::int32_t destination) {
  // Both lookups create what is missing, so a report for a level or destination not met before
  // makes its own entry.
  return LevelOf(key).destinations[destination];
}

void ProBelStatusTable::Stored() {
  // Waiters for different destinations and for dump support share this condition, so all are woken
  // and each tests its own predicate. The callers have released the lock by now, so a woken thread
  // need not wait for them.
  m_reported.notify_all();
}

void ProBelStatusTable::RecordCrosspoint(std::int32_t key, std::int32_t destination, std::int32_t source) {
  {
    std::lock_guard lock(m_lock);
    ProBelDestStatus& status = Destination(key, destination);
    // Incrementing first makes the earliest stamp 1 and leaves 0 for never reported. The counter
    // serves both kinds on every level: a crosspoint report stamped 7 may be followed by a protect
    // report stamped 8.
    status.crosspointStamp = ++m_reports;
    status.source = source;
  }
  Stored();
}

void ProBelStatusTable::RecordProtect(std::int32_t key, std::int32_t destination, std::int32_t owner,
                                      std::uint32_t state) {
  {
    std::lock_guard lock(m_lock);
    ProBelDestStatus& status = Destination(key, destination);
    status.protectStamp = ++m_reports;
    status.protectOwner = owner;
    status.protectState = state;
  }
  Stored();
}

void ProBelStatusTable::MarkTallyDumpSupported(std::int32_t key, DumpKind kind) {
  {
    std::lock_guard lock(m_lock);
    LevelOf(key).dumpSupported[Index(kind)] = true;
  }
  Stored();
}

const ProBelStatusTable::Level* ProBelStatusTable::FindLevel(std::int32_t key) const {
  // Unlike LevelOf, this creates nothing, so asking about an unknown level does not add one that
  // PrepareLevel and Reset would then count.
  const auto found = m_levels.find(key);
  return found == m_levels.end() ? nullptr : &found->second;
}

std::optional<ProBelDestStatus> ProBelStatusTable::Find(std::int32_t key, std::int32_t destination) const {
  std::lock_guard lock(m_lock);
  const Level* level = FindLevel(key);
  if (level == nullptr) return std::nullopt;
  const auto found = level->destinations.find(destination);
  if (found == level->destinations.end()) return std::nullopt;
  return found->second;
}

std::uint64_t ProBelStatusTable::Stamp(std::int32_t key, std::int32_t destination, DumpKind kind) const {
  const auto status = Find(key, destination);
  // An unknown destination and one never reported both give 0, so the first report of either ends
  // a wait that began with it.
  return status ? StampOf(*status, kind) : 0;
}

bool ProBelStatusTable::WaitForReport(std::int32_t key, std::int32_t destination, DumpKind kind,
                                      std::uint64_t seen, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_lock);
  // The predicate runs before the first sleep: with 7 seen and report 8 stored before the wait
  // begins, it returns at once. Looking the entry up on each wake matters because Reset may erase
  // it meanwhile; an erased entry counts as not yet reported.
  return m_reported.wait_for(lock, timeout, [&] {
    const Level* level = FindLevel(key);
    if (level == nullptr) return false;
    const auto found = level->destinations.find(destination);
    return found != level->destinations.end() && StampOf(found->second, kind) != seen;
  });
}

bool ProBelStatusTable::WaitForDumpSupport(std::int32_t key, DumpKind kind, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(m_lock);
  return m_reported.wait_for(lock, timeout, [&] {
    const Level* level = FindLevel(key);
    return level != nullptr && level->dumpSupported[Index(kind)];
  });
}

bool ProBelStatusTable::LevelComplete(const Level& level, bool withProtects) const {
  // A level whose range was never asked for has its lowest above its highest, so the loop does not
  // run and the level counts as complete.
  for (std::int32_t destination = level.lowest; destination <= level.highest; ++destination) {
    const auto found = level.destinations.find(destination);
    if (found == level.destinations.end() || found->second.crosspointStamp == 0 ||
        (withProtects && found->second.protectStamp == 0)) {
      return false;
    }
  }
  return true;
}

LevelScan ProBelStatusTable::PrepareLevel(std::int32_t key, std::int32_t first, std::int32_t last,
                                          bool withProtects) {
  std::lock_guard lock(m_lock);
  Level& level = LevelOf(key);
  // A bound counts as seen when it is asked for again, not when it is first set.
  const std::int32_t lowestBefore = level.lowest;
  const std::int32_t highestBefore = level.highest;
  // Asking for 1 to 16 on a new level sets both bounds as unseen; asking for 1 to 16 again marks
  // both seen. A later request for 1 to 32 moves the upper bound and makes it unseen until 32 is
  // asked for once more.
  for (const std::int32_t number : {first, last}) {
    if (number < level.lowest) {
      level.lowest = number;
      level.lowSeen = false;
    }
    if (number > level.highest) {
      level.highest = number;
      level.highSeen = false;
    }
  }
  for (const std::int32_t number : {first, last}) {
    if (number == lowestBefore && number == level.lowest) level.lowSeen = true;
    if (number == highestBefore && number == level.highest) level.highSeen = true;
  }
  LevelScan scan;
  // Completeness covers all levels, while the range in the result is that of this level alone.
  scan.complete = std::all_of(m_levels.begin(), m_levels.end(),
                              [&](const auto& entry) { return LevelComplete(entry.second, withProtects); });
  scan.rangeSeen = level.lowSeen && level.highSeen;
  scan.lowest = level.lowest;
  scan.highest = level.highest;
  return scan;
}

std::int32_t ProBelStatusTable::LowerRange(std::int32_t key, std::int32_t first) {
  std::lock_guard lock(m_lock);
  Level& level = LevelOf(key);
  level.lowest = std::min(level.lowest, first);
  return level.lowest;
}

bool ProBelStatusTable::DumpSupported(std::int32_t key, DumpKind kind) const {
  std::lock_guard lock(m_lock);
  const Level* level = FindLevel(key);
  return level != nullptr && level->dumpSupported[Index(kind)];
}

bool ProBelStatusTable::TakeDumpAttempt(std::int32_t key) {
  std::lock_guard lock(m_lock);
  Level& level = LevelOf(key);
  if (level.dumpAttempts <= 0) return false;
  --level.dumpAttempts;
  return true;
}

std::int32_t ProBelStatusTable::Cursor(std::int32_t key) const {
  std::lock_guard lock(m_lock);
  const Level* level = FindLevel(key);
  return level == nullptr ? 0 : level->cursor;
}

void ProBelStatusTable::SetCursor(std::int32_t key, std::int32_t destination) {
  std::lock_guard lock(m_lock);
  LevelOf(key).cursor = destination;
}

void ProBelStatusTable::AdvanceCursor(std::int32_t key) {
  std::lock_guard lock(m_lock);
  Level& level = LevelOf(key);
  // With a range of 1 to 16, cursor 5 moves to 6, 16 wraps to 1, and a new level's 0, being below
  // the range, also goes to 1.
  level.cursor = level.cursor + 1 > level.highest || level.cursor < level.lowest ? level.lowest : level.cursor + 1;
}

void ProBelStatusTable::Reset(bool withProtects) {
  std::lock_guard lock(m_lock);
  for (const DumpKind kind : {DumpKind::Crosspoints, DumpKind::Protects}) {
    if (kind == DumpKind::Protects && !withProtects) continue;
    // If even one level lacks dumps of this kind, the flags and the remaining attempts of all
    // levels stay as they are for this kind.
    const bool everyLevel = std::all_of(m_levels.begin(), m_levels.end(),
                                        [&](const auto& entry) { return entry.second.dumpSupported[Index(kind)]; });
    if (!everyLevel) continue;
    for (auto& [key, level] : m_levels) {
      level.dumpSupported[Index(kind)] = false;
      level.dumpAttempts = kTallyDumpAttempts;
    }
  }
  // Only the reports go: range, cursor and the report counter survive, so a stamp taken before the
  // reset cannot turn up again on a later report.
  for (auto& [key, level] : m_levels) level.destinations.clear();
}

}  // namespace lx::probel
