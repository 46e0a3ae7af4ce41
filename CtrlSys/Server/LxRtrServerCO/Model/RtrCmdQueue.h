// The commands waiting for one router, in arrival order, executed one at a time by the router's
// background thread. Consecutive standard takes go out as one batch when the control point can
// set several crosspoints in one call; a request with several takes holds the queues it reaches
// (CRtrTakeBatch) so that the thread finds them all before it sends the batch. A hold is this
// queue's own: a request on one router never holds back another.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/SyncObjects.h"

class CLogFileManager2;
class CRtrCommand;
class CRtrControlPtMgr;
class CRtrState;

class CRtrCmdQueue {
 public:
  static constexpr std::size_t kMaxCommands = 10000;

  CRtrCmdQueue(CLogFileManager2* log, CRtrState* state, CRtrControlPtMgr* manager);
  CRtrCmdQueue(const CRtrCmdQueue&) = delete;
  CRtrCmdQueue& operator=(const CRtrCmdQueue&) = delete;
  virtual ~CRtrCmdQueue();

  // 0: the queue owns the command. 1 without a command; 52 (the command deleted) when full.
  LxStatus AddCommand(std::unique_ptr<CRtrCommand> command);
  bool IsEmpty() const;
  std::int32_t GetCount() const;
  void SignalHasData() { m_hasData.Set(); }
  // While held the thread executes nothing; the last release wakes it for what was queued.
  void Hold();
  void Release();
  bool IsHeld() const;
  // Waits up to `milliseconds` for a command; whether the queue now holds one.
  bool WaitForCmd(std::uint32_t milliseconds);
  // Executes the front command (or a batch of leading standard takes); only the background
  // thread calls it. 0 without doing anything while the queue is held.
  LxStatus ExecuteFirstCommandInQueue();
  // Deletes every queued command unexecuted.
  void CancelAll();

 private:
  std::unique_ptr<CRtrCommand> TakeNext();
  LxStatus AddLocked(std::unique_ptr<CRtrCommand> command);

  CLogFileManager2* const m_log;
  CRtrState* const m_state;
  CRtrControlPtMgr* const m_manager;
  mutable std::recursive_mutex m_lock;
  lx::Event m_hasData{true, false};
  std::deque<std::unique_ptr<CRtrCommand>> m_queue;
  std::int32_t m_holds = 0;
};

// The queues one request holds while it queues its takes, each once; all released when it ends
// (on every way out).
class CRtrTakeBatch {
 public:
  CRtrTakeBatch() = default;
  ~CRtrTakeBatch();
  CRtrTakeBatch(const CRtrTakeBatch&) = delete;
  CRtrTakeBatch& operator=(const CRtrTakeBatch&) = delete;

  // Holds the queue unless this batch already does; a level without a queue passes nothing.
  void Hold(CRtrCmdQueue* queue);

 private:
  std::vector<CRtrCmdQueue*> m_held;
};
