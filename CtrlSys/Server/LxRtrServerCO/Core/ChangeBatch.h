// The wake-ups that the changes of one command call for, done once when the command ends: while
// a thread is inside a ChangeBatch, a reader that a change would wake (the notification thread)
// is only noted, and the batch's end wakes each one once. So the notification thread finds all
// of a command's changes together (one burst, one call a sink) instead of racing the command
// thread for its queue and taking them in pieces. Outside a batch the wake-up runs at once.
// Batches nest; the outermost one does the wake-ups. Saves are never held back: a change is
// marked for saving before it is queued, whatever reads it. A wake-up is told whether it runs at
// a batch's end: there the command is over and its thread holds none of the command's locks, so
// the reader's work may be done on that thread instead of waking the reader.
#pragma once

#include <cstdint>

namespace rtr_change_batch {

using Wake = void (*)(void* target, bool atBatchEnd);

// Runs wake(target, false) now outside a batch; inside one, wake(target, true) once at its end
// (noted again, it still runs once), in the order first noted. A wake-up must not throw.
void WakeNowOrAtEnd(Wake wake, void* target);

// Which outermost batch the thread is in: a number no earlier batch of the thread had, 0 outside
// every batch. What is remembered for the length of one command is keyed by it.
std::uint64_t CurrentBatch();

class ChangeBatch {
 public:
  ChangeBatch();
  ~ChangeBatch();
  ChangeBatch(const ChangeBatch&) = delete;
  ChangeBatch& operator=(const ChangeBatch&) = delete;
};

// The records of one change of the model, made by a thread that holds the router's port lock
// for all of them (a crosspoint's change, with the outputs its inputs gained and lost): a reader
// may gather them on the thread and queue them in one go when the outermost group ends, still
// under that lock, so that it takes its own lock once for all of them and their order beside
// the records of other threads stays the order of the port lock. Groups nest like batches.
using Flush = void (*)(void* target);

// Inside a group: flush(target) noted to run once at the outermost group's end, in the order
// first noted, and true (the caller gathers); outside every group, false (the caller queues at
// once). A flush must not throw.
bool FlushAtGroupEnd(Flush flush, void* target);

class RecordGroup {
 public:
  RecordGroup();
  ~RecordGroup();
  RecordGroup(const RecordGroup&) = delete;
  RecordGroup& operator=(const RecordGroup&) = delete;
};

}  // namespace rtr_change_batch
