// The Sierra Video router's ASCII commands, each between "**" and "!!" and ended by a carriage
// return, with decimal numbers of any width.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

namespace sierra {

constexpr std::size_t kReplySize = 80;

std::string TakeRequest(std::int32_t output, std::int32_t input, std::int32_t level);
std::string StatusRequest(std::int32_t output);

// A take is done when its answer is a command ("**" .. "!!") that holds no "E" and is not a status
// answer ("X"); "ERROR" is the router refusing it.
LxStatus TakeReplyStatus(std::string_view reply);
// The (level, input) pairs of a status answer for `output`: one per group "output,input,level"
// (input "-": none, -1). Any group of another output, or one cut short, spoils the answer.
LxStatus ParseStatusReply(std::string_view reply, std::int32_t output, std::vector<LxLvlNumAndPortNum>& pairs);

}  // namespace sierra
