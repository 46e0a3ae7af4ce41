// A file its owner rewrites whole whenever its state changes, written by a thread of its own: the
// thread that changes the state only marks it changed and never waits for the disk. Changes
// marked while a write runs go to disk together in the next one, so a burst of changes costs a
// few writes. Each write replaces the file atomically with file and folder synced. A write that
// fails is reported with the file's name and the reason, and tried again after a pause; the
// changes stay marked until a write succeeds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lx {

class CoalescedFile {
 public:
  // The path (asked once, at the first write) and the whole content (taken when each write
  // starts, so it includes every change marked before it).
  using PathSource = std::function<std::string()>;
  using ContentSource = std::function<std::string()>;
  // Called on the writer's thread: a failed write (failed true), and the first one that
  // succeeds after failures (failed false), each with a text that names the file.
  using Reporter = std::function<void(bool failed, const std::string& text)>;

  CoalescedFile(PathSource path, ContentSource content, Reporter report,
                std::chrono::milliseconds retryPause = std::chrono::seconds(1));
  // Writes what is still marked, then ends the thread.
  ~CoalescedFile();
  CoalescedFile(const CoalescedFile&) = delete;
  CoalescedFile& operator=(const CoalescedFile&) = delete;

  // Marks the content changed (after the change was made) and returns the change's number.
  std::uint64_t MarkChanged();
  // Waits until the change numbered `change` (and every one before it) is on disk; false when
  // the time ran out first.
  bool WaitWritten(std::uint64_t change, std::chrono::milliseconds timeout);
  // Waits for every change marked so far.
  bool WaitAllWritten(std::chrono::milliseconds timeout);

  // What became of a change, for those who answer it: on disk, not on disk because the file's
  // latest write failed (it is tried again), or still waiting for its write.
  enum class Outcome { kWritten, kFailing, kPending };
  // Waits until the change is on disk or a write that included it failed (at once when the
  // latest did), at most `timeout`: a full disk answers its waiters within the pause between
  // tries, without holding them for the whole timeout.
  Outcome WaitOutcome(std::uint64_t change, std::chrono::milliseconds timeout);
  // Writes the content now on the caller's thread, marked or not (a final save); true when written.
  bool WriteNow();

  std::uint64_t WriteCount() const;
  std::uint64_t FailureCount() const;

 private:
  void Run();
  // One write of the content as it is now, reported; true when written.
  bool Write();
  void StartThreadLocked();
  std::uint64_t MarkedNow() const;

  const PathSource m_path;
  const ContentSource m_content;
  const Reporter m_report;
  const std::chrono::milliseconds m_retryPause;

  std::mutex m_writeLock;  // one write at a time, the thread's or WriteNow's; and m_resolvedPath
  std::string m_resolvedPath;
  mutable std::mutex m_lock;
  std::condition_variable m_changed;
  std::condition_variable m_written;  // a write ended, written or failed
  std::uint64_t m_marked = 0;
  std::uint64_t m_done = 0;
  std::uint64_t m_failedUpTo = 0;  // the changes the latest failed write included
  std::uint64_t m_writes = 0;
  std::uint64_t m_failures = 0;
  bool m_failing = false;
  bool m_idle = false;  // the writer waits for a change
  bool m_stopping = false;
  std::thread m_thread;  // started with the first change
};

}  // namespace lx
