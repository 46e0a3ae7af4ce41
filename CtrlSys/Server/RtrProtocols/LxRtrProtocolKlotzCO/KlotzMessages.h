// The Klotz router's ASCII requests and replies. A router port p is the channel pair 2p and
// 2p+1; channels travel as three decimal digits, so only ports 0 to 499 can be addressed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klotz {

constexpr std::int32_t kMaxPort = 499;
constexpr std::size_t kDetectReplySize = 3;
constexpr std::size_t kTakeReplySize = 3;
constexpr std::size_t kQueryReplySize = 26;

inline bool IsAddressable(std::int32_t port) { return port >= 0 && port <= kMaxPort; }

std::string DetectRequest();
// Both channels of `output` to both channels of `input`.
std::string TakeRequest(std::int32_t input, std::int32_t output);
// The status of the first channel of `output`.
std::string QueryRequest(std::int32_t output);

bool IsDetectReply(std::string_view reply);
bool IsTakeAcknowledged(std::string_view reply);

// What a query reply says of `output`: nothing (no answer to count), no status ("ZN", the source
// channel "999", or records about other outputs only), or the input routed to it.
struct QueryAnswer {
  bool known = false;        // false: the router has no status for the output
  std::int32_t input = -1;   // the router port, when known
};
std::optional<QueryAnswer> ParseQueryReply(std::string_view reply, std::int32_t output);

}  // namespace klotz
