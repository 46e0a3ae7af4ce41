// The commands waiting for one router, in arrival order, executed one at a time by the router's
// background thread. Consecutive standard takes go out as one batch when the control point can
// set several crosspoints in one call; a request with several takes holds the queues it reaches
// (CRtrTakeBatch) so that the thread finds them all before it sends the batch. A hold is this
// queue's own: a request on one router never holds back another.
//
// A batch of takes whose saves the router makes behind its answer goes on to the queue's
// committer (CRtrTakeCommitter) once applied, and the thread takes the next commands meanwhile;
// any other command waits until the batches before it completed.
//
// The thread is woken only after the queue's lock is let go, and the wake-up is given outside
// every lock: a thread woken while its waker still holds a lock it needs runs only to block on
// it and has to be woken a second time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "RtrTakeAnswers.h"
#include "RtrTakeCommitter.h"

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
  // Wakes the waiting thread whether or not a command waits (to stop it).
  void SignalHasData();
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
  // Waits until every batch applied has completed (before a poll reads the router).
  void WaitCommitted() { m_committer.WaitIdle(); }
  // Completes the batches still waiting for their saves (bounded) and ends the committer; the
  // router's thread has ended.
  void StopCommitter() { m_committer.Stop(); }

 private:
  // Nothing while the queue is held.
  std::unique_ptr<CRtrCommand> TakeNext();
  // With the lock held: the thread is to be woken; the caller wakes it once the lock is let go.
  void MarkWakeLocked() { m_wakePending = true; }
  void WakeThread() { m_wake.notify_one(); }

  CLogFileManager2* const m_log;
  CRtrState* const m_state;
  CRtrControlPtMgr* const m_manager;
  mutable std::mutex m_lock;  // the commands, the holds and the wake-up's flag
  std::condition_variable m_wake;  // the router's one background thread waits on it
  bool m_wakePending = false;  // set until the thread has seen it, or the queue is drained
  std::deque<std::unique_ptr<CRtrCommand>> m_queue;
  std::int32_t m_holds = 0;
  CRtrTakeCommitter m_committer;  // last: it goes first, while the rest lives
};

// The queues one request holds while it queues its takes, each once; all released when it ends
// (on every way out). While it lives it is its thread's request: a command queued on that thread
// that answers once made (CRtrCommand::AnswersWhenMade) gets a slot of the request's answers,
// for the entry named last by Entry, and AwaitAnswers waits for them.
class CRtrTakeBatch {
 public:
  // How long a request waits for its takes to be made before it answers them as failed.
  static constexpr std::chrono::milliseconds kAnswerWait{10000};

  CRtrTakeBatch();
  ~CRtrTakeBatch();
  CRtrTakeBatch(const CRtrTakeBatch&) = delete;
  CRtrTakeBatch& operator=(const CRtrTakeBatch&) = delete;

  // Holds the queue unless this batch already does; a level without a queue passes nothing.
  void Hold(CRtrCmdQueue* queue);
  // Lets go of a queue held, once every take of the request to it is queued: its thread starts
  // on them while the request goes on queuing others'. Nothing for a queue not held.
  void Release(CRtrCmdQueue* queue);
  // The commands queued from now on carry out entry `entry` of the request.
  void Entry(std::size_t entry) { m_entry = entry; }
  // Gives `command` a slot when it answers once made and a request is queuing on this thread.
  static void AttachAnswer(CRtrCommand& command);
  // Lets go of every queue still held (while the routers are there).
  void ReleaseAll();
  // Releases the queues and waits (bounded) for the commands given slots: each one's entry of
  // `statuses` that was a success becomes the status the command ended with. Once the queues
  // are let go the wait touches no router: a command deleted unexecuted answers its slot.
  void AwaitAnswers(std::vector<LxStatus>& statuses);

 private:
  std::vector<CRtrCmdQueue*> m_held;
  CRtrTakeAnswers m_answers;
  std::size_t m_entry = 0;
  bool m_current = false;  // this thread's request (the outermost of nested ones)
};
