/*
 * Holds one router's commands between the threads that queue them and the background thread that
 * executes them. AddCommand appends a command and wakes that thread unless a hold is on.
 * ExecuteFirstCommandInQueue takes one command, or a batch of leading takes, and runs it through
 * the control point manager; the command is then answered and deleted, or handed to the committer
 * to await its saves. One lock guards the commands, the hold count and the wake flag, and it is
 * not held while a command executes. CRtrTakeBatch marks its thread's current request through a
 * thread-local pointer, which is how AddCommand finds the answers to attach.
 */
#include "RtrCmdQueue.h"

#include <algorithm>
#include <chrono>

#include "RtrCommand.h"
#include "RtrControlPtMgr.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

CRtrCmdQueue::CRtrCmdQueue(CLogFileManager2* log, CRtrState* state, CRtrControlPtMgr* manager)
    : m_log(log), m_state(state), m_manager(manager), m_committer(log) {}

CRtrCmdQueue::~CRtrCmdQueue() = default;

LxStatus CRtrCmdQueue::AddCommand(std::unique_ptr<CRtrCommand> command) {
  if (!command) return sLxMemoryError;
  // Must come before the push: once the lock is let go, the router's thread may execute and answer
  // the command at any moment.
  CRtrTakeBatch::AttachAnswer(*command);
  bool added = false;
  bool wake = false;
  {
    std::lock_guard guard(m_lock);
    added = m_queue.size() < kMaxCommands;
    if (added) {
      m_queue.push_back(std::move(command));
      // A held queue gets no wake-up here; the Release that ends the last hold gives it for
      // everything queued meanwhile.
      wake = m_holds == 0;
      if (wake) MarkWakeLocked();
    }
  }
  if (wake) WakeThread();
  if (added) return sLxSuccess;
  // Outside the lock: the log may wait a while for room, and the router's thread needs the lock.
  if (m_log) {
    m_log->Log(llmLxErrors,
               "Command queue for this router is full. A command has been canceled because it can not be added to the "
               "queue.");
    if (m_log->IsLevelEnabled(llmLxTransactions)) command->Cancel();
  }
  return sLxRetry;
}

void CRtrCmdQueue::Hold() {
  std::lock_guard guard(m_lock);
  ++m_holds;
}

void CRtrCmdQueue::Release() {
  bool wake = false;
  {
    std::lock_guard guard(m_lock);
    // Holds are counted: with two requests holding, the first release (2 to 1) wakes nothing and
    // the second (1 to 0) wakes the thread if a command waits. A release without a hold changes
    // nothing.
    wake = m_holds > 0 && --m_holds == 0 && !m_queue.empty();
    if (wake) MarkWakeLocked();
  }
  if (wake) WakeThread();
}

void CRtrCmdQueue::SignalHasData() {
  {
    std::lock_guard guard(m_lock);
    MarkWakeLocked();
  }
  WakeThread();
}

bool CRtrCmdQueue::IsHeld() const {
  std::lock_guard guard(m_lock);
  return m_holds > 0;
}

bool CRtrCmdQueue::IsEmpty() const {
  std::lock_guard guard(m_lock);
  return m_queue.empty();
}

std::int32_t CRtrCmdQueue::GetCount() const {
  std::lock_guard guard(m_lock);
  return static_cast<std::int32_t>(m_queue.size());
}

bool CRtrCmdQueue::WaitForCmd(std::uint32_t milliseconds) {
  std::unique_lock lock(m_lock);
  // The wait is for the flag and not for a filled queue, so a wake-up given before the wait begins
  // is not lost, and SignalHasData can end the wait with nothing queued.
  if (m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_wakePending; }))
    m_wakePending = false;
  return !m_queue.empty();
}

