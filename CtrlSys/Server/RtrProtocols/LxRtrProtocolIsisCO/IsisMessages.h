// The ISIS router's ASCII requests and replies: decimal numbers of any width, each request
// ending in a carriage return; a reply holding "E" reports an error by its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

namespace isis {

constexpr std::size_t kReplySize = 80;

std::string StatusRequest(std::int32_t output);
// Level 0 takes the two-number form, any other level the three-number form.
std::string TakeRequest(std::int32_t output, std::int32_t input, std::int32_t level);

// The error a reply reports, if it holds one.
std::optional<LxStatus> ReplyError(std::string_view reply);
// The (level, input) pairs of a status reply: the k-th number is level k's input.
std::vector<LxLvlNumAndPortNum> ParseStatusReply(std::string_view reply);

}  // namespace isis
