/*
 * Takes change records on the threads that made them, holds them in two bounded queues and hands
 * them in bursts to two dispatch managers, one for device and one for router-port changes. A
 * record may first be gathered per thread until its record group ends. Bursts are taken by the
 * registry's own thread, which can wait at a gate until their subjects are saved, or by a
 * command's thread when they are saved already. m_drainLock orders the bursts and is taken before
 * m_lock, which guards the queues. Initialize comes before any record or registration; Shutdown
 * joins the thread before it frees the managers.
 */
#include "Server/LxRtrServerCO/Notify/RtrNotify.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <utility>

#include "Platform/Com/Activation.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "Server/LxRtrServerCO/Notify/BoundedQueue.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

using lx::rtrnotify::CDevNotifyDispatchMgr2;
using lx::rtrnotify::CRtrPortNotifyDispatchMgr2;

namespace {

std::string PointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// The port a router-port record is registered under: the input for input criteria, else the output.
std::int32_t PortOf(const LxRtrNotifyData3& r) {
  // HandOver and the port state source both use this, so a live change and a resent state are
  // matched under the same key. An input-criterion record with input 7 and output 9 goes under
  // port 7, an output-criterion one under port 9.
  return r.eCriteria == rncLxInputLPR || r.eCriteria == rncLxInputXPT ? r.lInput : r.lOutput;
}

// The level of the router-port record the thread added last, and to which registry.
struct LastPortLevel {
  // Compared with the asking registry and never followed, so a registry that has gone does no harm
  // here.
  const CRtrNotify* registry = nullptr;
  std::int32_t level = 0;
};
// Kept per thread, so that a device record is paired with the port record the same thread added
// before it, not with one of a change running alongside.
thread_local LastPortLevel t_lastPortLevel;

}  // namespace

CRtrNotify::CRtrNotify(CLogFileManager2* log) : m_log(log) {}

// Shutdown may have run already: the second run finds no thread to join and no managers to free.
CRtrNotify::~CRtrNotify() { Shutdown(); }

// Asked before long log texts are built; a null log counts as every level being off.
bool CRtrNotify::Enabled(LxLocalLogMode level) const { return m_log != nullptr && m_log->IsLevelEnabled(level); }

void CRtrNotify::Log(LxLocalLogMode level, const std::string& text) const {
  if (Enabled(level)) m_log->Log(level, text);
}

// Builds the managers first, because the thread started at the end uses them without a check. When
// either cannot be made, m_initialized stays false and records and registrations are refused.
LxStatus CRtrNotify::Initialize() {
  Log(llmLxDebug, "Entering CRtrNotify::Initialize(...).");
  try {
    m_devManager = std::make_unique<CDevNotifyDispatchMgr2>(lx::rtrnotify::kDevNotifyThreads, m_log);
  } catch (...) {
    Log(llmLxErrors, "Unable to allocate device dispatch manager in CRtrNotify::Initialize(...): " +
                         lx::CaughtExceptionText() + ".");
    return sLxMemoryError;
  }
  try {
    m_portManager = std::make_unique<CRtrPortNotifyDispatchMgr2>(lx::rtrnotify::kRtrPortNotifyThreads, m_log);
  } catch (...) {
    Log(llmLxErrors, "Unable to allocate physical dispatch manager in CRtrNotify::Initialize(...): " +
                         lx::CaughtExceptionText() + ".");
    return sLxMemoryError;
  }
  ComPtr<ILxLocalDB6Itf> localDb;
  const HRESULT hr = CoCreateInstance(CLSID_LxLocalDB, nullptr, CLSCTX_ALL, ILxLocalDB6Itf::kIid, localDb.PutVoid());
  // Having no local database does not fail the start: IsLevelInGroup then answers false and
  // records keep their source level.
  if (FAILED(hr) || !localDb) {
    localDb = nullptr;
    Log(llmLxErrors, "Failed to create local DB, error code = " + std::to_string(static_cast<std::int32_t>(hr)));
  } else {
    localDb->InitializeDB();
  }
  {
    std::lock_guard guard(m_lock);
    m_localDb = std::move(localDb);
    // Set before the thread starts: Run leaves its loop as soon as it finds m_running false.
    m_running = true;
    m_initialized = true;
  }
  m_thread = std::thread([this] { Run(); });
  Log(llmLxDebug, "Exiting CRtrNotify::Initialize(...).");
  return sLxSuccess;
}

// With source level 3, destination level 10 and 3 a member of group 10, the record leaves with
// both levels at 10. When the database says no or cannot answer, the record is unchanged.
void CRtrNotify::ReportOnGroupLevel(LxDevNotifyData& record) {
  if (IsLevelInGroup(record.lSrcVLID, record.lDstVLID)) record.lSrcVLID = record.lDstVLID;
}

