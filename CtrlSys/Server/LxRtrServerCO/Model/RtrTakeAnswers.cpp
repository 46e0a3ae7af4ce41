/*
 * Shares one block of slots between a waiting request and the commands that answer it. Expect adds
 * a slot and counts it unfilled, Fill settles it and lowers the count, and Wait sleeps until the
 * count is zero or time is up. Both sides hold the block by shared_ptr, so a command ending after
 * the wait gave up still writes to live memory.
 */
#include "RtrTakeAnswers.h"

#include <utility>

CRtrTakeAnswers::CRtrTakeAnswers() : m_shared(std::make_shared<Shared>()) {}

CRtrTakeAnswer CRtrTakeAnswers::Expect(std::size_t entry) {
  std::size_t slot = 0;
  {
    std::lock_guard guard(m_shared->lock);
    slot = m_shared->statuses.size();
    m_shared->statuses.emplace_back();
    ++m_shared->unfilled;
  }
  m_entries.push_back(entry);
  return CRtrTakeAnswer(m_shared, slot);
}

void CRtrTakeAnswers::Wait(std::vector<LxStatus>& statuses, std::chrono::milliseconds wait) {
  if (m_entries.empty()) return;
  std::unique_lock lock(m_shared->lock);
  m_shared->filled.wait_for(lock, wait, [this] { return m_shared->unfilled == 0; });
  for (std::size_t slot = 0; slot < m_entries.size(); ++slot) {
    const std::size_t entry = m_entries[slot];
    if (entry < statuses.size() && statuses[entry] == sLxSuccess) {
      statuses[entry] = m_shared->statuses[slot].value_or(sLxFailed);
    }
  }
}

CRtrTakeAnswer::~CRtrTakeAnswer() { Fill(sLxFailed); }

CRtrTakeAnswer& CRtrTakeAnswer::operator=(CRtrTakeAnswer&& other) noexcept {
  if (this != &other) {
    // The slot held so far is failed first, or its waiter would sit out the full time.
    Fill(sLxFailed);
    m_shared = std::move(other.m_shared);
    m_slot = other.m_slot;
  }
  return *this;
}

void CRtrTakeAnswer::Fill(LxStatus status) {
  if (!m_shared) return;
  // Emptying m_shared makes a later Fill, such as the destructor's, return above.
  const std::shared_ptr<CRtrTakeAnswers::Shared> shared = std::move(m_shared);
  {
    std::lock_guard guard(shared->lock);
    std::optional<LxStatus>& slot = shared->statuses[m_slot];
    if (slot) return;
    slot = status;
    if (--shared->unfilled > 0) return;
  }
  shared->filled.notify_all();
}
