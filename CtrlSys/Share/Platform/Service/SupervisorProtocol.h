// The supervisor's request socket: where it lies, the one-line requests it takes ("start NAME",
// "stop NAME", "restart NAME", "status NAME") and its one-line replies ("OK", "OK running <pid>",
// "OK stopped", "ERROR <reason>"). Shared by the supervisor and its clients.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lx {

// "<runFolder>/LxSupervisor.sock".
std::string SupervisorSocketPath(const std::string& runFolder);

// The longest request or reply line, its newline included; a longer one is refused unread.
inline constexpr std::size_t kMaxSupervisorLine = 512;

enum class SupervisorVerb { kStart, kStop, kRestart, kStatus };

struct SupervisorRequest {
  SupervisorVerb verb = SupervisorVerb::kStatus;
  std::string service;
};

// A request line without its newline: a verb, one space, a valid service name
// (IsValidServiceName). Nothing for anything else.
std::optional<SupervisorRequest> ParseSupervisorRequest(std::string_view line);
// The request's line, newline included.
std::string FormatSupervisorRequest(const SupervisorRequest& request);

struct SupervisorReply {
  bool ok = false;
  std::optional<std::int32_t> runningPid;  // "OK running <pid>"
  bool stopped = false;                    // "OK stopped"
  std::string error;                       // the reason of "ERROR <reason>"
};

// A reply line without its newline; nothing for a line that is none of the four forms.
std::optional<SupervisorReply> ParseSupervisorReply(std::string_view line);
// Reply lines, newline included. Control characters in the reason become blanks.
std::string SupervisorOkLine();
std::string SupervisorRunningLine(std::int32_t pid);
std::string SupervisorStoppedLine();
std::string SupervisorErrorLine(std::string_view reason);

// Whether the peer of a connected Unix socket runs as this process's account.
bool PeerIsThisAccount(int socketFd);

}  // namespace lx