namespace {

// The local database's answers of the command the thread runs (its change batch), of one
// registry; a new command, or another registry, starts them anew.
struct GroupLevelAnswers {
  // Pairs one command remembers at most (a command asks of a few levels): looked through in turn.
  static constexpr std::size_t kMax = 64;
  struct Answer {
    std::int32_t level;
    std::int32_t group;
    bool inGroup;
  };
  const CRtrNotify* registry = nullptr;
  // 0 means that no batch is running, and for that no answer is remembered.
  std::uint64_t batch = 0;
  std::vector<Answer> answers;
};

thread_local GroupLevelAnswers t_groupLevels;

}  // namespace

// Looks first through the answers this thread got in the same change batch and asks the database
// only for a pair not found there, so that a command touching many ports does not repeat the same
// call.
bool CRtrNotify::IsLevelInGroup(std::int32_t level, std::int32_t group) {
  const std::uint64_t batch = rtr_change_batch::CurrentBatch();
  GroupLevelAnswers& known = t_groupLevels;
  // All three must hold: an answer of an earlier batch or of another registry may no longer be
  // true for this one.
  const bool current = batch != 0 && known.registry == this && known.batch == batch;
  if (current) {
    for (const GroupLevelAnswers::Answer& a : known.answers) {
      if (a.level == level && a.group == group) return a.inGroup;
    }
  }
  ComPtr<ILxLocalDB6Itf> localDb;
  {
    std::lock_guard guard(m_lock);
    localDb = m_localDb;  // held for the call: Shutdown may let go of it meanwhile
  }
  LxBoolean answer = lxbFalse;
  if (!localDb || FAILED(localDb->IsVirtualLevelInGroup(level, group, &answer))) return false;  // asked again next time
  const bool inGroup = answer == lxbTrue;
  if (batch == 0) return inGroup;
  // A full list is not trimmed but started anew: the 65th pair of a command clears the 64 before
  // it and becomes the first entry.
  if (!current || known.answers.size() >= GroupLevelAnswers::kMax) {
    known.registry = this;
    known.batch = batch;
    known.answers.clear();
  }
  known.answers.push_back({level, group, inGroup});
  return inGroup;
}

// At a command's end its own thread first tries to hand the changes over, which saves the switch
// to the notification thread. That thread is woken when something was left for it, when the
// attempt threw, or when the call does not come from a command's end.
void CRtrNotify::WakeThread() {
  rtr_change_batch::WakeNowOrAtEnd(
      [](void* target, bool atCommandEnd) {
        auto* notify = static_cast<CRtrNotify*>(target);
        // Runs in the end of the command's change batch, which must not throw.
        try {
          if (atCommandEnd && notify->DrainAtCommandEnd()) return;
        } catch (...) {
          try {
            notify->Log(llmLxErrors, lx::CaughtExceptionLine("handing a command's changes over"));
          } catch (...) {
            // Not even the line could be logged; the batch's end must not throw.
          }
        }
        // Needs no lock: the records went into the queues under m_lock before this, so the
        // thread's wait condition sees them even if it has not begun to wait.
        notify->m_wake.notify_one();
      },
      this);
}

namespace {

// The records a thread gathers inside a record group, for one registry at a time.
struct GatheredRecords {
  CRtrNotify* registry = nullptr;
  std::vector<LxDevNotifyData> devices;
  std::vector<LxRtrNotifyData3> ports;
  // The argument serves only to pick the vector by its type, so that Gather is written once for
  // both families.
  std::vector<LxDevNotifyData>& Of(const LxDevNotifyData&) { return devices; }
  std::vector<LxRtrNotifyData3>& Of(const LxRtrNotifyData3&) { return ports; }
};

thread_local GatheredRecords t_gathered;

}  // namespace

// False when the record was not gathered; the caller then queues it and wakes the thread itself.
// The record is copied, so the caller's own may go before the group ends.
template <class Record>
bool CRtrNotify::Gather(const Record& record) {
  if (!rtr_change_batch::FlushAtGroupEnd(&CRtrNotify::FlushGathered, this)) return false;
  GatheredRecords& gathered = t_gathered;
  if (gathered.registry != this) {
    if (gathered.registry != nullptr) gathered.registry->QueueGathered();  // one registry at a time
    gathered.registry = this;
  }
  gathered.Of(record).push_back(record);
  return true;
}

