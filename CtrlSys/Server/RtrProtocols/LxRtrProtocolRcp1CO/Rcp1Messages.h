// The RCP-1 router's commands and 11-byte reply messages: ports as three ASCII digits, levels 1
// to 8 as one bit each of two level bytes (0x40 with the bits of levels 1-4, then of 5-8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

namespace rcp1 {

constexpr std::size_t kReplySize = 11;
constexpr std::int32_t kMaxLevel = 8;

inline bool FitsPort(std::int32_t port) { return port >= 0 && port <= 999; }
inline bool FitsLevel(std::int32_t level) { return level >= 1 && level <= kMaxLevel; }

// The router set-up commands, in the order they are sent, with the text logged when one fails.
struct SetupCommand {
  char letter;
  const char* failure;
};
inline constexpr SetupCommand kSetupCommands[] = {
    {'A', "Failed to set refresh off "},     {'C', "Failed to set matrix change report off "},
    {'T', "Failed to turn XON/XOFF off "},   {'Q', "Failed to enable echo response "},
    {'D', "Failed to enable echo response "},
};
std::string SetupRequest(char letter);

std::string TakeRequest(std::int32_t level, std::int32_t input, std::int32_t output);
// The plain status request (a take with no level and input 000), or the matrix status request.
std::string StatusRequest(std::int32_t output, bool matrix);

// Whether a reply message confirms the take.
bool ConfirmsTake(std::string_view reply, std::int32_t level, std::int32_t input, std::int32_t output);
// The (level, input) pairs the reply messages of a status answer give `output`; nothing when
// no message is for it.
std::optional<std::vector<LxLvlNumAndPortNum>> ParseStatusAnswer(std::string_view answer, std::int32_t output);

}  // namespace rcp1
