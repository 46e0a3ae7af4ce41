/*
 * Each control call takes m_lock, stores its arguments, counts itself through Arrived and only
 * then looks at m_callResult, so a failing call is on record but leaves its outputs alone.
 * Otherwise takes and lock/protects are answered by the test's functions and crosspoint queries
 * from the table, and OverallOf folds the single statuses into one. The setters and the reading
 * methods use the same lock, so a test can set the script up, run its subject on other threads,
 * wait in WaitForCalls and then read copies of the records.
 */
#include "Interfaces/testutils/RecordingDistributor.h"

namespace lx::testing {

namespace {
// The distributor's rule: the entries' status when they all share it, else partial success.
LxStatus OverallOf(const std::vector<LxStatus>& statuses) {
  // No entries means nothing was refused; the check also keeps front() below from being used on an
  // empty list.
  if (statuses.empty()) return sLxSuccess;
  for (LxStatus status : statuses) {
    // Comparing with the first status is enough: success followed by sLxInvalidDst gives partial
    // success, two sLxInvalidDst give sLxInvalidDst.
    if (status != statuses.front()) return sLxPartialSuccess;
  }
  return statuses.front();
}
}  // namespace

// Runs with m_lock held by the calling method, so the test's function must not call back into this
// distributor: the mutex is not recursive. Without a function, each entry succeeds.
template <class Entry>
LxStatus RecordingDistributor::AnswerEntries(const std::vector<Entry>& entries,
                                             const std::function<LxStatus(const Entry&)>& answer,
                                             std::vector<LxStatus>* statuses) const {
  // A vector reused by the caller must end up with exactly one status per entry, in the order of
  // the entries.
  statuses->clear();
  for (const Entry& entry : entries) statuses->push_back(answer ? answer(entry) : sLxSuccess);
  return OverallOf(*statuses);
}

HRESULT RecordingDistributor::TakeByMode(std::int32_t user, std::int32_t destination, LxBoolean allowTielines,
                                         const std::vector<LxDevTakeData2>& entries,
                                         std::vector<LxStatus>* statuses, LxStatus* overall) {
  std::lock_guard guard(m_lock);
  // Recorded before the scripted result is looked at, so that a test can see what was tried while
  // the distributor was failing.
  m_takes.push_back({user, destination, allowTielines, entries});
  Arrived();
  if (FAILED(m_callResult)) return m_callResult;
  *overall = AnswerEntries(entries, m_takeAnswer, statuses);
  return S_OK;
}

HRESULT RecordingDistributor::SetLockProtect(std::int32_t user, const std::vector<LxLPRSetData>& entries,
                                             std::vector<LxStatus>* statuses, LxStatus* overall) {
  std::lock_guard guard(m_lock);
  m_lockProtects.push_back({user, entries});
  Arrived();
  if (FAILED(m_callResult)) return m_callResult;
  *overall = AnswerEntries(entries, m_lockProtectAnswer, statuses);
  return S_OK;
}

HRESULT RecordingDistributor::GetXPTForDsts(const std::vector<LxDevIDAndVLID>& destinations,
                                            std::vector<LxDevDstXPTInfo>* answers, LxStatus* overall) {
  // No lock is taken here, because GetXPTAndLPRForDsts locks m_lock itself and a second lock on
  // the same thread would not work. That call also does the recording.
  std::vector<LxDevDstXPTAndLPRInfo> full;
  const HRESULT hr = GetXPTAndLPRForDsts(destinations, &full, overall);
  if (FAILED(hr)) return hr;
  answers->clear();
  // Keeps the crosspoint and its status and drops the rest of the fuller record.
  for (const LxDevDstXPTAndLPRInfo& info : full) answers->push_back({info.lSrcDevID, info.lSrcVLID, info.eDstStatus});
  return hr;
}

HRESULT RecordingDistributor::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& destinations,
                                                  std::vector<LxDevDstXPTAndLPRInfo>* answers, LxStatus* overall) {
  std::lock_guard guard(m_lock);
  m_crosspointQueries.push_back(destinations);
  Arrived();
  if (FAILED(m_callResult)) return m_callResult;
  answers->clear();
  std::vector<LxStatus> statuses;
  for (const LxDevIDAndVLID& destination : destinations) {
    answers->push_back(CrosspointOf(destination));
    // The status comes from the table entry itself, so a known destination stored with a refusing
    // status counts as refused in the overall result.
    statuses.push_back(answers->back().eDstStatus);
  }
  *overall = OverallOf(statuses);
  return S_OK;
}