// Static with an untyped target, because it is passed as the callback that ends a record group.
void CRtrNotify::FlushGathered(void* target) {
  auto* notify = static_cast<CRtrNotify*>(target);
  try {
    notify->QueueGathered();
  } catch (...) {
    try {
      notify->Log(llmLxErrors, lx::CaughtExceptionLine("queueing a change's records"));
    } catch (...) {
      // Not even the line could be logged; the group's end must not throw.
    }
  }
}

void CRtrNotify::QueueGathered() {
  GatheredRecords& gathered = t_gathered;
  // Another registry may have taken over the thread's gathering since this flush was asked for;
  // Gather queued this one's records at that moment, so nothing is left to do.
  if (gathered.registry != this) return;
  gathered.registry = nullptr;
  // Emptied whatever happens; the capacity stays for the thread's next group.
  struct Clear {
    GatheredRecords& records;
    ~Clear() {
      records.devices.clear();
      records.ports.clear();
    }
  } clear{gathered};
  {
    // The whole group goes in under one lock, so no burst can be taken between two of its records.
    std::lock_guard guard(m_lock);
    // A group that ends after the shut-down began is dropped here.
    if (!m_initialized) return;
    for (const LxDevNotifyData& record : gathered.devices) Queue(m_devQueue, record);
    for (const LxRtrNotifyData3& record : gathered.ports) Queue(m_portQueue, record);
  }
  WakeThread();
}

// Called with m_lock held. A dropped record is counted twice over: m_droppedUnlogged until the
// next burst logs it, m_dropped for good in LostCount. It also owes all subscribers a resend,
// since nobody can tell any more whom the lost record concerned.
template <class Record>
void CRtrNotify::Queue(std::deque<Record>& queue, const Record& record) {
  if (!lx::rtrnotify::PushDroppingOldest(queue, kMaxQueuedRecords, record)) return;
  ++m_droppedUnlogged;
  ++m_dropped;
  m_resendOwed = true;
}

LxStatus CRtrNotify::AddNotify(LxDevNotifyData& record) {
  try {
    if (!m_initialized) return sLxNotInitialized;
    // Must come before NoteDeviceLevel: a source's record is noted under its source level, and
    // SubjectsOf later looks it up with the level rewritten here. Noted the other way round it
    // would not be found, and its burst would count as touching everything.
    ReportOnGroupLevel(record);
    NoteDeviceLevel(record);
    if (Enabled(llmLxVerboseDebug)) {
      Log(llmLxVerboseDebug, "  Request DevId = " + std::to_string(record.oNotifyRequest.lDevID) +
                                 "  Request Criteria = " + std::to_string(record.oNotifyRequest.eCriteria) +
                                 ", SrcDevID = " + std::to_string(record.lSrcDevID) +
                                 ", SrcVLID = " + std::to_string(record.lSrcVLID) +
                                 ", DstDevID = " + std::to_string(record.lDstDevID) +
                                 ", DstVLID = " + std::to_string(record.lDstVLID) +
                                 ", LPR UserID = " + std::to_string(record.oLPR.lUserID) +
                                 ", LPR state = " + std::to_string(record.oLPR.eState));
    }
    // Inside a record group the work ends here; queueing and waking follow once, at the group's
    // end.
    if (Gather(record)) return sLxSuccess;
    {
      std::lock_guard guard(m_lock);
      // Asked again under the lock, because the shut-down may have begun since the first check.
      if (!m_initialized) return sLxNotInitialized;
      Queue(m_devQueue, record);
    }
    WakeThread();
    return sLxSuccess;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify::AddNotify(LxDevNotifyData)"));
    return sLxUnknownSWError;
  }
}

LxStatus CRtrNotify::AddNotify(const LxRtrNotifyData3& record) {
  try {
    if (Enabled(llmLxVerboseDebug)) {
      Log(llmLxVerboseDebug,
          "  PhysLvlID = " + std::to_string(record.lPhysLvlID) + "  Criteria = " + std::to_string(record.eCriteria) +
              ", Input = " + std::to_string(record.lInput) + ", Output = " + std::to_string(record.lOutput) +
              ", Actual Output = " + std::to_string(record.lActualRouterInput) +
              ", SrcDevID = " + std::to_string(record.oSrc.lDevID) + ", SrcVLID = " + std::to_string(record.oSrc.lVLID) +
              ", Logical Src PhysLvl ID = " + std::to_string(record.oLogicalInput.lPhysLvlID) +
              ", Logical Src Input # = " + std::to_string(record.oLogicalInput.lPort) +
              ", PortStatus = " + std::to_string(record.ePortStatus) +
              ", LPR UserID = " + std::to_string(record.oLPR.lUserID) +
              ", LPR state = " + std::to_string(record.oLPR.eState) + ", Property = " + std::to_string(record.eProperty));
    }
    if (!m_initialized) return sLxNotInitialized;
    // Noted before the record is gathered or queued: device records this thread adds next are
    // taken to belong to this physical level. After a port record of level 5, they are noted under
    // level 5 until another port record comes.
    t_lastPortLevel = {this, record.lPhysLvlID};
    if (Gather(record)) return sLxSuccess;
    {
      std::lock_guard guard(m_lock);
      if (!m_initialized) return sLxNotInitialized;
      Queue(m_portQueue, record);
    }
    WakeThread();
    return sLxSuccess;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify::AddNotify(LxRtrNotifyData2)"));
    return sLxUnknownSWError;
  }
}

