#include "TransactionsLog.h"

#include "Distributor.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

CTransactionsLog::CTransactionsLog()
    : m_queue(kCapacity, [this](std::deque<TransactionsCall>& batch, std::size_t dropped) { WriteBatch(batch, dropped); },
              kRoomWait, kMaxBatch, kGather) {}

void CTransactionsLog::SetLog(CLxLogFileWithEcho* log) {
  // What was queued goes to the old log; a batch that still read the old log after that (lines
  // queued meanwhile) is waited for too, since the caller lets go of it next.
  m_queue.Drain();
  m_log.store(log);
  m_queue.Drain();
}

void CTransactionsLog::Write(TransactionsCall call) {
  if (m_log.load() == nullptr || call.takes.empty()) return;
  m_queue.Push(std::move(call));
}

void CTransactionsLog::Flush() { m_queue.Drain(); }

void CTransactionsLog::WriteBatch(std::deque<TransactionsCall>& batch, std::size_t dropped) {
  CLxLogFileWithEcho* const log = m_log.load();
  if (log == nullptr) return;
  std::vector<LxLogEntry> entries;
  if (dropped != 0) {
    entries.push_back({llmLxErrors, CDistributor::kTransactionsSource,
                       "The transactions lines of " + std::to_string(dropped) +
                           " calls were dropped before this line: the disk did not keep up."});
  }
  for (const TransactionsCall& call : batch) {
    for (const TransactionTake& take : call.takes) {
      entries.push_back({llmLxTransactions, CDistributor::kTransactionsSource, TransactionLine(call.localDb.Get(), take)});
    }
  }
  std::vector<std::string> written;
  log->WriteEntries(entries, written);
}
