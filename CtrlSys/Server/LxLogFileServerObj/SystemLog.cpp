/*
 * Feeds the system log's file from a bounded queue. Callers push entries, which are ignored until
 * Name has run, and the queue hands them to WriteBatch, at most 1024 at a time. The lock guards
 * only the named flag and the naming itself, so no caller holds it while pushing or writing.
 */
#include "Server/LxLogFileServerObj/SystemLog.h"
#include "Utilities/Log/LogCaught.h"

#include <iterator>

namespace lx::logserver {

namespace {

// Messages written to the file in one write, at most.
constexpr std::size_t kBatch = 1024;

}  // namespace

CSystemLog::CSystemLog(std::uint16_t telnetPort)
    : m_file(true, telnetPort, kTelnetHistory, ReadEchoReach(kEchoFromNetworkSetting)),
      m_queue(
          kQueueLimit, [this](std::deque<LxLogEntry>& batch, std::size_t dropped) { WriteBatch(batch, dropped); },
          std::chrono::milliseconds(0), kBatch) {}

CSystemLog::~CSystemLog() = default;

bool CSystemLog::Name(const std::string& fileName) {
  std::lock_guard lock(m_lock);
  if (m_named) return false;
  m_file.SetFileName(fileName);
  m_file.SetLogMode(llmLxVerboseDebug);
  // Set last: if naming the file throws, the log stays unnamed and a later call can try again.
  m_named = true;
  return true;
}

bool CSystemLog::IsNamed() const {
  std::lock_guard lock(m_lock);
  return m_named;
}

void CSystemLog::SetLogMode(LxLocalLogMode mode) {
  if (IsNamed()) m_file.SetLogMode(mode);
}

void CSystemLog::Queue(LxLocalLogMode level, const std::string& source, const std::string& message) {
  if (IsNamed()) m_queue.Push({level, source, message});
}

void CSystemLog::QueueAll(std::vector<LxLogEntry> messages) {
  if (IsNamed()) m_queue.PushAll(std::move(messages));
}

void CSystemLog::WriteBatch(std::deque<LxLogEntry>& batch, std::size_t dropped) {
  std::vector<LxLogEntry> entries;
  // One place more than the batch, for the line about dropped messages.
  entries.reserve(batch.size() + 1);
  if (dropped != 0) {
    // Goes ahead of the batch because the queue drops its oldest messages: those lost came before
    // the ones written here.
    entries.push_back({llmLxErrors, kOwnSource,
                       std::to_string(dropped) + " log messages were dropped before this line: the system log's queue of " +
                           std::to_string(kQueueLimit) + " was full (the disk did not keep up)."});
  }
  entries.insert(entries.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  std::vector<std::string> lines;
  try {
    m_file.WriteEntries(entries, lines);
  } catch (...) {
    // Writing the report can fail too, for the same reason as the batch, so it has its own
    // handler.
    try {
      m_file.WriteEntry(llmLxErrors, kOwnSource, lx::CaughtExceptionLine("processing log messages"));
    } catch (...) {
      // Nothing more can be done for this batch; the next one is written as usual.
    }
  }
}

}  // namespace lx::logserver
