#include "Server/LxLogFileServerObj/SystemLog.h"

namespace lx::logserver {

CSystemLog::CSystemLog(std::uint16_t telnetPort)
    : m_file(true, telnetPort, kTelnetHistory, ReadEchoReach(kEchoFromNetworkSetting)), m_writer([this] { RunWriter(); }) {}

CSystemLog::~CSystemLog() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_wake.notify_all();
  m_writer.join();
}

bool CSystemLog::Name(const std::string& fileName) {
  std::lock_guard lock(m_lock);
  if (m_named) return false;
  m_file.SetFileName(fileName);
  m_file.SetLogMode(llmLxVerboseDebug);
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
  {
    std::lock_guard lock(m_lock);
    if (!m_named || m_queue.size() >= kQueueLimit) return;
    m_queue.push_back({level, source, message});
  }
  m_wake.notify_one();
}

// False once stopping with nothing left.
bool CSystemLog::TakeBatch(std::deque<Record>& batch) {
  std::unique_lock lock(m_lock);
  m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
  batch.swap(m_queue);
  return !batch.empty();
}

void CSystemLog::RunWriter() {
  for (std::deque<Record> batch; TakeBatch(batch); batch.clear()) {
    for (const Record& record : batch) Write(record);
  }
}

void CSystemLog::Write(const Record& record) {
  try {
    m_file.WriteEntry(record.level, record.source, record.message);
  } catch (...) {
    try {
      m_file.WriteEntry(llmLxErrors, kOwnSource, "Caught unknown exception processing log message.");
    } catch (...) {
      // Nothing more can be done for this record; the next one is written as usual.
    }
  }
}

}  // namespace lx::logserver
