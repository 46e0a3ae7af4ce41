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

}  // namespace

void WakeNowOrAtEnd(Wake wake, void* target) {
  if (t_batch.depth == 0) {
    wake(target, false);
    return;
  }
  const Noted noted{wake, target};
  if (std::find(t_batch.wakes.begin(), t_batch.wakes.end(), noted) == t_batch.wakes.end()) t_batch.wakes.push_back(noted);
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

}  // namespace rtr_change_batch
