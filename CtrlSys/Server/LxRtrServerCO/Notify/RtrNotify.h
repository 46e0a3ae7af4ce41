// CRtrNotify: the router server's notification registry. The router model hands it every change
// (CRtrChangeSink); it only queues them (those of one change of the model together, at the end of
// its record group), and the changes of one command wake its thread once, at the command's end. Its thread drains the two queues together in bursts of at most kBurst records
// each, waits once for the saves of their levels, and hands each burst to its dispatch manager
// between a hold and a release, so that every subscriber gets one batch per burst (a crosspoint the
// burst changes again goes as its last change only). At a command's end, when its
// changes need no save any more and no burst of their levels waits, the command's own thread
// hands them over instead of waking the thread (a thread hand-off less on a take's way to its
// subscribers); it never waits there. The COM registration calls of the server's two
// notification sources come here.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Server/LxRtrServerCO/Notify/NotifyFamilies.h"
#include "Server/LxRtrServerCO/Notify/RtrChangeSink.h"

class CLogFileManager2;

class CRtrNotify : public CRtrChangeSink {
 public:
  // Records of each family one burst takes at most: the changes of a command of 2,048 takes (a
  // salvo's lines on one router, say) go out together, each subscriber's in one call
  // (lx::rtrnotify::kDefaultBatchLimit is as large).
  static constexpr std::size_t kBurst = 2048;
  // Records that may wait in each of the two queues for the thread; beyond it the oldest are
  // dropped, counted (LostCount) and logged with the next burst, and every subscriber is then
  // sent the current state of what it registered for.
  static constexpr std::size_t kMaxQueuedRecords = 100000;
  // How often, while no change comes, the state resends that failed are tried again.
  static constexpr std::chrono::seconds kResendRetryPeriod{1};

  explicit CRtrNotify(CLogFileManager2* log);
  ~CRtrNotify() override;
  CRtrNotify(const CRtrNotify&) = delete;
  CRtrNotify& operator=(const CRtrNotify&) = delete;

  // Makes the two managers, the local database object (without it device records keep their
  // levels) and the thread. 0, or sLxMemoryError.
  virtual LxStatus Initialize();

  LxStatus AddNotify(LxDevNotifyData& record) override;
  LxStatus AddNotify(const LxRtrNotifyData3& record) override;

