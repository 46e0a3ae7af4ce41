// The commands waiting for one router, in arrival order, executed one at a time by the router's
// background thread. Consecutive standard takes go out as one batch when the control point can
// set several crosspoints in one call; the process-wide take-batch flag holds the thread back
// while a request with several takes is still being queued.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Interfaces/LxTypes.h"
#include "Platform/Sys/SyncObjects.h"

class CLogFileManager2;
class CRtrCommand;
class CRtrControlPtMgr;
class CRtrState;

class CRtrCmdQueue {
 public:
  static constexpr std::size_t kMaxCommands = 10000;

  // The process-wide take-batch flag; each returns the previous value.
  static std::int32_t SetTakeBatchFlag();
  static std::int32_t ClearTakeBatchFlag();
  static bool IsInBatchTransaction();

  CRtrCmdQueue(CLogFileManager2* log, CRtrState* state, CRtrControlPtMgr* manager);
  CRtrCmdQueue(const CRtrCmdQueue&) = delete;
  CRtrCmdQueue& operator=(const CRtrCmdQueue&) = delete;
  virtual ~CRtrCmdQueue();

  // 0: the queue owns the command. 1 without a command; 52 (the command deleted) when full.
  LxStatus AddCommand(std::unique_ptr<CRtrCommand> command);
  bool IsEmpty() const;
  std::int32_t GetCount() const;
  void SignalHasData() { m_hasData.Set(); }
  // Waits up to `milliseconds` for a command; whether the queue now holds one.
  bool WaitForCmd(std::uint32_t milliseconds);
  // Executes the front command (or a batch of leading standard takes); only the background
  // thread calls it. 0 without doing anything while a take batch is being queued.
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
};
