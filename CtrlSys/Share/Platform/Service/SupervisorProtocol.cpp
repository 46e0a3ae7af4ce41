/*
 * Turns supervisor requests and replies into single text lines and back, and checks which account
 * is at the other end of a socket. Parsing and formatting share one verb table and one set of
 * reply constants, so the two directions stay in step. Cutting the stream into lines is left to
 * the caller.
 */
#include "Platform/Service/SupervisorProtocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>

#include "Platform/Service/ServiceStateQuery.h"

namespace lx {

namespace {

struct VerbName {
  SupervisorVerb verb;
  std::string_view name;
};
constexpr std::array<VerbName, 4> kVerbs = {{{SupervisorVerb::kStart, "start"},
                                             {SupervisorVerb::kStop, "stop"},
                                             {SupervisorVerb::kRestart, "restart"},
                                             {SupervisorVerb::kStatus, "status"}}};

constexpr std::string_view kOk = "OK";
// The closing blank belongs to the prefix, so the pid starts right behind it.
constexpr std::string_view kRunning = "OK running ";
constexpr std::string_view kStopped = "OK stopped";
constexpr std::string_view kError = "ERROR ";

std::optional<std::int32_t> ParsePid(std::string_view text) {
  std::int32_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  // The number must fill the whole text: "12" gives 12, while "12x", "", "0" and "-3" give
  // nothing.
  if (error != std::errc() || end != text.data() + text.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

std::string SupervisorSocketPath(const std::string& runFolder) { return runFolder + "/LxSupervisor.sock"; }

std::optional<SupervisorRequest> ParseSupervisorRequest(std::string_view line) {
  // Splits at the first blank. Any further blank falls into the service name and is refused there,
  // as in "start a b".
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view verb = line.substr(0, space);
  const std::string_view service = line.substr(space + 1);
  if (!IsValidServiceName(service)) return std::nullopt;
  for (const VerbName& entry : kVerbs) {
    if (entry.name == verb) return SupervisorRequest{entry.verb, std::string(service)};
  }
  return std::nullopt;
}

std::string FormatSupervisorRequest(const SupervisorRequest& request) {
  for (const VerbName& entry : kVerbs) {
    if (entry.verb == request.verb) return std::string(entry.name) + " " + request.service + "\n";
  }
  return {};
}

std::optional<SupervisorReply> ParseSupervisorReply(std::string_view line) {
  SupervisorReply reply;
  // "ERROR " without a reason is not taken here and matches none of the forms below, so it gives
  // nothing.
  if (line.starts_with(kError) && line.size() > kError.size()) {
    reply.error = std::string(line.substr(kError.size()));
    return reply;
  }
  reply.ok = true;
  if (line == kOk) return reply;
  if (line == kStopped) {
    reply.stopped = true;
    return reply;
  }
  if (line.starts_with(kRunning)) {
    reply.runningPid = ParsePid(line.substr(kRunning.size()));
    // An unusable pid, as in "OK running 0", makes the whole line unreadable rather than a success
    // without a pid.
    if (reply.runningPid) return reply;
  }
  return std::nullopt;
}

std::string SupervisorOkLine() { return std::string(kOk) + "\n"; }
std::string SupervisorRunningLine(std::int32_t pid) { return std::string(kRunning) + std::to_string(pid) + "\n"; }
std::string SupervisorStoppedLine() { return std::string(kStopped) + "\n"; }

std::string SupervisorErrorLine(std::string_view reason) {
  std::string line(kError);
  // An empty reason becomes "failed", because ParseSupervisorReply refuses an error line that has
  // none.
  for (const char c : reason.empty() ? std::string_view("failed") : reason) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would turn into blanks.
    line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  // Cut to 511 characters, so that the newline brings the line to the limit of 512.
  if (line.size() >= kMaxSupervisorLine) line.resize(kMaxSupervisorLine - 1);
  return line + "\n";
}

bool PeerIsThisAccount(int socketFd) {
  // The kernel supplies these credentials, not the peer's messages; a failed call answers false.
  struct ucred peer {};
  socklen_t size = sizeof(peer);
  return ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
         peer.uid == ::getuid();
}

}  // namespace lx
