#include "Server/LxRtrServerCO/Core/ChangeBatch.h"

#include <algorithm>
#include <vector>

namespace rtr_change_batch {

namespace {

struct Noted {
  Wake wake;
  void* target;
  bool operator==(const Noted&) const = default;
};

// A thread's open batches and the wake-ups they noted. A command reaches one registry, so the
// list stays short and a linear look-up is the cheapest.
struct ThreadBatch {
  int depth = 0;
  std::uint64_t serial = 0;  // of the outermost batch open, or last open
  std::vector<Noted> wakes;
};

thread_local ThreadBatch t_batch;

struct NotedFlush {
  Flush flush;
  void* target;
  bool operator==(const NotedFlush&) const = default;
};

// A thread's open record groups and the flushes they noted.
struct ThreadGroup {
  int depth = 0;
  std::vector<NotedFlush> flushes;
};

thread_local ThreadGroup t_group;

// Appends `item` unless it is noted already.
template <class T>
void NoteOnce(std::vector<T>& noted, const T& item) {
  if (std::find(noted.begin(), noted.end(), item) == noted.end()) noted.push_back(item);
}

}  // namespace

void WakeNowOrAtEnd(Wake wake, void* target) {
  if (t_batch.depth == 0) {
    wake(target, false);
    return;
  }
  NoteOnce(t_batch.wakes, Noted{wake, target});
}

std::uint64_t CurrentBatch() { return t_batch.depth == 0 ? 0 : t_batch.serial; }

ChangeBatch::ChangeBatch() {
  if (t_batch.depth++ == 0) ++t_batch.serial;
}

ChangeBatch::~ChangeBatch() {
  if (--t_batch.depth != 0) return;
  // Outside every batch now: nothing a wake-up does is noted again.
  for (const Noted& noted : t_batch.wakes) noted.wake(noted.target, true);
  t_batch.wakes.clear();
}

bool FlushAtGroupEnd(Flush flush, void* target) {
  if (t_group.depth == 0) return false;
  NoteOnce(t_group.flushes, NotedFlush{flush, target});
  return true;
}

RecordGroup::RecordGroup() { ++t_group.depth; }

RecordGroup::~RecordGroup() {
  if (--t_group.depth != 0) return;
  // Taken out first: what a flush queues is queued at once, outside every group.
  std::vector<NotedFlush> flushes;
  flushes.swap(t_group.flushes);
  for (const NotedFlush& noted : flushes) noted.flush(noted.target);
}

}  // namespace rtr_change_batch