// Salvos have no script of their own: a call either fails with m_callResult or succeeds. The
// client pointer is neither used nor recorded.
HRESULT RecordingDistributor::ExecuteSalvo(std::int32_t user, LxBoolean allowTielines, std::int32_t salvo, IUnknown*,
                                           LxStatus* status) {
  std::lock_guard guard(m_lock);
  m_salvos.push_back({user, allowTielines, salvo});
  Arrived();
  if (FAILED(m_callResult)) return m_callResult;
  *status = sLxSuccess;
  return S_OK;
}

// The caller must hold m_lock. Both device and virtual level must match, so an entry for {40, 1}
// does not answer for {40, 2}.
LxDevDstXPTAndLPRInfo RecordingDistributor::CrosspointOf(const LxDevIDAndVLID& destination) const {
  const auto found = m_crosspoints.find({destination.lDevID, destination.lVLID});
  if (found != m_crosspoints.end()) return found->second;
  LxDevDstXPTAndLPRInfo unknown{};
  unknown.eDstStatus = sLxInvalidDst;
  return unknown;
}

// The caller must hold m_lock, since WaitForCalls reads m_calls under it. Calls of all kinds share
// the one counter, and all waiters are woken because each may be waiting for a different count.
void RecordingDistributor::Arrived() {
  ++m_calls;
  m_arrived.notify_all();
}

void RecordingDistributor::SetCallResult(HRESULT result) {
  std::lock_guard guard(m_lock);
  m_callResult = result;
}

void RecordingDistributor::SetTakeAnswer(std::function<LxStatus(const LxDevTakeData2&)> answer) {
  std::lock_guard guard(m_lock);
  m_takeAnswer = std::move(answer);
}

void RecordingDistributor::SetLockProtectAnswer(std::function<LxStatus(const LxLPRSetData&)> answer) {
  std::lock_guard guard(m_lock);
  m_lockProtectAnswer = std::move(answer);
}

void RecordingDistributor::SetCrosspoint(Destination destination, const LxDevDstXPTAndLPRInfo& crosspoint) {
  std::lock_guard guard(m_lock);
  m_crosspoints[destination] = crosspoint;
}

// Hands out a copy made under the lock, so calls arriving later do not change what the test is
// looking at; the other record getters do the same.
std::vector<RecordingDistributor::Take> RecordingDistributor::Takes() const {
  std::lock_guard guard(m_lock);
  return m_takes;
}

std::vector<RecordingDistributor::LockProtect> RecordingDistributor::LockProtects() const {
  std::lock_guard guard(m_lock);
  return m_lockProtects;
}

std::vector<RecordingDistributor::Salvo> RecordingDistributor::Salvos() const {
  std::lock_guard guard(m_lock);
  return m_salvos;
}

std::vector<std::vector<LxDevIDAndVLID>> RecordingDistributor::CrosspointQueries() const {
  std::lock_guard guard(m_lock);
  return m_crosspointQueries;
}

bool RecordingDistributor::WaitForCalls(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock guard(m_lock);
  // The condition is tested before sleeping, so calls that came earlier count too. The wait gives
  // up m_lock while it sleeps; otherwise no call could get in to be recorded.
  return m_arrived.wait_for(guard, limit, [&] { return m_calls >= count; });
}

}  // namespace lx::testing
