/*
 * Saves a file in the background and merges changes that come close together into one write.
 * MarkChanged numbers each change and wakes the writer thread, which replaces the whole file with
 * the current content; a write covers the changes numbered up to the moment it began. m_lock
 * guards the counters and flags, while m_writeLock keeps the thread and WriteNow from writing at
 * the same time. Waiters compare their change number with m_done, and a failed write is retried
 * after a pause.
 */
#include "Platform/Sys/CoalescedFile.h"

#include <cerrno>
#include <cstring>

#include "Platform/Sys/AtomicFile.h"

namespace lx {
namespace {

std::string FailureText(const std::string& path, AtomicWriteResult result, int error) {
  const char* what = result == AtomicWriteResult::kCannotCreate ? "Failed to create a file to replace "
                                                                : "Failed to write and replace ";
  return what + path + ": " + std::strerror(error);
}

}  // namespace

CoalescedFile::CoalescedFile(PathSource path, ContentSource content, Reporter report,
                             std::chrono::milliseconds retryPause)
    : m_path(std::move(path)), m_content(std::move(content)), m_report(std::move(report)), m_retryPause(retryPause) {}

// The thread writes a change still pending before it ends, but a failure at this stage is not
// retried.
CoalescedFile::~CoalescedFile() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  m_changed.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

std::uint64_t CoalescedFile::MarkChanged() {
  std::uint64_t change = 0;
  bool wake = false;
  {
    std::lock_guard guard(m_lock);
    change = ++m_marked;
    StartThreadLocked();
    wake = m_idle;  // a writer at work finds the change when its write is done
  }
  if (wake) m_changed.notify_one();
  return change;
}

// Needs m_lock held, so that two first changes cannot both start a thread and none starts once
// stopping is set.
void CoalescedFile::StartThreadLocked() {
  if (!m_thread.joinable() && !m_stopping) m_thread = std::thread([this] { Run(); });
}

bool CoalescedFile::WaitWritten(std::uint64_t change, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  return m_written.wait_for(lock, timeout, [&] { return m_done >= change; });
}

std::uint64_t CoalescedFile::MarkedNow() const {
  std::lock_guard guard(m_lock);
  return m_marked;
}

bool CoalescedFile::WaitAllWritten(std::chrono::milliseconds timeout) { return WaitWritten(MarkedNow(), timeout); }

CoalescedFile::Outcome CoalescedFile::WaitOutcome(std::uint64_t change, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  // A change the latest (failed) write did not include yet waits for the next try.
  const auto failed = [&] { return m_failing && m_failedUpTo >= change; };
  m_written.wait_for(lock, timeout, [&] { return m_done >= change || failed(); });
  if (m_done >= change) return Outcome::kWritten;
  return failed() ? Outcome::kFailing : Outcome::kPending;
}

// Writes in the calling thread, even when no change is marked.
bool CoalescedFile::WriteNow() { return Write(); }

std::uint64_t CoalescedFile::WriteCount() const {
  std::lock_guard guard(m_lock);
  return m_writes;
}

std::uint64_t CoalescedFile::FailureCount() const {
  std::lock_guard guard(m_lock);
  return m_failures;
}

bool CoalescedFile::Write() {
  std::lock_guard writer(m_writeLock);
  std::uint64_t target = 0;
  {
    std::lock_guard guard(m_lock);
    // Taken before the content is fetched: if change 4 arrives while 3 is being written, m_done
    // becomes 3 and the thread writes again. Callers must therefore alter their data before
    // calling MarkChanged.
    target = m_marked;
  }
  if (m_resolvedPath.empty()) m_resolvedPath = m_path();
  const std::string& path = m_resolvedPath;
  const AtomicWriteResult result = ReplaceFileContent(path, m_content());
  // Kept at once, because later calls may overwrite errno before the report is made.
  const int error = errno;
  const bool written = result == AtomicWriteResult::kWritten;
  std::uint64_t failures = 0;
  bool recovered = false;
  {
    std::lock_guard guard(m_lock);
    if (!written) ++m_failures;
    failures = m_failures;
    recovered = written && m_failing;
    m_failing = !written;
    if (!written) m_failedUpTo = target;
  }
  // Reported before any waiter hears of the write: the report is done when the wait ends.
  if (m_report && !written) m_report(true, FailureText(path, result, error));
  if (m_report && recovered)
    m_report(false, "Saved " + path + " again, after " + std::to_string(failures) + " failed writes in all");
  if (!written) {
    m_written.notify_all();
    return false;
  }
  {
    std::lock_guard guard(m_lock);
    if (target > m_done) m_done = target;
    ++m_writes;
  }
  m_written.notify_all();
  return true;
}

void CoalescedFile::Run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_idle = true;
    // A pending change satisfies this even when stopping, which is what gets the last change
    // written.
    m_changed.wait(lock, [this] { return m_stopping || m_marked > m_done; });
    m_idle = false;
    if (m_marked <= m_done) return;  // stopping with nothing left to write
    // Write takes m_lock itself, so holding it here would deadlock.
    lock.unlock();
    const bool written = Write();
    lock.lock();
    if (written) continue;
    if (m_stopping) return;  // the owner's final save reports what it finds
    // Only stopping cuts the pause short; new changes wait for the next try.
    m_changed.wait_for(lock, m_retryPause, [this] { return m_stopping; });
  }
}

}  // namespace lx
