// The controller's system log: one log file named after the computer, with its telnet echo,
// fed by every component through a bounded queue that one writer thread empties. Callers only
// queue: they never wait for the disk or for a telnet client.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Interfaces/LxTypes.h"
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
  // Queues one message; dropped without a trace while unnamed or when the queue is full.
  void Queue(LxLocalLogMode level, const std::string& source, const std::string& message);

  std::string FileName() const { return m_file.GetFileName(); }
  std::uint16_t TelnetPort() const { return m_file.GetBoundPort(); }

 private:
  struct Record {
    LxLocalLogMode level;
    std::string source;
    std::string message;
  };

  void RunWriter();
  bool TakeBatch(std::deque<Record>& batch);
  void Write(const Record& record);

  CLxLogFileWithEcho m_file;
  mutable std::mutex m_lock;  // the queue, the stop request and the name
  std::condition_variable m_wake;
  std::deque<Record> m_queue;
  bool m_named = false;
  bool m_stop = false;
  std::thread m_writer;
};

}  // namespace lx::logserver