namespace {

// Gathers the records the model reports, instead of queueing them for every subscriber.
class CStateCollector final : public CRtrChangeSink {
 public:
  // Keeps the source level as reported; the device state source moves it to the group level later,
  // and just for the records it sends.
  LxStatus AddNotify(LxDevNotifyData& record) override {
    devices.push_back(record);
    return sLxSuccess;
  }
  LxStatus AddNotify(const LxRtrNotifyData3& record) override {
    ports.push_back(record);
    return sLxSuccess;
  }
  std::vector<LxDevNotifyData> devices;
  std::vector<LxRtrNotifyData3> ports;
};

}  // namespace

// Takes effect only while the managers exist, so after Initialize. An empty reporter clears both
// sources, and clearing waits for a state read under way, so that what the reporter reads may go
// once this returns.
void CRtrNotify::SetStateReporter(const StateReporter& reporter) {
  if (!m_devManager || !m_portManager) return;
  if (!reporter) {
    m_devManager->SetStateSource({});
    m_portManager->SetStateSource({});
    return;
  }
  // Runs on a pool thread for a sink that lost changes. The reporter tells the whole state, and
  // the keys then pick what the sink registered for.
  m_devManager->SetStateSource([this, reporter](const std::set<CDevNotifyDispatchMgr2::Key>& keys) {
    CStateCollector collector;
    reporter(collector);
    std::vector<LxDevNotifyData> state;
    for (LxDevNotifyData& r : collector.devices) {
      // Filtered before the level is rewritten: the key holds just device and criterion, so the
      // result is the same and the database is not asked about records nobody gets.
      if (keys.count(lx::rtrnotify::DevNotifyFamily::Key(r.oNotifyRequest)) == 0) continue;
      ReportOnGroupLevel(r);
      state.push_back(r);
    }
    return state;
  });
  m_portManager->SetStateSource([reporter](const std::set<CRtrPortNotifyDispatchMgr2::Key>& keys) {
    CStateCollector collector;
    reporter(collector);
    std::vector<LxRtrNotifyData3> state;
    for (const LxRtrNotifyData3& r : collector.ports)
      if (keys.count({r.lPhysLvlID, PortOf(r), r.eCriteria}) != 0) state.push_back(r);
    return state;
  });
}

// TakeBurst copies the observer along with the records, so a new one is told of the bursts taken
// from then on.
void CRtrNotify::SetBurstObserver(std::function<void(bool, std::size_t)> observer) {
  std::lock_guard guard(m_lock);
  m_burstObserver = std::move(observer);
}

// Copied at the start of a round; a round already waiting finishes with the gate it has.
void CRtrNotify::SetDeliveryGate(std::function<void(const SaveSubjects&)> gate) {
  std::lock_guard guard(m_lock);
  m_deliveryGate = std::move(gate);
}

// Answers without waiting whether the subjects are saved. Without a probe, DrainAtCommandEnd
// leaves all bursts to the thread.
void CRtrNotify::SetSavedProbe(std::function<bool(const SaveSubjects&)> saved) {
  std::lock_guard guard(m_lock);
  m_savedProbe = std::move(saved);
}

namespace {

template <class Set>
bool Intersect(const Set& a, const Set& b) {
  return std::any_of(a.begin(), a.end(), [&](const auto& item) { return b.count(item) != 0; });
}

}  // namespace

// Nothing overlaps an empty set, not even a set marked all, because an empty m_awaited means that
// no burst is waiting. Levels 2 and 5 overlap level 5 but not level 3; a set marked all overlaps
// level 3.
bool CRtrNotify::SaveSubjects::Overlaps(const SaveSubjects& other) const {
  if (levels.empty() && !all) return false;
  if (other.levels.empty() && !other.all) return false;
  return all || other.all || Intersect(levels, other.levels);
}

