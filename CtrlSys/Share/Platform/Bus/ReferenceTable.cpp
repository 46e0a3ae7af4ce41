/*
 * Two maps, one by identity and one by number, point at the same shared entries; FindOrCreate
 * fills both and Erase clears both. Whatever takes an entry out closes its ObjectCalls first, so
 * Enter answers null from then on and the running calls can only drain. Disconnect, DropHolds and
 * TakeAll hand the entries back, which leaves the last release to the caller. The path functions
 * turn an entry's number into an object path and back.
 */
#include "Platform/Bus/ReferenceTable.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <string_view>

namespace lx::bus {

namespace {
constexpr std::string_view kExportPrefix = "/lx/o";
constexpr std::size_t kMaxIdDigits = 19;  // every such number fits 64 bits
}  // namespace

std::string ExportPath(std::uint64_t id, const std::string& interfaceName) {
  return std::string(kExportPrefix) + std::to_string(id) + "/" + interfaceName;
}

std::optional<std::uint64_t> IdFromPath(const std::string& path) {
  if (path.compare(0, kExportPrefix.size(), kExportPrefix) != 0) return std::nullopt;
  const std::size_t end = path.find('/', kExportPrefix.size());
  // "/lx/o42/IFoo" has its slash at 7 behind a prefix of 5, so two digits; "/lx/o/IFoo" has none
  // and is refused.
  if (end == std::string::npos || end == kExportPrefix.size() || end - kExportPrefix.size() > kMaxIdDigits) {
    return std::nullopt;
  }
  std::uint64_t id = 0;
  for (std::size_t i = kExportPrefix.size(); i < end; ++i) {
    if (path[i] < '0' || path[i] > '9') return std::nullopt;
    id = id * 10 + static_cast<std::uint64_t>(path[i] - '0');
  }
  return id;
}

ComPtr<IUnknown> ObjectCalls::Enter() {
  std::lock_guard lock(m_mutex);
  if (!m_open) return nullptr;
  // One element per call, not per thread: a nested call lists its thread twice.
  m_running.push_back(std::this_thread::get_id());
  // The reference is taken under the lock that Close needs, so the table entry still holds the
  // object here.
  return ComPtr<IUnknown>(m_identity);
}

void ObjectCalls::Leave() {
  const std::thread::id self = std::this_thread::get_id();
  // Declared outside the block, so the early return below also unlocks before these are destroyed.
  std::vector<std::shared_ptr<void>> released;  // let go of outside the lock
  {
    std::lock_guard lock(m_mutex);
    auto mine = std::find(m_running.begin(), m_running.end(), self);
    // Removes one element only; after a nested call the thread is still listed and what it keeps
    // stays.
    if (mine != m_running.end()) m_running.erase(mine);
    if (std::find(m_running.begin(), m_running.end(), self) == m_running.end()) {
      for (auto& [thread, kept] : m_keptForCalls) {
        if (thread == self) released.push_back(std::move(kept));
      }
      // Moving from a shared_ptr leaves it null, which marks the pairs to remove.
      std::erase_if(m_keptForCalls, [](const auto& k) { return k.second == nullptr; });
    }
    if (m_open) return;  // nobody waits before the calls are closed
  }
  m_left.notify_all();
}

bool ObjectCalls::KeepWhileThisThreadCalls(std::shared_ptr<void> what) {
  const std::thread::id self = std::this_thread::get_id();
  std::lock_guard lock(m_mutex);
  if (std::find(m_running.begin(), m_running.end(), self) == m_running.end()) return false;
  m_keptForCalls.emplace_back(self, std::move(what));
  return true;
}

// Takes over `task` only for kWaits; otherwise it stays with the caller, to run or refuse.
ObjectCalls::Order ObjectCalls::QueueOrdered(std::function<void()>& task) {
  std::lock_guard lock(m_orderMutex);
  if (!m_orderedRunning) {
    m_orderedRunning = true;
    return Order::kRunNow;
  }
  if (m_ordered.size() >= kMaxOrdered) return Order::kFull;
  m_ordered.push_back(std::move(task));
  return Order::kWaits;
}

std::function<void()> ObjectCalls::NextOrdered() {
  std::lock_guard lock(m_orderMutex);
  if (m_ordered.empty()) {
    // Cleared under the lock that found the queue empty, so no task can slip in behind a runner
    // that is stopping. A runner that quits before getting null would leave later tasks waiting.
    m_orderedRunning = false;
    return nullptr;
  }
  std::function<void()> next = std::move(m_ordered.front());
  m_ordered.pop_front();
  return next;
}

void ObjectCalls::Close() {
  std::lock_guard lock(m_mutex);
  m_open = false;
}

bool ObjectCalls::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_open;
}

