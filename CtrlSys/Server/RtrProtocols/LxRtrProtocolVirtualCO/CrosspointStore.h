// The durable crosspoints of a persistent virtual level: the crosspoint file plus the journal of
// the takes since it was written. A take hands its records over (memory only: the caller never
// waits for the file); the first thread that then waits for a record to be durable, finding no
// append under way, appends every record handed over so far in one write and one fdatasync and
// wakes the others (a group commit without a hand-over to another thread: the waiter does the
// disk wait itself). An append that fails drops its records: their takes are answered failed, and
// the level takes back the inputs on disk for those outputs (TakeUnsaved), so that no take refused
// for its save shows later as made or is written by a later append. Records handed over meanwhile
// go in the next append, which the store's own thread begins as soon as that one ended; it also
// appends, shortly after, records nobody waits for. Once the journal holds enough
// records the append moves it aside and a second thread rewrites the crosspoint file from the
// state the journal reached, then the old journal goes: the takes never wait for that rewrite.
// At start the crosspoint file is read and the journals replayed over it, a record cut short at
// a journal's end reported and passed over.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "LxRtrProtocolVirtualCO/CrosspointFile.h"
#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"
#include "Platform/Sys/AppendFile.h"
#include "Platform/Sys/CoalescedFile.h"

namespace lx::virtualrtr {

class CrosspointStore {
 public:
  // Failed writes (failed true), the first success after them, and journals cut short.
  using Reporter = CoalescedFile::Reporter;

  // The inputs of outputs `firstOutput`..`lastOutput` of level `levelID`.
  CrosspointStore(std::int32_t levelID, std::int32_t firstOutput, std::int32_t lastOutput, Reporter report,
                  std::chrono::milliseconds retryPause = std::chrono::seconds(1));
  // Appends what is recorded and not yet on disk (unless the journal cannot be written).
  ~CrosspointStore();
  CrosspointStore(const CrosspointStore&) = delete;
  CrosspointStore& operator=(const CrosspointStore&) = delete;

  struct Stored {
    std::optional<std::vector<CrosspointLine>> file;  // nothing when missing or cut short
    bool fileMissing = false;  // not there at all (a level never saved yet), not unreadable
    std::vector<JournalRecord> journal;              // to replay over the file, in order
  };
  Stored Load();

  // Starts keeping the level, whose inputs by output (from the first) are `inputs` once `stored`
  // was applied. Journal records are folded into the crosspoint file at once and the journals
  // removed; a level without a file gets one written in the background.
  void Begin(const Stored& stored, std::vector<std::int32_t> inputs);

  // A batch of records handed over: its number.
  struct Ticket {
    std::uint64_t batch = 0;
  };
  // Hands the outputs' new inputs over as one batch; the ticket to wait for.
  Ticket Record(std::span<const JournalRecord> records);
  // Waits until record batch `ticket.batch` (and each before it) is on disk; false when the time
  // ran out or the append that held the batch failed (its records are dropped, not tried again).
  // An append that began before the batch was handed over does not fail it. When the time runs
  // out the batch is given up, so that it is not made behind the caller's back: its records not
  // yet written are withdrawn, those the append under way writes are written back to the inputs
  // before them once it ended, and each of their outputs goes back (TakeUnsaved) unless a newer
  // record of it was handed over. A batch that reached the disk meanwhile answers true.
  bool WaitDurable(Ticket ticket, std::chrono::milliseconds timeout);
  bool WaitDurable(std::uint64_t batch, std::chrono::milliseconds timeout) { return WaitDurable(Ticket{batch}, timeout); }
  // Every batch recorded so far, and the crosspoint file's background rewrite.
  bool WaitAllDurable(std::chrono::milliseconds timeout);

  // The final save: once what was recorded is on disk (bounded wait), the crosspoint file is
  // rewritten from `inputs()` and the journals removed. True when the file was written.
  bool SaveWhole(const std::function<std::vector<std::int32_t>()>& inputs, std::chrono::milliseconds wait);

  // A record whose append failed: the output goes back to `saved` (the input on disk) unless it
  // no longer holds `failed` (a newer take). Only records with nothing newer handed over, at the
  // failure or since.
  struct Unsaved {
    std::int32_t output = 0;
    std::int32_t failed = 0;
    std::int32_t saved = 0;
  };
  // Whether a record of `input` to `output` is handed over and its append not yet ended: a take
  // of the same input meanwhile is recorded again, so that it is not undone with it.
  bool IsUnsettled(std::int32_t output, std::int32_t input);

  // The records dropped by failed appends since the last call, oldest first.
  std::vector<Unsaved> TakeUnsaved();

  // How many records a journal holds before it is folded into the crosspoint file.
  std::size_t FoldAfter() const { return m_foldAfter; }