struct CRtrNotify::Burst {
  std::vector<LxDevNotifyData> devices;
  std::vector<LxRtrNotifyData3> ports;
  // Copied out of the registry, so that it is called without m_lock held.
  std::function<void(bool, std::size_t)> observer;
  bool lostBefore = false;  // records were dropped before it: every subscriber is sent the state
};

namespace {

// The device and virtual level a device record tells of, and whether it is a source's.
CRtrNotify::DeviceKey DeviceOf(const LxDevNotifyData& r) {
  // The flag keeps a device's source and destination apart. A source record of device 12 on source
  // level 3 gives 1, 12, 3; another record of it with destination level 4 gives 0, 12, 4.
  const bool source = r.oNotifyRequest.eCriteria == dncLxSrcLPR;
  return {source ? 1 : 0, r.oNotifyRequest.lDevID, source ? r.lSrcVLID : r.lDstVLID};
}

}  // namespace

void CRtrNotify::NoteDeviceLevel(const LxDevNotifyData& record) {
  const LastPortLevel& last = t_lastPortLevel;
  // This thread has added no port record to this registry last, so the level is unknown and any
  // earlier note stands.
  if (last.registry != this) return;
  std::lock_guard guard(m_deviceLevelsLock);
  m_deviceLevels[DeviceOf(record)] = last.level;
}

// Port records name their level themselves; device records get theirs from what NoteDeviceLevel
// kept. Ports on level 1 and a device noted under level 4 give levels 1 and 4.
CRtrNotify::SaveSubjects CRtrNotify::SubjectsOf(const Burst& burst) {
  SaveSubjects subjects;
  for (const LxRtrNotifyData3& r : burst.ports) subjects.levels.insert(r.lPhysLvlID);
  std::lock_guard guard(m_deviceLevelsLock);
  for (const LxDevNotifyData& r : burst.devices) {
    const auto found = m_deviceLevels.find(DeviceOf(r));
    // A device never noted could belong to any level, so the burst waits for everything rather
    // than go out before its save.
    if (found == m_deviceLevels.end()) subjects.all = true;
    else subjects.levels.insert(found->second);
  }
  return subjects;
}

namespace {

// Stops at kBurst records of a family; the rest stay queued in their order for the next round.
template <class Record>
void TakeRecords(std::deque<Record>& queue, std::vector<Record>& burst) {
  while (!queue.empty() && burst.size() < CRtrNotify::kBurst) {
    burst.push_back(std::move(queue.front()));
    queue.pop_front();
  }
}

// Puts taken records back at the head of their queue, in their order.
template <class Record>
void PutBack(std::deque<Record>& queue, std::vector<Record>& burst) {
  // With records 1, 2 and 3 taken and 4 queued meanwhile, the queue reads 1, 2, 3, 4 again. No
  // limit is applied here, so the queue may stand above kMaxQueuedRecords for a while.
  queue.insert(queue.begin(), std::make_move_iterator(burst.begin()), std::make_move_iterator(burst.end()));
}

// The destination a crosspoint record tells of; nothing for the other records.
using CrosspointKey = std::array<std::int32_t, 3>;
std::optional<CrosspointKey> CrosspointOf(const LxDevNotifyData& r) {
  if (r.oNotifyRequest.eCriteria != dncLxXPT) return std::nullopt;
  // The registered device is part of the key: records of one destination that go to subscribers of
  // two different devices are both kept.
  return CrosspointKey{r.oNotifyRequest.lDevID, r.lDstDevID, r.lDstVLID};
}
std::optional<CrosspointKey> CrosspointOf(const LxRtrNotifyData3& r) {
  if (r.eCriteria != rncLxOutputXPT) return std::nullopt;
  // The last place is mere filling, so that both families share one key type; their records are
  // never compared with each other.
  return CrosspointKey{r.lPhysLvlID, r.lOutput, 0};
}

// Which records of a burst still tell something: a crosspoint record is left out when a later one
// of the burst tells the same destination's crosspoint, which it superseded before anyone could be
// told (a salvo's rounds over the same outputs reach a subscriber as each output's last crosspoint,
// not as every round's). Every other record is kept, and so is the order of those kept.
template <class Record>
std::vector<bool> Current(const std::vector<Record>& records) {
  std::vector<bool> current(records.size(), true);
  std::set<CrosspointKey> toldLater;
  // Walks from the end, so that the first record met for a destination is its latest. Crosspoints
  // of outputs 1, 2, 1 come out as false, true, true: the second insert of output 1 fails and
  // marks the older record as superseded.
  for (std::size_t i = records.size(); i-- > 0;) {
    if (const std::optional<CrosspointKey> key = CrosspointOf(records[i])) current[i] = toldLater.insert(*key).second;
  }
  return current;
}

// Hands one family's current records to its manager between a hold and a release, so that each
// sink gets the burst's changes for it in one call.
template <class Manager, class Record, class RequestOf>
void HandOverFamily(Manager& manager, const std::vector<Record>& records, RequestOf requestOf,
                    const std::function<void(bool, std::size_t)>& observer, bool device) {
  // Without records there is no hold and the observer is not called.
  if (records.empty()) return;
  const std::vector<bool> current = Current(records);
  std::size_t handed = 0;
  manager.SetHold(true);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!current[i]) continue;
    manager.Notify(requestOf(records[i]), records[i]);
    ++handed;
  }
  // Told while the hold is still on, so before any change of this burst can reach a sink. The
  // count is of records handed to the manager, whether or not anyone registered for them.
  if (observer) observer(device, handed);
  manager.SetHold(false);
}

}  // namespace

