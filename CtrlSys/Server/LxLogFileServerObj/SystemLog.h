// The controller's system log: one log file named after the computer, with its telnet echo,
// fed by every component through a bounded queue that one writer thread empties in batches (one
// write to the file per batch). Callers only queue: they never wait for the disk or for a telnet
// client.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/Log/BackgroundQueue.h"
#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::logserver {

class CSystemLog {
 public:
  static constexpr std::size_t kQueueLimit = 100000;
  static constexpr std::uint16_t kTelnetPort = 9192;
  static constexpr std::uint32_t kTelnetHistory = 10000;
  // The REG_DWORD under the configuration key that, when not 0, opens the telnet echo to the
  // network; without it only this host can watch the system log.
  static constexpr const char* kEchoFromNetworkSetting = "LogFileServerEchoFromNetwork";
  // The source of the lines the server writes about itself.
  static constexpr const char* kOwnSource = "LOGSVR";

  // Starts the log (file not yet named) and its writer; port 0 takes a free port. The echo's
  // reach is read from kEchoFromNetworkSetting now.
  explicit CSystemLog(std::uint16_t telnetPort = kTelnetPort);
  // Writes what is still queued, then closes the file and the telnet echo.
  ~CSystemLog();
  CSystemLog(const CSystemLog&) = delete;
  CSystemLog& operator=(const CSystemLog&) = delete;

  // Names the file and sets the mode to Verbose Debug, the first time; true for that call only.
  bool Name(const std::string& fileName);
  bool IsNamed() const;
  // Applies to the lines written from now on, queued ones included. Ignored until named.
  void SetLogMode(LxLocalLogMode mode);
  // Queues one message; ignored while unnamed. When the queue is full the oldest waiting message
  // is dropped, and the log says how many were with its next lines.
  void Queue(LxLocalLogMode level, const std::string& source, const std::string& message);
  // Queues the messages in order, as Queue does each.
  void QueueAll(std::vector<LxLogEntry> messages);

  std::string FileName() const { return m_file.GetFileName(); }
  std::uint16_t TelnetPort() const { return m_file.GetBoundPort(); }

 private:
  void WriteBatch(std::deque<LxLogEntry>& batch, std::size_t dropped);

  CLxLogFileWithEcho m_file;
  mutable std::mutex m_lock;  // the name
  bool m_named = false;
  // Declared last: destroyed first, after writing what it holds. What it holds, and the batch in
  // hand, stay within the queue limit and one batch.
  lx::BackgroundQueue<LxLogEntry> m_queue;
};

}  // namespace lx::logserver
