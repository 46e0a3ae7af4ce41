#include "Platform/Sys/EventLog.h"

#include <cstring>
#include <ctime>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace lx {

namespace {

int PriorityOf(EventType type) {
  switch (type) {
    case EventType::kError:
      return LOG_USER | LOG_ERR;
    case EventType::kWarning:
      return LOG_USER | LOG_WARNING;
    case EventType::kInformation:
      break;
  }
  return LOG_USER | LOG_INFO;
}

// One syslog line: "<priority>Mmm dd hh:mm:ss source[pid]: message". A line end in the message
// would split it into records that look like they came from elsewhere, so it becomes a blank.
std::string FormatRecord(EventType type, const std::string& source, std::string_view message) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
  std::string record = "<" + std::to_string(PriorityOf(type)) + ">" + stamp + " " + source + "[" +
                       std::to_string(getpid()) + "]: ";
  for (char c : message) record += (c == '\n' || c == '\r') ? ' ' : c;
  return record;
}

}  // namespace

EventLog::EventLog(std::string sourceName, std::string socketPath)
    : source_(std::move(sourceName)), socketPath_(std::move(socketPath)) {}

EventLog::~EventLog() {
  if (socket_ >= 0) close(socket_);
}

bool EventLog::Connect() {
  sockaddr_un address{};
  if (socketPath_.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);
  if (socket_ < 0) socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return socket_ >= 0 && connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

bool EventLog::Report(EventType type, std::string_view message) {
  std::lock_guard guard(mutex_);
  const std::string record = FormatRecord(type, source_, message);
  // Connect on first use and again after the daemon restarted (the old socket then fails).
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0 || socket_ < 0) {
      if (!Connect()) continue;
    }
    if (send(socket_, record.data(), record.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(record.size())) return true;
  }
  return false;
}

}  // namespace lx