// The caller holds m_drainLock until it has handed the burst over, put it back or named its
// subjects in m_awaited; otherwise a later burst could pass it. False when there is nothing to
// hand over or the registry is stopping.
bool CRtrNotify::TakeBurst(Burst& burst) {
  std::uint64_t dropped = 0;
  {
    std::lock_guard guard(m_lock);
    if (!m_running) return false;
    TakeRecords(m_devQueue, burst.devices);
    TakeRecords(m_portQueue, burst.ports);
    burst.observer = m_burstObserver;
    // Both marks are cleared under the lock that took the records, so a drop is logged once and a
    // drop from now on counts for the next burst.
    dropped = std::exchange(m_droppedUnlogged, 0);
    burst.lostBefore = std::exchange(m_resendOwed, false);
  }
  if (dropped != 0) {
    Log(llmLxWarnings, std::to_string(dropped) + " changes were dropped before their dispatch: more than " +
                           std::to_string(kMaxQueuedRecords) + " waited; every subscriber is sent the current state.");
  }
  return !burst.devices.empty() || !burst.ports.empty() || burst.lostBefore;
}

void CRtrNotify::HandOver(const Burst& burst) {
  // Marked before the burst goes in: a sink that reads its state before the burst is released gets
  // the burst's changes after that state, and one that reads it later finds them already in it.
  if (burst.lostBefore) {
    m_devManager->ResendToAll();
    m_portManager->ResendToAll();
  }
  HandOverFamily(*m_devManager, burst.devices, [](const LxDevNotifyData& r) { return r.oNotifyRequest; },
                 burst.observer, true);
  HandOverFamily(*m_portManager, burst.ports,
                 [](const LxRtrNotifyData3& r) { return LxRtrNotifyRequest2{r.lPhysLvlID, PortOf(r), r.eCriteria}; },
                 burst.observer, false);
}

// One round: up to a burst of each family taken together and their saves awaited once, so that
// a take's device and port changes wait for one save between them. While the thread waits, the
// changes of other subjects may pass the burst (a command's thread hands them over); those of its
// own subjects stay behind it.
void CRtrNotify::DrainBursts() {
  std::unique_lock drain(m_drainLock);
  Burst burst;
  if (!TakeBurst(burst)) return;
  std::function<void(const SaveSubjects&)> gate;
  std::function<bool(const SaveSubjects&)> probe;
  {
    std::lock_guard guard(m_lock);
    gate = m_deliveryGate;
    probe = m_savedProbe;
  }
  const SaveSubjects subjects = SubjectsOf(burst);
  // Waits only when there is a gate and the probe does not report the subjects saved already.
  // Without a gate the burst goes out at once.
  if (gate && !(probe && probe(subjects))) {
    {
      std::lock_guard guard(m_lock);
      // Written while m_drainLock is still held, so a command's thread that gets that lock next
      // already sees which subjects must stay behind this burst.
      m_awaited = subjects;
    }
    drain.unlock();
    gate(subjects);
    // Taken again before m_awaited is cleared: otherwise a command's thread could hand over a
    // newer change of the same subject ahead of this burst.
    drain.lock();
    std::lock_guard guard(m_lock);
    m_awaited = {};
  }
  HandOver(burst);
}

