// The event log: messages for the administrator, written to syslog under a source name (the
// program or service that reports), each with its type.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace lx {

enum class EventType { kError, kWarning, kInformation };

class EventLog {
 public:
  // socketPath is the syslog socket; tests give one of their own.
  explicit EventLog(std::string sourceName, std::string socketPath = "/dev/log");
  ~EventLog();

  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes one message, tagged "<source>[<pid>]" at the type's syslog priority (user facility).
  // False when no syslog daemon takes it; the caller's work goes on either way.
  bool Report(EventType type, std::string_view message);

  const std::string& SourceName() const { return source_; }

 private:
  bool Connect();

  const std::string source_;
  const std::string socketPath_;
  std::mutex mutex_;  // reports may come from any thread
  int socket_ = -1;
};

}  // namespace lx
