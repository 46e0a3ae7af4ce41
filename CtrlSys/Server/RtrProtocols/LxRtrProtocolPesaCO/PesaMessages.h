// The Pesa router's ASCII messages: the text, a two-character check sum and CR LF. Ports travel
// as three characters: 000 to 999, then a letter for the thousands and hundreds ("A" 1000 to
// 1099 up to "J" 1900 to 1999) and two digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pesa {

constexpr std::int32_t kMaxPort = 1999;
constexpr std::size_t kMaxMessage = 150;
constexpr std::size_t kFieldSize = 3;

inline bool FitsPort(std::int32_t port) { return port >= 0 && port <= kMaxPort; }

// The port's field; the port must fit.
std::string EncodePort(std::int32_t port);
// The port a field names, if it is one.
std::optional<std::int32_t> DecodePort(std::string_view field);

// The message as sent: the text, its check sum and CR LF.
std::string Frame(std::string_view text);
// Whether a received message (CR LF included) is whole: short messages carry no check sum.
bool IsChecksumValid(std::string_view message);

// The number of levels a status answer (CR LF included) carries; nothing for one too short to
// be a status answer.
std::optional<std::uint32_t> LevelsOfStatusAnswer(std::string_view answer);
// The output a status answer is for, if its field names one.
std::optional<std::int32_t> OutputOfStatusAnswer(std::string_view answer);
// The input of `level` (1 up) in a status answer; nothing when the answer does not reach it.
std::optional<std::int32_t> InputOfStatusAnswer(std::string_view answer, std::uint32_t level);

}  // namespace pesa