std::unique_ptr<CRtrCommand> CRtrCmdQueue::TakeNext() {
  std::lock_guard guard(m_lock);
  std::unique_ptr<CRtrCommand> command;
  // Tested under the same lock as the removal, so a hold placed after the caller last looked still
  // keeps the commands back.
  if (m_holds > 0) return command;
  // A take alone goes as a batch too where the saves are awaited behind the answer: so it does
  // not hold the thread for the disk.
  if (m_manager && m_manager->ActiveSupportsBatch() && (m_queue.size() > 1 || m_manager->ActiveDefersSaves())) {
    // Arrival order is kept: with two standard takes, a lock command and a third take waiting, the
    // batch gets the first two, the lock command heads the queue again and the third take stays
    // behind it.
    auto batch = std::make_unique<CRtrCommandSetXPTBatch>(m_log);
    while (!m_queue.empty()) {
      std::unique_ptr<CRtrCommand> front = std::move(m_queue.front());
      m_queue.pop_front();
      if (batch->AddToBatch(front)) continue;
      // The first command that is no standard take ends the batch and heads the queue again.
      m_queue.push_front(std::move(front));
      break;
    }
    if (batch->Count() > 0) command = std::move(batch);
  }
  if (!command && !m_queue.empty()) {
    command = std::move(m_queue.front());
    m_queue.pop_front();
  }
  if (m_queue.empty()) m_wakePending = false;
  return command;
}

LxStatus CRtrCmdQueue::ExecuteFirstCommandInQueue() {
  std::unique_ptr<CRtrCommand> command = TakeNext();
  if (!command) return sLxSuccess;
  if (!command->MayAwaitSaves()) m_committer.WaitIdle();  // it may read what they change
  LxStatus status = sLxSuccess;
  try {
    // The changes the command makes wake the notification thread once, when it ends.
    const rtr_change_batch::ChangeBatch changes;
    status = m_manager ? m_manager->ExecuteCommand(*command) : sLxNotInitialized;
  } catch (...) {
    lx::LogCaught(m_log, "CRtrCmdQueue::ExecuteFirstCommandInQueue() calling ExecuteCommand()");
    status = sLxUnknownSWError;
  }
  if (command->AwaitsSaves()) {
    // Ownership goes to the committer, so the command must not be touched after this. The status
    // returned is that of the execution; the outcome of the saves is not known yet.
    m_committer.Add(std::move(command));
    return status;
  }
  // After the changes' batch: a caller told of the take finds its notification on the way.
  command->Answer(status);
  try {
    command.reset();
  } catch (...) {
    lx::LogCaught(m_log, "CRtrCmdQueue::ExecuteFirstCommandInQueue() deleting command");
  }
  return status;
}

void CRtrCmdQueue::CancelAll() {
  std::lock_guard guard(m_lock);
  if (!m_queue.empty() && m_log && m_log->IsLevelEnabled(llmLxSystemEvents))
    m_log->Log(llmLxErrors, " Canceled " + std::to_string(m_queue.size()) + " pending router commands");
  m_queue.clear();
}

namespace {

thread_local CRtrTakeBatch* t_request = nullptr;

}  // namespace

// Only the outermost request on a thread becomes the current one; commands queued during a nested
// one get their slots from the outer.
CRtrTakeBatch::CRtrTakeBatch() : m_current(t_request == nullptr) {
  if (m_current) t_request = this;
}

CRtrTakeBatch::~CRtrTakeBatch() {
  if (m_current) t_request = nullptr;
  ReleaseAll();
}

void CRtrTakeBatch::ReleaseAll() {
  for (CRtrCmdQueue* queue : m_held) queue->Release();
  m_held.clear();
}

void CRtrTakeBatch::AttachAnswer(CRtrCommand& command) {
  if (t_request != nullptr && command.AnswersWhenMade()) command.SetAnswer(t_request->m_answers.Expect(t_request->m_entry));
}

void CRtrTakeBatch::AwaitAnswers(std::vector<LxStatus>& statuses) {
  // The holds must go first: the router's thread executes nothing on a held queue, so the wait
  // would otherwise run out its time.
  ReleaseAll();
  m_answers.Wait(statuses, kAnswerWait);
}

void CRtrTakeBatch::Hold(CRtrCmdQueue* queue) {
  // Each queue is held once per request, however many takes go to it, because ReleaseAll releases
  // it once per entry of m_held.
  if (!queue || std::find(m_held.begin(), m_held.end(), queue) != m_held.end()) return;
  queue->Hold();
  m_held.push_back(queue);
}

void CRtrTakeBatch::Release(CRtrCmdQueue* queue) {
  const auto held = std::find(m_held.begin(), m_held.end(), queue);
  if (held == m_held.end()) return;
  m_held.erase(held);
  queue->Release();
}
