/*
 * Mirrors this router server's state to the partner in cycles run by one background thread. In a
 * cycle RefreshXPTs queues a stretch of virtual crosspoints, SendQueues sends what is queued, and
 * RefreshLPRs sends lock/protect states directly, without a queue. The Queue methods share the two
 * queues, the record numbers and the dropping flag with that thread, under m_queueLock. The stop
 * flag is tested between steps, so that Stop need not wait for the queues to empty.
 */
#include "Server/LxRtrServerCO/Partner/PartnerLink.h"

#include <algorithm>

#include "Model/RtrEcho.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace rtr_partner {

namespace {

using LprKey = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

LprKey KeyOf(const PartnerLPRState& s) { return {s.state.lPhysLevelID, s.state.eDirection, s.state.sPort}; }

// Runs one step of the cycle: an exception is logged with the step's line and the cycle goes on.
template <class Step>
void Guarded(CLogFileManager2* log, const char* failure, Step step) {
  try {
    step();
  } catch (...) {
    if (log) log->Log(llmLxErrors, std::string(failure) + " " + lx::CaughtExceptionText());
  }
}

}  // namespace

CRtrPartnerLink::CRtrPartnerLink(IPartnerModel& model, std::unique_ptr<IPartnerConnection> connection,
                                 CLogFileManager2* log)
    : m_model(model), m_connection(std::move(connection)), m_log(log) {}

CRtrPartnerLink::~CRtrPartnerLink() { Stop(); }

void CRtrPartnerLink::Start() {
  // A second Start finds the thread joinable and does nothing. Nothing clears m_stop, so the link
  // cannot be started again after Stop.
  if (m_thread.joinable() || Stopping()) return;
  m_thread = std::thread([this] {
    while (!Stopping()) {
      RunCycle();
      std::unique_lock wait(m_wakeLock);
      // The pause is counted from the end of a cycle, however long that cycle took; the predicate
      // lets Stop cut it short.
      m_wake.wait_for(wait, kCycle, [this] { return Stopping(); });
    }
  });
}

