#include "RtrTakeCommitter.h"

#include <algorithm>

#include "RtrCommand.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Utilities/Log/LogCaught.h"
#include "Utilities/Log/LogFileManager2.h"

CRtrTakeCommitter::CRtrTakeCommitter(CLogFileManager2* log) : m_log(log) {}

CRtrTakeCommitter::~CRtrTakeCommitter() { Stop(); }

void CRtrTakeCommitter::Add(std::unique_ptr<CRtrCommand> command) {
  {
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_batches.size() < kMaxBatches || m_stopping; });
    if (!m_stopping) {
      m_batches.push_back(std::move(command));
      if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
  }
  if (command) {  // stopping: completed here, with what the stop's wait has left
    Complete(*command, std::chrono::milliseconds(0));
    return;
  }
  m_added.notify_one();
}

void CRtrTakeCommitter::WaitIdle() {
  std::unique_lock lock(m_lock);
  m_done.wait(lock, [this] { return m_batches.empty() && !m_completing; });
}

void CRtrTakeCommitter::Stop() {
  {
    std::lock_guard guard(m_lock);
    if (!m_stopping) m_stopDeadline = std::chrono::steady_clock::now() + kStopWait;
    m_stopping = true;
  }
  m_added.notify_all();
  m_done.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CRtrTakeCommitter::Run() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_added.wait(lock, [this] { return m_stopping || !m_batches.empty(); });
    if (m_batches.empty()) return;  // stopping, nothing left
    std::unique_ptr<CRtrCommand> command = std::move(m_batches.front());
    m_batches.pop_front();
    m_completing = true;
    const auto wait = m_stopping ? std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                m_stopDeadline - std::chrono::steady_clock::now()),
                                            std::chrono::milliseconds(0))
                                 : kSaveWait;
    lock.unlock();
    Complete(*command, wait);
    command.reset();
    lock.lock();
    m_completing = false;
    m_done.notify_all();
  }
}

void CRtrTakeCommitter::Complete(CRtrCommand& command, std::chrono::milliseconds wait) {
  try {
    // The batch's changes wake the notification thread once, when it ends.
    const rtr_change_batch::ChangeBatch changes;
    command.CompleteSaved(wait);
  } catch (...) {
    lx::LogCaught(m_log, "CRtrTakeCommitter::Complete() calling CompleteSaved()");
  }
  // After the changes' batch: a caller told of the take finds its notification on the way. A take
  // that did not complete (an exception) is not known to be made.
  command.Answer(sLxFailed);
}