// Needs Close first: while open, Leave wakes nobody and new calls may still enter.
void ObjectCalls::WaitForOtherThreads() {
  std::unique_lock lock(m_mutex);
  m_left.wait(lock, [this] {
    return std::all_of(m_running.begin(), m_running.end(),
                       [](std::thread::id id) { return id == std::this_thread::get_id(); });
  });
}

ReferenceTable::EntryPtr ReferenceTable::FindOrCreate(IUnknown* identity) {
  if (auto it = m_byIdentity.find(identity); it != m_byIdentity.end()) return it->second;
  auto entry = std::make_shared<Entry>();
  // Numbers only go up, so the path of a removed object never reaches a later one.
  entry->id = m_nextId++;
  entry->identity = ComPtr<IUnknown>(identity);
  entry->calls = std::make_shared<ObjectCalls>(identity);
  m_byIdentity.emplace(identity, entry);
  m_byId.emplace(entry->id, entry);
  return entry;
}

ReferenceTable::EntryPtr ReferenceTable::Find(std::uint64_t id) const {
  auto it = m_byId.find(id);
  return it == m_byId.end() ? nullptr : it->second;
}

ReferenceTable::EntryPtr ReferenceTable::Find(IUnknown* identity) const {
  auto it = m_byIdentity.find(identity);
  return it == m_byIdentity.end() ? nullptr : it->second;
}

ReferenceTable::EntryPtr ReferenceTable::Disconnect(IUnknown* identity) {
  // This copy keeps the entry alive while Erase drops both of the table's references.
  EntryPtr entry = Find(identity);
  if (!entry) return nullptr;
  Erase(*entry);
  return entry;
}

void ReferenceTable::DropIfUnused(const EntryPtr& entry) {
  if (entry->holds.empty() && entry->interfaces.empty()) Erase(*entry);
}

void ReferenceTable::AddHold(Entry& entry, const std::string& holder, std::uint32_t count) {
  entry.holds[holder] += count;
}

std::vector<ReferenceTable::EntryPtr> ReferenceTable::DropHolds(const std::string& holder, std::uint64_t id,
                                                                std::uint32_t count, bool all) {
  // Collected first, since erasing inside the loop over m_byId would invalidate its iterator.
  std::vector<EntryPtr> dead;
  auto drop = [&](const EntryPtr& entry) {
    auto it = entry->holds.find(holder);
    if (it == entry->holds.end()) return;
    // With 3 held, giving back 2 leaves 1; giving back 5 removes the holder instead of wrapping
    // the unsigned count.
    if (all || it->second <= count) {
      entry->holds.erase(it);
    } else {
      it->second -= count;
    }
    // Reached only when `holder` had holds here, so an entry nobody has held yet is not taken out.
    if (entry->holds.empty()) dead.push_back(entry);
  };
  if (all) {
    for (auto& [entryId, entry] : m_byId) drop(entry);
  } else if (EntryPtr entry = Find(id)) {
    drop(entry);
  }
  for (const EntryPtr& entry : dead) Erase(*entry);  // no call may start in it while it is let go of
  return dead;
}

std::vector<ReferenceTable::EntryPtr> ReferenceTable::All() const {
  std::vector<EntryPtr> all;
  all.reserve(m_byId.size());
  for (const auto& [id, entry] : m_byId) all.push_back(entry);
  return all;
}

std::size_t ReferenceTable::HoldCount(IUnknown* identity) const {
  EntryPtr entry = Find(identity);
  std::size_t n = 0;
  if (entry) {
    for (const auto& [holder, count] : entry->holds) n += count;
  }
  return n;
}

std::vector<ReferenceTable::EntryPtr> ReferenceTable::TakeAll() {
  std::vector<EntryPtr> all;
  for (auto& [id, entry] : m_byId) {
    entry->calls->Close();
    // Leaves null pointers in m_byId, so the calls are closed before the move and the map is
    // cleared after the loop.
    all.push_back(std::move(entry));
  }
  m_byId.clear();
  m_byIdentity.clear();
  return all;
}

// The caller must own a reference to the entry: its id is still read after the first map has let
// go.
void ReferenceTable::Erase(const Entry& entry) {
  entry.calls->Close();
  m_byIdentity.erase(entry.identity.Get());
  m_byId.erase(entry.id);
}

}  // namespace lx::bus