void CRtrPartnerLink::Stop() {
  {
    // Without this lock the flag could change between the thread's test and its wait; the wake-up
    // would then be missed and the stop delayed until the pause ran out.
    std::lock_guard wake(m_wakeLock);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CRtrPartnerLink::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

template <class Record>
void CRtrPartnerLink::Append(std::deque<Record>& queue, Record record) {
  std::lock_guard guard(m_queueLock);
  // Numbers start at 1 and are shared by both queues; SendHead compares them to tell whether the
  // record it sent is still the head.
  record.number = ++m_nextNumber;
  if (queue.size() >= kMaxQueued) {
    // The oldest goes before the new record is added, so the length never passes kMaxQueued. The
    // error is logged once per spell of dropping: m_dropping stays set until SendHead finds both
    // queues empty.
    queue.pop_front();
    if (!m_dropping) Log(llmLxErrors, "The partner controller cannot be reached: the oldest takes queued for it are dropped.");
    m_dropping = true;
  }
  queue.push_back(std::move(record));
}

void CRtrPartnerLink::QueueDevTake(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take) {
  if (!m_connection || Stopping() || !m_model.IsControllerActive()) return;
  Append(m_devQueue, DevRecord{0, userId, dstDevId, take});
}

void CRtrPartnerLink::QueuePhysTake(std::int32_t userId, const LxRtrTakeData2& take) {
  if (!m_connection || Stopping() || !m_model.IsControllerActive()) return;
  Append(m_physQueue, PhysRecord{0, userId, take});
}

std::size_t CRtrPartnerLink::QueuedDevTakes() const {
  std::lock_guard guard(m_queueLock);
  return m_devQueue.size();
}

std::size_t CRtrPartnerLink::QueuedPhysTakes() const {
  std::lock_guard guard(m_queueLock);
  return m_physQueue.size();
}

void CRtrPartnerLink::RunCycle() {
  if (Stopping()) return;
  try {
    const bool active = m_model.IsControllerActive();
    // The walk comes before the sending so that the records it queues can go out in this same
    // cycle.
    if (active) Guarded(m_log, "Caught an exception updating peer.", [this] { RefreshXPTs(); });
    if (Stopping()) return;
    // Not tied to `active`: records queued while this controller was active are still sent after
    // it has become inactive.
    if (m_connection) Guarded(m_log, "Caught an exception updating the peer's XPT queues.", [this] { SendQueues(); });
    if (!Stopping() && active) Guarded(m_log, "Caught an exception updating the peer's LPR states.", [this] { RefreshLPRs(); });
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("BackgroundTask()"));
  }
}

// Sends the oldest record of `queue`; it leaves the queue only once the partner answered.
template <class Record, class Send>
bool CRtrPartnerLink::SendHead(std::deque<Record>& queue, Send send) {
  Record record;
  {
    std::lock_guard guard(m_queueLock);
    // An empty queue counts as sent, so that SendQueues goes on to the other queue.
    if (queue.empty()) return true;
    // Copied, because Append may drop the head while the send runs without the lock.
    record = queue.front();
  }
  if (!send(record)) return false;
  std::lock_guard guard(m_queueLock);
  // A full queue may have dropped it meanwhile; then the new head is still to be sent.
  if (!queue.empty() && queue.front().number == record.number) queue.pop_front();
  if (m_devQueue.empty() && m_physQueue.empty()) m_dropping = false;
  return true;
}

void CRtrPartnerLink::SendQueues() {
  while (!Stopping()) {
    if (QueuedPhysTakes() == 0 && QueuedDevTakes() == 0) return;
    if (!m_connection->Reach()) return;  // kept for the next cycle
    // Each round sends at most one record from each queue, the physical take first, so a long
    // queue does not hold up the other. If the physical take gets no answer, the device take is
    // not tried.
    const bool physSent = SendHead(m_physQueue, [this](const PhysRecord& r) {
      RtrEcho("Syncing up peer with input " + std::to_string(r.take.lSrcPort) + " to output " +
              std::to_string(r.take.lDstPort) + " on level " + std::to_string(r.take.lPhysLevelID));
      return m_connection->TakeByLevel(r.userId, r.take);
    });
    if (physSent && !Stopping()) {
      const bool devSent = SendHead(m_devQueue, [this](const DevRecord& r) {
        RtrEcho("Syncing up peer with source " + std::to_string(r.take.lSrcDevID) + " on level " +
                std::to_string(r.take.lSrcVLID) + " to destination " + std::to_string(r.dstDevId) + " on level " +
                std::to_string(r.take.lDstVLID));
        return m_connection->TakeByDevice(r.userId, r.dstDevId, r.take);
      });
      if (devSent) continue;
    }
    if (Stopping()) return;
    // No answer: the connection goes, the record stays at the head for the next cycle.
    Log(llmLxWarnings, "The partner controller did not answer a mirrored take; it is sent again once the partner is reached.");
    m_connection->Close();
    return;
  }
}

void CRtrPartnerLink::QueueRefresh(std::int32_t levelId, std::int32_t input, std::int32_t output, std::int8_t sync) {
  LxRtrTakeData2 take{};
  take.lPhysLevelID = levelId;
  take.lSrcPort = input;
  take.lDstPort = output;
  take.eTakeMode = tmLxAutomatic;
  take.oTakeFlags.cSyncTakeFlag = sync;
  QueuePhysTake(0, take);
}

void CRtrPartnerLink::RefreshXPTs() {
  const std::vector<std::int32_t> ids = m_model.LevelIds();
  if (ids.empty()) return;
  // The saved position is looked up by level ID because the levels may have changed since the last
  // cycle. With IDs 1, 3, 5 and a saved 4, the walk goes on at level 5 from its first output; with
  // a saved 6 it starts over at level 1.
  auto level = m_refreshLevel < 0 ? ids.end() : std::lower_bound(ids.begin(), ids.end(), m_refreshLevel);
  if (level == ids.end() || *level != m_refreshLevel) {
    if (level == ids.end()) level = ids.begin();
    m_refreshOutput = -1;
  }
  const auto moveToNextLevel = [&] {
    m_refreshLevel = std::next(level) == ids.end() ? -1 : *std::next(level);
    m_refreshOutput = -1;
  };
  LxPhysLvlInfo3 info{};
  // A level that gives no information is passed over, so that it cannot hold the walk in place.
  if (!m_model.GetLevelInfo(*level, info)) return moveToNextLevel();
  // Records are sent only over a connection: while the partner is away the walk queues nothing.
  const bool send = m_connection && m_connection->IsConnected();
  // With outputs 1 to 128 and 16 virtual crosspoints, last is 144. The steps cover 1 to 65, 65 to
  // 129 and 129 to 144; then next is 193, past the last, and the walk moves to the next level.
  const std::int32_t first = m_refreshOutput < 0 ? info.lOutputStart : m_refreshOutput;
  const std::int32_t last = info.lOutputEnd + info.lNumVirtualXPTs;
  for (std::int32_t output = first; send && output <= last && output <= first + kOutputsPerStep; ++output) {
    LxOutputXPTExtendedInfo2 xpt{};
    if (!m_model.GetOutputXPT(*level, output, xpt)) continue;
    // Virtual numbers follow directly on the real ones: with lInputEnd 128 and 16 virtual
    // crosspoints, inputs 129 to 144 are virtual. A crosspoint with neither side virtual is not
    // queued here.
    const bool virtualInput = xpt.lInput > info.lInputEnd && xpt.lInput <= info.lInputEnd + info.lNumVirtualXPTs;
    const bool virtualOutput = output > info.lOutputEnd;
    if (!virtualInput && !virtualOutput) continue;
    QueueRefresh(*level, xpt.lInput, output, 1);
    if (xpt.lActualRouterInput >= 0) QueueRefresh(*level, xpt.lActualRouterInput, output, 2);
  }
  // The last output of a step is visited again as the first of the next one.
  const std::int32_t next = first + kOutputsPerStep;
  if (next >= last) return moveToNextLevel();
  m_refreshLevel = *level;
  m_refreshOutput = next;
}

void CRtrPartnerLink::RefreshLPRs() {
  if (!m_connection || !m_connection->Reach()) {
    m_model.ClearLPRChanges();  // the saved table is sent again in turn once the partner is back
    return;
  }
  const std::vector<PartnerLPRState> table = m_model.SavedLPRStates();
  const std::size_t least = std::min(table.size(), kLPRsPerCycle);
  // Finds the first state after the last one sent, by key and not by index, so the walk keeps its
  // place when states come or go between cycles. It relies on the table being sorted in KeyOf
  // order.
  auto next = std::upper_bound(table.begin(), table.end(), m_lprCursor,
                               [](const LprKey& key, const PartnerLPRState& s) { return key < KeyOf(s); });
  bool pending = false;
  std::size_t passes = 0;
  // Changes go first, all of them, and saved states fill the cycle up to `least`. With 12 saved
  // states, 2 changes leave room for 3 saved ones; 7 changes are still followed by 1, because the
  // pass that finds no more changes sends from the table.
  do {
    PartnerLPRState state;
    pending = m_model.PopLPRChange(state);
    if (!pending) {
      if (table.empty()) return;
      if (next == table.end()) next = table.begin();
      state = *next++;
      m_lprCursor = KeyOf(state);
    }
    ++passes;
    if (!m_connection->SetLPR(state.userId, state.state)) {
      m_connection->Close();
      return;
    }
  } while (!Stopping() && m_connection->IsConnected() && (pending || passes < least));
}

}  // namespace rtr_partner