// True when nothing is left for the notification thread, false when it must be woken. It never
// waits, neither for the lock nor for a save, since it runs at the end of a command.
bool CRtrNotify::DrainAtCommandEnd() {
  std::unique_lock drain(m_drainLock, std::try_to_lock);
  if (!drain) return false;  // the thread hands a burst over; it takes these next
  std::function<bool(const SaveSubjects&)> probe;
  {
    std::lock_guard guard(m_lock);
    probe = m_savedProbe;
  }
  // Without a probe there is no telling whether the changes are saved, so the thread takes them
  // through its gate.
  if (!probe) return false;
  Burst burst;
  if (!TakeBurst(burst)) return true;
  const SaveSubjects subjects = SubjectsOf(burst);
  bool overlaps = false;
  {
    std::lock_guard guard(m_lock);
    overlaps = subjects.Overlaps(m_awaited);
  }
  // The records were marked for saving before they were queued: saved now means saved.
  if (overlaps || !probe(subjects)) {
    // m_drainLock has been held since the records were taken, so no other burst was taken
    // meanwhile and the head of the queue is still their place.
    std::lock_guard guard(m_lock);
    PutBack(m_devQueue, burst.devices);
    PutBack(m_portQueue, burst.ports);
    // Combined rather than assigned: a drop since the burst was taken may have set the mark again.
    m_resendOwed = m_resendOwed || burst.lostBefore;
    return false;
  }
  HandOver(burst);
  std::lock_guard guard(m_lock);
  return m_devQueue.empty() && m_portQueue.empty();  // more than a burst: the thread takes the rest
}

void CRtrNotify::Run() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    // One round that throws is logged and the loop goes on; otherwise a single failure would end
    // all notification.
    try {
      DrainBursts();
    } catch (...) {
      Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify's notification thread"));
    }
    std::unique_lock lock(m_lock);
    // Returns at once while records wait, so a backlog is worked off burst by burst. False means
    // that the period passed with both queues empty.
    const bool woken = m_wake.wait_for(lock, kResendRetryPeriod,
                                       [this] { return !m_running || !m_devQueue.empty() || !m_portQueue.empty(); });
    // Records still queued at this point are not delivered; Shutdown clears them.
    if (!m_running) break;
    if (!woken) {
      // Quiet: the state resends that failed go again rather than wait for a change.
      lock.unlock();
      m_devManager->RetryWaitingResends();
      m_portManager->RetryWaitingResends();
    }
  }
  Log(llmLxDebug, "NotifyLoop, Event die caught\n");
  CoUninitialize();
}

// Shared by the four register and unregister calls, which differ in manager, operation and log
// text. Requests are applied in turn: if the third of five throws, the first two stay in effect
// and the error is returned. An empty list succeeds.
template <class Manager, class Sink, class Request>
static LxStatus Registration(CLogFileManager2* log, bool initialized, Manager* manager, const char* name,
                             const char* itemText, Sink* sink, const std::vector<Request>& requests,
                             void (Manager::*operation)(const Request&, Sink*),
                             std::string (*describe)(const Request&)) {
  if (!initialized || manager == nullptr) return sLxNotInitialized;
  try {
    if (log != nullptr && log->IsLevelEnabled(llmLxAllEvents)) {
      log->Log(llmLxAllEvents, std::string(name) + " called, NumRequests = " + std::to_string(requests.size()) +
                                   ", pSink = " + PointerText(sink));
    }
    const bool verbose = log != nullptr && log->IsLevelEnabled(llmLxVerboseDebug);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      (manager->*operation)(requests[i], sink);
      if (verbose) {
        log->Log(llmLxVerboseDebug,
                 std::string("   ") + name + ", Request# = " + std::to_string(i + 1) + itemText + describe(requests[i]));
      }
    }
    return sLxSuccess;
  } catch (const std::bad_alloc&) {
    if (log != nullptr) log->Log(llmLxErrors, lx::CaughtExceptionLine(std::string("CRtrNotify::") + name + "()"));
    return sLxMemoryError;
  } catch (...) {
    if (log != nullptr) log->Log(llmLxErrors, lx::CaughtExceptionLine(std::string("CRtrNotify::") + name + "()"));
    return sLxUnknownSWError;
  }
}

namespace {

std::string DescribeDev(const DevNotifyRequest& r) {
  return std::to_string(r.lDevID) + ", Criteria = " + std::to_string(r.eCriteria);
}

std::string DescribePort(const LxRtrNotifyRequest2& r) {
  return std::to_string(r.lPhysLvlID) + ", Port = " + std::to_string(r.lPort) + ", Criteria = " + std::to_string(r.eCriteria);
}

}  // namespace

LxStatus CRtrNotify::DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests) {
  return Registration(m_log, m_initialized, m_devManager.get(), "DevRegisterNotify", ", DeviceID = ", sink, requests,
                      &CDevNotifyDispatchMgr2::Register, &DescribeDev);
}

