// The objects a process exports and the remote holds on them: each object (by its IUnknown
// identity) has a number unique in the process, the interfaces exported so far, the calls
// running in it and, per holder (the unique bus name of a process holding references), the
// references counted for it. An object without holds leaves the table. Not locked itself: the
// runtime calls it under its lock; only the calls of each object have a lock of their own.
// Internal to the bus layer; no bus needed, so tests drive it directly.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/IObject.h>

#include "Platform/Com/Unknown.h"

namespace lx::bus {

struct Link;

// "/lx/o<id>/<Interface>": the object path of an exported interface.
std::string ExportPath(std::uint64_t id, const std::string& interfaceName);
// The object number of such a path; nullopt for any other form (the path comes from the wire).
std::optional<std::uint64_t> IdFromPath(const std::string& path);

// References to one exported object that a holder gives back.
struct HeldReferences {
  std::uint64_t id = 0;
  std::uint32_t count = 0;
};

// The calls running in one exported object, behind a lock of the object's own so that a call
// takes no lock of the whole process. Open while the object is in the table; closed when it
// leaves (disconnected, or its last hold dropped), after which no call starts in it and whoever
// lets go of it waits until the calls of other threads have ended.
class ObjectCalls {
 public:
  // `identity` is kept alive by its table entry for as long as the calls are open.
  explicit ObjectCalls(IUnknown* identity) : m_identity(identity) {}

  // A call starting on this thread: the object, kept alive for the call, or null once closed.
  ComPtr<IUnknown> Enter();
  // The end of that call.
  void Leave();
  void Close();
  bool IsOpen() const;
  // Waits until no call of another thread runs in the object (this thread's own may: an
  // object's method may disconnect it).
  void WaitForOtherThreads();
  // When a call of this thread runs in the object, keeps `what` until this thread's calls in it
  // have left (the stubs of an object that disconnects itself answer its call); false otherwise.
  bool KeepWhileThisThreadCalls(std::shared_ptr<void> what);

  // The calls of a sink's methods run one at a time in the order they arrived: kRunNow when none
  // runs (the caller runs `task`, then every NextOrdered), kWaits when `task` waits behind the one
  // running, kFull when kMaxOrdered wait already (the call is refused).
  enum class Order { kRunNow, kWaits, kFull };
  static constexpr std::size_t kMaxOrdered = 4096;
  Order QueueOrdered(std::function<void()>& task);
  // The next waiting call after one ran, or none: the object's ordered calls are then idle.
  std::function<void()> NextOrdered();

 private:
  std::mutex m_orderMutex;
  bool m_orderedRunning = false;
  std::deque<std::function<void()>> m_ordered;
  mutable std::mutex m_mutex;
  std::condition_variable m_left;
  IUnknown* const m_identity;
  bool m_open = true;
  std::vector<std::thread::id> m_running;
  std::vector<std::pair<std::thread::id, std::shared_ptr<void>>> m_keptForCalls;
};

class ReferenceTable {
 public:
  struct Exported {
    ComPtr<IUnknown> itf;  // the interface pointer the stub calls, as QueryInterface gave it
    std::string path;
    std::unique_ptr<sdbus::IObject> object;  // none for the identity alone
    // The same stubs on each direct link; each pair ends with its object before its link.
    std::vector<std::pair<std::shared_ptr<Link>, std::unique_ptr<sdbus::IObject>>> onLinks;
  };
  struct Entry {
    std::uint64_t id = 0;
    ComPtr<IUnknown> identity;
    std::map<IID, Exported> interfaces;
    std::map<std::string, std::uint64_t> holds;  // holder's unique bus name -> references
    std::shared_ptr<ObjectCalls> calls;          // shared with the stubs' handlers
  };
  using EntryPtr = std::shared_ptr<Entry>;

  // The entry of `identity`, made with the next number when it has none.
  EntryPtr FindOrCreate(IUnknown* identity);
  EntryPtr Find(std::uint64_t id) const;
  EntryPtr Find(IUnknown* identity) const;
  // Takes the entry out of the table, its calls closed; null when it was not there.
  EntryPtr Disconnect(IUnknown* identity);
  // Takes out an entry that was made but never handed out (no holds, nothing exported).
  void DropIfUnused(const EntryPtr& entry);

  static void AddHold(Entry& entry, const std::string& holder, std::uint32_t count);
  // Drops `count` holds of `holder` on object `id` (never below zero), or with `all` every hold
  // of `holder` on every object. Answers the entries left without any hold, taken out of the
  // table with their calls closed: the caller lets go of them outside its lock.
  std::vector<EntryPtr> DropHolds(const std::string& holder, std::uint64_t id, std::uint32_t count, bool all);
  std::size_t HoldCount(IUnknown* identity) const;
  // Every entry in the table.
  std::vector<EntryPtr> All() const;
  // Empties the table, answering what it held, every entry's calls closed.
  std::vector<EntryPtr> TakeAll();

 private:
  // Takes the entry out and closes its calls: no call starts in an entry outside the table.
  void Erase(const Entry& entry);

  std::uint64_t m_nextId = 1;
  std::map<IUnknown*, EntryPtr> m_byIdentity;
  std::map<std::uint64_t, EntryPtr> m_byId;
};

}  // namespace lx::bus
