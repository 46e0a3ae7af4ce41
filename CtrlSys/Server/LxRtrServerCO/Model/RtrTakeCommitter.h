// The second half of a router's takes whose saves the router makes behind its answer (a
// persistent level of the virtual router): the router's thread applies a batch and hands it
// here, then goes on with the next commands; this thread waits for the batch's saves (the wait
// that makes them durable, the disk's one wait for every batch handed over before it began) and
// then completes it: the model, the subscribers' notifications, the log and the answers, in the
// order the batches were applied. A take whose save failed ends failed (44), never told made; the
// batch's takes whose saves reached the disk are made.
//
// At most kMaxBatches wait; a full committer holds the router's thread until one completed, so
// nothing is dropped. Commands that are not such takes are carried out only once the batches
// before them completed (WaitIdle), and so is a poll: a change is seen only once it is saved.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class CLogFileManager2;
class CRtrCommand;

class CRtrTakeCommitter {
 public:
  static constexpr std::size_t kMaxBatches = 1024;
  // The longest a batch waits for its saves, and what the waits have left at the stop.
  static constexpr std::chrono::milliseconds kSaveWait{5000};
  static constexpr std::chrono::milliseconds kStopWait{1000};

  explicit CRtrTakeCommitter(CLogFileManager2* log);
  // Stop() first.
  ~CRtrTakeCommitter();
  CRtrTakeCommitter(const CRtrTakeCommitter&) = delete;
  CRtrTakeCommitter& operator=(const CRtrTakeCommitter&) = delete;

  // A command whose Execute left it awaiting its saves; waits while kMaxBatches wait already.
  void Add(std::unique_ptr<CRtrCommand> command);
  // Waits until every batch handed over has completed.
  void WaitIdle();
  // Completes what waits (the saves' waits bounded by kStopWait in all) and ends the thread.
  void Stop();

 private:
  void Run();
  // One batch: its saves waited for, the model and the notifications, then its answers.
  void Complete(CRtrCommand& command, std::chrono::milliseconds wait);

  CLogFileManager2* const m_log;
  std::mutex m_lock;
  std::condition_variable m_added;  // the thread: a batch came, or the stop
  std::condition_variable m_done;   // a batch completed: room, or idle
  std::deque<std::unique_ptr<CRtrCommand>> m_batches;
  bool m_completing = false;  // the front batch is being completed, out of the list
  bool m_stopping = false;
  std::chrono::steady_clock::time_point m_stopDeadline;
  std::thread m_thread;
};
