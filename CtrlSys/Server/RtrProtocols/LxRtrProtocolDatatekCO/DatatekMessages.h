// The Datatek router's ASCII requests and replies: fixed-width decimal fields (outputs and
// inputs three digits, the level one), each request ending in a carriage return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

namespace datatek {

constexpr std::size_t kReplySize = 80;
constexpr std::size_t kMaxReportedLevels = 8;

// Whether a number fits its field; a request is never sent with a field cut or widened.
inline bool FitsPort(std::int32_t port) { return port >= 0 && port <= 999; }
inline bool FitsLevel(std::int32_t level) { return level >= 0 && level <= 9; }

std::string StatusRequest(std::int32_t output);
std::string TakeRequest(std::int32_t output, std::int32_t level, std::int32_t input);

// The (level, input) pairs of a status reply, levels numbered from 1 as in a take; none for a
// refusal.
std::vector<LxLvlNumAndPortNum> ParseStatusReply(std::string_view reply);
// What a take reply says of the take of `input`.
LxStatus TakeReplyStatus(std::string_view reply, std::int32_t input);

}  // namespace datatek
