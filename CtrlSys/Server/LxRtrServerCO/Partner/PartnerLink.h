// The link to the partner controller's router server, from the active side: the takes to
// mirror (by device and by physical level, each in its own first-in first-out queue), the walk
// over the virtual crosspoints and the saved lock/protect states that sends them again in turn,
// and the background task that sends all of it every 500 ms.
//
// A mirrored call that gets no answer closes the connection and stays at the head of its queue:
// the next cycle that reaches the partner (ping, then connect) sends it again, and the queue
// goes on in order. A call the partner answered is done, whatever its statuses. Each queue holds
// at most kMaxQueued records while the partner cannot be reached; beyond that the oldest go.
// No lock is held across a call to the partner.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Interfaces/LxRtrProtocol.h"
#include "Interfaces/LxTypes.h"

class CLogFileManager2;

namespace rtr_partner {

// The partner's router server, as the link reaches it.
class IPartnerConnection {
 public:
  virtual ~IPartnerConnection() = default;
  virtual bool IsConnected() = 0;
  // Connected already, or the partner answers a ping and the connection is made.
  virtual bool Reach() = 0;
  virtual void Close() = 0;
  // False when no answer came: the call is to be sent again.
  virtual bool TakeByLevel(std::int32_t userId, const LxRtrTakeData2& take) = 0;
  virtual bool TakeByDevice(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take) = 0;
  virtual bool SetLPR(std::int32_t userId, const LxRtrLPRSetData& state) = 0;
};

// One saved lock/protect state of a port, as the partner is sent it.
struct PartnerLPRState {
  std::int32_t userId = 0;
  LxRtrLPRSetData state{};
};

// What the link reads of this router server.
class IPartnerModel {
 public:
  virtual ~IPartnerModel() = default;
  virtual bool IsControllerActive() = 0;
  // The physical level IDs, ascending.
  virtual std::vector<std::int32_t> LevelIds() = 0;
  virtual bool GetLevelInfo(std::int32_t levelId, LxPhysLvlInfo3& info) = 0;
  virtual bool GetOutputXPT(std::int32_t levelId, std::int32_t output, LxOutputXPTExtendedInfo2& xpt) = 0;
  // The oldest lock/protect change not yet sent, taken out.
  virtual bool PopLPRChange(PartnerLPRState& change) = 0;
  virtual void ClearLPRChanges() = 0;
  // Every saved lock/protect state, in a fixed order (level, direction, port).
  virtual std::vector<PartnerLPRState> SavedLPRStates() = 0;
};

class CRtrPartnerLink {
 public:
  static constexpr std::size_t kMaxQueued = 10000;
  static constexpr std::int32_t kOutputsPerStep = 64;
  static constexpr std::size_t kLPRsPerCycle = 5;
  static constexpr std::chrono::milliseconds kCycle{500};

  // `connection` null: no partner is configured; nothing is queued, the walks find nothing to send.
  CRtrPartnerLink(IPartnerModel& model, std::unique_ptr<IPartnerConnection> connection, CLogFileManager2* log);
  // Stops the background task and waits for it.
  ~CRtrPartnerLink();
  CRtrPartnerLink(const CRtrPartnerLink&) = delete;
  CRtrPartnerLink& operator=(const CRtrPartnerLink&) = delete;

  void Start();
  // Ends the background task after its current call and waits for it; later cycles do nothing.
  void Stop();

  // Queued only when a partner is configured and this controller is active.
  void QueueDevTake(std::int32_t userId, std::int32_t dstDevId, const LxDevTakeData2& take);
  void QueuePhysTake(std::int32_t userId, const LxRtrTakeData2& take);

  // One cycle of the background task: the crosspoint walk (active only), the queues, the
  // lock/protect walk (active only).
  void RunCycle();
  std::size_t QueuedDevTakes() const;
  std::size_t QueuedPhysTakes() const;

 private:
  struct DevRecord {
    std::uint64_t number;
    std::int32_t userId, dstDevId;
    LxDevTakeData2 take;
  };
  struct PhysRecord {
    std::uint64_t number;
    std::int32_t userId;
    LxRtrTakeData2 take;
  };
  template <class Record>
  void Append(std::deque<Record>& queue, Record record);
  template <class Record, class Send>
  bool SendHead(std::deque<Record>& queue, Send send);
  void SendQueues();
  void RefreshXPTs();
  void RefreshLPRs();
  void QueueRefresh(std::int32_t levelId, std::int32_t input, std::int32_t output, std::int8_t sync);
  bool Stopping() const { return m_stop.load(); }
  void Log(LxLocalLogMode level, const std::string& text);

  IPartnerModel& m_model;
  const std::unique_ptr<IPartnerConnection> m_connection;
  CLogFileManager2* const m_log;

  mutable std::mutex m_queueLock;
  std::deque<DevRecord> m_devQueue;
  std::deque<PhysRecord> m_physQueue;
  std::uint64_t m_nextNumber = 0;
  bool m_dropping = false;

  // Touched by the background task only.
  std::int32_t m_refreshLevel = -1;  // -1: the first level
  std::int32_t m_refreshOutput = -1;  // -1: the level's first output
  std::tuple<std::int32_t, std::int32_t, std::int32_t> m_lprCursor{0, 0, 0};

  std::atomic<bool> m_stop{false};
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  std::thread m_thread;
};

}  // namespace rtr_partner