 private:
  // The store's thread: appends what came in during an append (so that the next disk wait begins
  // at once while the waiters go on), what nobody waited for, and what is left at the stop.
  void Run();
  // With m_lock held (by `lock`), nothing handed over for a while: lets it go and writes the
  // journal's next space ahead if it runs short, so that the takes' appends need not.
  void WriteAheadWhileIdle(std::unique_lock<std::mutex>& lock);
  // With m_lock held (by `lock`) and no append under way: appends every record handed over, the
  // lock let go meanwhile; the waiters are woken. False when the append failed.
  bool AppendPending(std::unique_lock<std::mutex>& lock);
  // With m_lock held: whether an append that failed held the ticket's batch.
  bool FailedHolding(const Ticket& ticket) const;
  enum class Outcome { kDurable, kFailed, kTimedOut };
  // The wait of WaitDurable, with m_lock held (by `lock`), without giving the batch up.
  Outcome WaitUntil(std::unique_lock<std::mutex>& lock, const Ticket& ticket,
                    std::chrono::steady_clock::time_point deadline);
  // With m_lock held, for a wait whose time ran out: the batch given up (see WaitDurable).
  void GiveUp(const Ticket& ticket);
  // With m_lock held, once the append under way was written (before m_diskInput follows it): its
  // records a waiter gave up meanwhile, whose outputs nothing newer was handed over for, are
  // handed over again with the inputs on disk before it.
  void WriteBackGivenUp();
  // With m_lock held, after a failed append of `batch`: notes the records nothing newer replaced,
  // with the inputs on disk for them.
  void NoteUnsaved(const std::vector<JournalRecord>& batch, const std::vector<std::int32_t>& saved);
  // With m_lock held, after records of `batch` were handed over: a failed record of an output
  // handed over again stands for an older take; the newer one, which the memory keeps, is not undone with it.
  void ForgetSuperseded(std::uint64_t batch);
  // The inputs on disk of the records' outputs.
  std::vector<std::int32_t> SavedInputs(const std::vector<JournalRecord>& records);
  // Appends the records and applies them to m_durable; 0 or the errno of the failure.
  int AppendBatch(const std::vector<JournalRecord>& records);
  // Under m_fileLock, after an append.
  void FoldIfDue();
  // The crosspoint file's content for m_durable, handed to the rewriting thread.
  void SetFileContent();
  void Report(bool failed, const std::string& text) const;

  const std::int32_t m_firstOutput;
  const std::string m_filePath;
  const std::string m_journalPath;
  const std::string m_oldJournalPath;
  const Reporter m_report;
  const std::chrono::milliseconds m_retryPause;
  const std::size_t m_foldAfter;

  // An append that failed: the batches it held.
  struct Failure {
    std::uint64_t after = 0;    // the batches ended when it began
    std::uint64_t through = 0;  // the last batch it held
  };
  static constexpr std::size_t kFailuresKept = 64;

  // What the takes hand over, and the appends' outcome.
  std::mutex m_lock;
  std::condition_variable m_writerWake;  // the store's thread: records left behind, or the stop
  std::condition_variable m_madeDurable;  // an append ended (made durable or failed)
  std::vector<std::int32_t> m_pendingInput;  // by output; kNotPending where nothing waits
  std::vector<std::int32_t> m_pendingOutputs;
  std::vector<std::int32_t> m_appendingInput;  // by output: the append under way; else kNotPending
  std::vector<std::uint64_t> m_pendingBatch;    // by output: the batch of its pending record
  std::vector<std::uint64_t> m_appendingBatch;  // by output: the batch of its record being appended
  std::vector<std::int32_t> m_appendingOutputs;  // the outputs of the append under way
  std::vector<std::int32_t> m_diskInput;  // by output: the input on disk (as m_durable, under m_lock)
  std::vector<JournalRecord> m_givenUp;  // records of the append under way whose batch was given up
  std::uint64_t m_recorded = 0;  // batches handed over
  std::uint64_t m_endedBatches = 0;  // their appends ended: on disk unless a failure held them
  bool m_appending = false;  // an append is under way, its lock let go
  bool m_appendBehind = false;  // records came during an append: the store's thread appends them
  std::uint64_t m_failures = 0;
  std::deque<Failure> m_recentFailures;  // the last kFailuresKept
  std::uint64_t m_forgottenThrough = 0;  // the last batch of the failures no longer kept
  std::vector<Unsaved> m_unsaved;  // for TakeUnsaved
  std::chrono::steady_clock::time_point m_retryAt;  // no append before it after a failure
  bool m_failing = false;
  bool m_stopping = false;
  std::thread m_writer;

  // The writer's side: the journal, the state it holds, the fold in progress.
  std::mutex m_fileLock;
  AppendFile m_journal;
  std::vector<std::int32_t> m_durable;  // by output: the crosspoint file with the journals replayed
  std::size_t m_journalRecords = 0;
  bool m_oldJournalPending = false;  // removed once the rewrite numbered m_foldWrite is on disk
  std::uint64_t m_foldWrite = 0;

  std::mutex m_contentLock;
  std::string m_fileContent;
  std::unique_ptr<CoalescedFile> m_fileWriter;  // last: it goes first, while m_fileContent lives
};

}  // namespace lx::virtualrtr