LxStatus CRtrNotify::DevUnregisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests) {
  return Registration(m_log, m_initialized, m_devManager.get(), "DevUnregisterNotify", ", DeviceID = ", sink, requests,
                      &CDevNotifyDispatchMgr2::Unregister, &DescribeDev);
}

LxStatus CRtrNotify::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink,
                                           const std::vector<LxRtrNotifyRequest2>& requests) {
  return Registration(m_log, m_initialized, m_portManager.get(), "RtrPortRegisterNotify", ", PhysLevelID = ", sink,
                      requests, &CRtrPortNotifyDispatchMgr2::Register, &DescribePort);
}

LxStatus CRtrNotify::RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* sink,
                                             const std::vector<LxRtrNotifyRequest2>& requests) {
  return Registration(m_log, m_initialized, m_portManager.get(), "RtrPortUnregisterNotify", ", PhysLevelID = ", sink,
                      requests, &CRtrPortNotifyDispatchMgr2::Unregister, &DescribePort);
}

// Ends all of the sink's device registrations at once and retires its dispatcher, which
// unregistering request by request does not do. A sink the manager does not know also gives
// success.
LxStatus CRtrNotify::DevCancelNotify(ILxDevNotifySink2Itf* sink) {
  if (!m_initialized || !m_devManager) return sLxNotInitialized;
  try {
    Log(llmLxAllEvents, "DevCancelNotify called, pSink = " + PointerText(sink));
    m_devManager->Cancel(sink);
    return sLxSuccess;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify::DevCancelNotify()"));
    return sLxUnknownSWError;
  }
}

// Touches the port family alone; device registrations are ended by DevCancelNotify.
LxStatus CRtrNotify::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink) {
  if (!m_initialized || !m_portManager) return sLxNotInitialized;
  try {
    Log(llmLxAllEvents, "RtrPortCancelNotify called, pSink = " + PointerText(sink));
    m_portManager->Cancel(sink);
    return sLxSuccess;
  } catch (const std::bad_alloc&) {
    Log(llmLxErrors, "Exception caught in CRtrNotify::RtrPortCancelNotify().");
    return sLxMemoryError;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify::RtrPortCancelNotify()"));
    return sLxUnknownSWError;
  }
}

// Refuses new records and registrations first, then tells the thread to stop. It waits for
// nothing: the managers still exist and the thread may still be in a burst when this returns.
void CRtrNotify::ShutdownPendingNotify() {
  {
    std::lock_guard guard(m_lock);
    m_initialized = false;
  }
  Log(llmLxDebug, "Entering CRtrNotify::ShutdownPendingNotify(...).");
  {
    std::lock_guard guard(m_lock);
    // Changed under m_lock, so the thread cannot check its condition, miss the change and then
    // sleep through the wake-up.
    m_running = false;
  }
  m_wake.notify_all();
  Log(llmLxDebug, "Exiting CRtrNotify::ShutdownPendingNotify(...).");
}

void CRtrNotify::Shutdown() {
  Log(llmLxDebug, "Entering CRtrNotify::Shutdown(...).");
  try {
    ShutdownPendingNotify();
    if (m_thread.joinable()) m_thread.join();  // it leaves after the burst it is in
    { const std::lock_guard drain(m_drainLock); }  // so does a command's thread handing one over
    // Declared outside the lock's scope, so the database is released after m_lock is free and the
    // managers are gone.
    ComPtr<ILxLocalDB6Itf> localDb;
    {
      std::lock_guard guard(m_lock);
      m_devQueue.clear();
      m_portQueue.clear();
      localDb = std::move(m_localDb);
    }
    // Done without m_lock: freeing a manager waits for its pool threads, and one of them may be
    // reading state through IsLevelInGroup, which takes that lock. Holding it here would block
    // both for good.
    m_devManager.reset();
    m_portManager.reset();
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrNotify::Shutdown()"));
  }
  Log(llmLxDebug, "Exiting CRtrNotify::Shutdown(...).");
}

// A record dropped from a queue counts once, but a manager's losses count per sink: a failed batch
// of 100 changes to each of two sinks adds 200. After Shutdown just the queue drops remain in the
// sum.
std::uint64_t CRtrNotify::LostCount() const {
  return m_dropped.load() + (m_devManager ? m_devManager->LostCount() : 0) +
         (m_portManager ? m_portManager->LostCount() : 0);
}

// A client with one sink in each family counts as two, and a sink without requests still counts
// until it is cancelled.
std::size_t CRtrNotify::SinkCount() const {
  return (m_devManager ? m_devManager->SinkCount() : 0) + (m_portManager ? m_portManager->SinkCount() : 0);
}
