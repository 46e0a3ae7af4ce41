// The process's traffic echo: one telnet echo (no file) on which the transport and the engine
// show the bytes they send and receive, and their debugging marks. Set by the program's main;
// without it nothing is shown.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class CLxLogFileWithEcho;

namespace probel {

inline constexpr std::uint16_t kTrafficEchoPort = 46826;

void SetTrafficEcho(CLxLogFileWithEcho* echo);
// Whether a telnet client watches the echo.
bool TrafficWatched();
// A line from `source` at level Debug.
void TrafficLine(const char* source, const std::string& text);
// Every byte as two lower-case hexadecimal digits and a blank.
std::string HexBytes(std::span<const std::uint8_t> bytes);

}  // namespace probel
