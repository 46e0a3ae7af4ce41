// The transactions log's writer. The takes of a call are queued on the request thread; a thread
// of their own makes their lines and writes them, together and in call order, the lines of many
// calls in one write, so that a take never waits for the name lookups, the disk or the echo.
// Takes gather for up to kGather before their lines are written, so that a stream of takes wakes
// the writer once a gathering, not once a take. At most kCapacity calls wait; a burst that fills
// the queue waits up to kRoomWait for room, then the oldest call's takes are dropped, and the log
// is told how many calls' were with the next lines it gets.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Platform/Com/Unknown.h"
#include "TakeLogLine.h"
#include "Utilities/Log/BackgroundQueue.h"

class CLxLogFileWithEcho;

// The takes of one call, and the local database object that names their devices and levels
// (null: their numbers are written).
struct TransactionsCall {
  ComPtr<ILxLocalDB6Itf> localDb;
  std::vector<TransactionTake> takes;
};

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
  // Queues the takes of one call; dropped at once while no log is set.
  void Write(TransactionsCall call);
  // Waits until every line queued so far is written.
  void Flush();

 private:
  void WriteBatch(std::deque<TransactionsCall>& batch, std::size_t dropped);

  std::atomic<CLxLogFileWithEcho*> m_log{nullptr};
  lx::BackgroundQueue<TransactionsCall> m_queue;  // last: drained before the rest goes
};