  LxStatus DevRegisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests);
  LxStatus DevUnregisterNotify(ILxDevNotifySink2Itf* sink, const std::vector<DevNotifyRequest>& requests);
  LxStatus DevCancelNotify(ILxDevNotifySink2Itf* sink);
  LxStatus RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests);
  LxStatus RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests);
  LxStatus RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink);

  // No new records or registrations; the thread leaves after the burst it is in.
  void ShutdownPendingNotify();
  // The thread joined, the queues emptied, the managers (and with them every sink) let go of.
  void Shutdown();

  // Diagnostics: changes that never reached a sink, and the sinks registered (both families).
  std::uint64_t LostCount() const;
  std::size_t SinkCount() const;

  // What sends the current state of every port to the sink it is given (through the ports' own
  // records); a subscriber that lost changes is sent the part it registered for. Set after
  // Initialize; cleared (empty) before what it reads goes, which waits for a report under way.
  using StateReporter = std::function<void(CRtrChangeSink& to)>;
  void SetStateReporter(const StateReporter& reporter);

  // Called by the thread before and after each burst (tests watch the bursts through it).
  void SetBurstObserver(std::function<void(bool device, std::size_t records)> observer);
  // The physical levels a burst tells of, for the wait for their saves: those of its router-port
  // records, and of its device records the level of the port that told them (every level, `all`,
  // for a device record of a port never heard of).
  struct SaveSubjects {
    std::set<std::int32_t> levels;
    bool all = false;
    bool Overlaps(const SaveSubjects& other) const;
  };
  // A device of a device record: source (1) or destination (0), its ID and virtual level.
  using DeviceKey = std::array<std::int32_t, 3>;
  // Called by the thread with a burst in hand whose saves the probe does not find done, before any
  // of it reaches a sink: the server waits there until the changes kept for its subjects are saved,
  // so a subscriber never hears of a change that a crash could still take back, or until their
  // save failed (the change is in force and was answered so). Meanwhile a command's own thread may
  // hand over the changes of other subjects whose saves are done.
  void SetDeliveryGate(std::function<void(const SaveSubjects&)> gate);
  // Whether the changes made so far for the subjects are saved (or their save failed), asked
  // without waiting: what lets a burst go without the gate, and a command's own thread hand its
  // changes over. Without it, only the thread hands bursts over, each through the gate.
  void SetSavedProbe(std::function<bool(const SaveSubjects&)> saved);

 private:
  void Run();
  // A device record whose source level belongs to the destination's group level is reported on
  // the group level.
  void ReportOnGroupLevel(LxDevNotifyData& record);
  // Whether `level` belongs to `group`, asked of the local database once per pair and command
  // (change batch) of the calling thread: a command's takes ask the same few pairs again and
  // again. False without an answer (no database object, a failed call).
  bool IsLevelInGroup(std::int32_t level, std::int32_t group);
  struct Burst;
  SaveSubjects SubjectsOf(const Burst& burst);
  // A device record follows, on the same thread, the router-port record of its port: the level it
  // tells of is that record's, remembered for its device.
  void NoteDeviceLevel(const LxDevNotifyData& record);
  // Takes up to a burst of each queue; false when there is nothing to take or the registry stops.
  bool TakeBurst(Burst& burst);
  // Under m_lock: queues a record within kMaxQueuedRecords.
  template <class Record>
  void Queue(std::deque<Record>& queue, const Record& record);
  // Inside a record group (../Core/ChangeBatch.h), keeps the record on the calling thread until
  // the group ends, and true; false outside every group.
  template <class Record>
  bool Gather(const Record& record);
  // At a record group's end: the records the thread gathered for this registry, queued under one
  // lock, in their order.
  void QueueGathered();
  // QueueGathered of the registry `target`, run at a record group's end: it never throws.
  static void FlushGathered(void* target);
  void HandOver(const Burst& burst);
  // The thread's round: a burst taken, its saves awaited, handed over.
  void DrainBursts();
  // At a command's end, on its thread: hands the burst over when its saves are done and it
  // overlaps no burst the thread waits for; false when the thread must be woken for what is queued.
  bool DrainAtCommandEnd();
  // Wakes the thread for queued records: at once, or once at the end of the change batch the
  // caller's command runs in.
  void WakeThread();
  void Log(LxLocalLogMode level, const std::string& text) const;
  bool Enabled(LxLocalLogMode level) const;

  CLogFileManager2* const m_log;
  std::unique_ptr<lx::rtrnotify::CDevNotifyDispatchMgr2> m_devManager;
  std::unique_ptr<lx::rtrnotify::CRtrPortNotifyDispatchMgr2> m_portManager;
  ComPtr<ILxLocalDB6Itf> m_localDb;

  // Held from a burst's take to its hand-over, so bursts go in order; but for the thread's wait in
  // the gate, which holds back only the bursts that overlap its subjects (m_awaited).
  std::mutex m_drainLock;
  std::mutex m_lock;       // the queues and the flags
  std::condition_variable m_wake;
  std::deque<LxDevNotifyData> m_devQueue;
  std::deque<LxRtrNotifyData3> m_portQueue;
  std::uint64_t m_droppedUnlogged = 0;  // under m_lock: dropped since the last burst was taken
  bool m_resendOwed = false;  // under m_lock: records were dropped; the next burst resends every sink's state
  std::atomic<std::uint64_t> m_dropped{0};
  std::atomic<bool> m_initialized{false};
  bool m_running = false;
  std::function<void(bool, std::size_t)> m_burstObserver;
  SaveSubjects m_awaited;  // under m_lock: the subjects of the burst the thread waits in the gate for
  std::mutex m_deviceLevelsLock;
  std::map<DeviceKey, std::int32_t> m_deviceLevels;  // the physical level of each device's records
  std::function<void(const SaveSubjects&)> m_deliveryGate;
  std::function<bool(const SaveSubjects&)> m_savedProbe;
  std::thread m_thread;
};
