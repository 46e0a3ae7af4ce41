// The texts of the hybrid statuses (frame error replies, per-take results) and of the link
// statuses of the TCP I/O with a frame or a diagnostics client.
#pragma once

#include <cstdint>
#include <string>

namespace lx::hybrid {

// Link statuses that the frame exchange and the socket operations return.
enum LinkStatus : int {
  kLinkOk = 0,
  kLinkFailure = 1,
  kLinkTimedOut = 2,
  kLinkClosed = 3,
  kLinkReadError = 4,
  kLinkWriteError = 5,
  kLinkOsError = 6,
  kLinkBadParameter = 14,
  kLinkBadDataSize = 34,
};

// An exchange that timed out or whose connection was lost: the frame did not answer.
inline bool IsLostFrame(int status) { return status == kLinkTimedOut || status == kLinkClosed; }

// "Unknown status <code>" for a code the tables do not hold.
std::string HybridStatusText(std::uint32_t code);
std::string LinkStatusText(std::uint32_t code);

}  // namespace lx::hybrid
