// The transactions log's writer. The lines of a call are queued on the request thread and
// written by a thread of their own, together and in call order, the lines of many calls in one
// write, so that a take never waits for the disk or the echo. Lines gather for up to kGather
// before they are written, so that a stream of takes wakes the writer once a gathering, not once
// a take. At most kCapacity calls' lines
// wait; a burst that fills the queue waits up to kRoomWait for room, then the oldest call's
// lines are dropped, and the log is told how many calls' were with the next lines it gets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "Utilities/Log/BackgroundQueue.h"

class CLxLogFileWithEcho;

class CTransactionsLog {
 public:
  static constexpr std::size_t kCapacity = 20000;
  static constexpr std::chrono::milliseconds kRoomWait{100};
  static constexpr std::chrono::milliseconds kGather{10};
  static constexpr std::size_t kMaxBatch = 1024;

  CTransactionsLog();
  CTransactionsLog(const CTransactionsLog&) = delete;
  CTransactionsLog& operator=(const CTransactionsLog&) = delete;

  // The log the program opened (not owned), or null. Unsetting it waits until the lines already
  // queued are written, so that the program may close it then.
  void SetLog(CLxLogFileWithEcho* log);
  // Queues the lines of one call; dropped at once while no log is set.
  void Write(const std::vector<std::string>& lines);
  // Waits until every line queued so far is written.
  void Flush();

 private:
  using CallLines = std::vector<std::string>;
  void WriteBatch(std::deque<CallLines>& batch, std::size_t dropped);

  std::atomic<CLxLogFileWithEcho*> m_log{nullptr};
  lx::BackgroundQueue<CallLines> m_queue;  // last: drained before the rest goes
};
