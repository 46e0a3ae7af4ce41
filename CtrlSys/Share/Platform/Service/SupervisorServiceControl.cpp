/*
 * Carries out start, stop and restart by sending the supervisor one request line over a fresh
 * connection and turning its one reply line into a result. The three calls differ only in the verb
 * they give to Ask; the running state comes from m_state and does not use this connection. A
 * failure at any step ends the request with its own reason, and the descriptor is closed on each
 * way out.
 */
#include "Platform/Service/SupervisorServiceControl.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace lx {

namespace {

// A connected stream socket, closed with its owner.
class Connection {
 public:
  // Takes over the descriptor. A negative one from a failed socket call is allowed, so that the
  // owner can test Fd() afterwards.
  explicit Connection(int fd) : m_fd(fd) {}
  ~Connection() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

// To be called straight after the failure, before another call can change errno.
std::string SystemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool SendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; SIGPIPE would by default end
    // the process. A send may take only part of the text, hence the loop.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One line (without its newline) read within the time-out; nothing on time-out, end or error.
std::optional<std::string> ReadLine(int fd, std::chrono::milliseconds timeout, std::string* error) {
  // Fixed once for the whole line, so a reply that trickles in piece by piece does not extend the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string line;
  std::array<char, kMaxSupervisorLine> buffer{};
  for (;;) {
    // Rounded down: with less than 1 ms left the wait counts as over.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *error = "no reply from the supervisor in time";
      return std::nullopt;
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      *error = SystemError("poll");
      return std::nullopt;
    }
    // Goes back to the deadline check above, which reports the time-out.
    if (ready == 0) continue;
    const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      *error = "the supervisor closed the connection";
      return std::nullopt;
    }
    line.append(buffer.data(), static_cast<std::size_t>(got));
    // The search covers all that has come so far, as a reply may arrive as "OK stop" and "ped\n".
    // Whatever follows the newline is dropped.
    if (const auto end = line.find('\n'); end != std::string::npos) return line.substr(0, end);
    // The limit of 512 includes the newline, so 512 characters without one are already too many.
    if (line.size() >= kMaxSupervisorLine) {
      *error = "the supervisor's reply is too long";
      return std::nullopt;
    }
  }
}

}  // namespace

// Members are initialised in the order of their declaration: the socket path is built from
// runFolder before m_state takes the string by move. Declaring m_state first would leave the path
// to be built from a moved-from string.
SupervisorServiceControl::SupervisorServiceControl(std::string runFolder, std::chrono::milliseconds replyTimeout)
    : m_socketPath(SupervisorSocketPath(runFolder)), m_replyTimeout(replyTimeout), m_state(std::move(runFolder)) {}

bool SupervisorServiceControl::IsServiceRunning(const std::string& serviceName) {
  return m_state.IsServiceRunning(serviceName);
}

ServiceControlResult SupervisorServiceControl::StartService(const std::string& serviceName) {
  return Ask(SupervisorVerb::kStart, serviceName);
}

ServiceControlResult SupervisorServiceControl::StopService(const std::string& serviceName) {
  return Ask(SupervisorVerb::kStop, serviceName);
}

ServiceControlResult SupervisorServiceControl::RestartService(const std::string& serviceName) {
  return Ask(SupervisorVerb::kRestart, serviceName);
}

ServiceControlResult SupervisorServiceControl::Ask(SupervisorVerb verb, const std::string& serviceName) {
  // Checked before anything is sent, since a newline in the name would break the one-line request.
  if (!IsValidServiceName(serviceName)) return ServiceControlResult::Failed("not a service name");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves room for the closing zero, which the copy below includes: with Linux's 108-byte
  // sun_path a path may have 107 characters.
  if (m_socketPath.size() >= sizeof(address.sun_path)) return ServiceControlResult::Failed("socket path too long");
  std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
  const Connection connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.Fd() < 0) return ServiceControlResult::Failed(SystemError("socket"));
  if (::connect(connection.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    return ServiceControlResult::Failed(SystemError("the supervisor cannot be reached"));
  }
  if (!SendAll(connection.Fd(), FormatSupervisorRequest({verb, serviceName}))) {
    return ServiceControlResult::Failed(SystemError("sending to the supervisor"));
  }
  std::string error;
  const std::optional<std::string> line = ReadLine(connection.Fd(), m_replyTimeout, &error);
  if (!line) return ServiceControlResult::Failed(error);
  const std::optional<SupervisorReply> reply = ParseSupervisorReply(*line);
  if (!reply) return ServiceControlResult::Failed("unreadable reply from the supervisor");
  // Any of the OK forms counts as success, also "OK running 12"; the pid is not passed on.
  return reply->ok ? ServiceControlResult::Done() : ServiceControlResult::Failed(reply->error);
}

}  // namespace lx
