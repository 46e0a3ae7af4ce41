// The Sony router's frames: 02, LEN, 31, level mask, 01, command, data, checksum (LEN, the bytes
// after it and the checksum add up to 0 modulo 256). Levels 1 to 8 are one bit each of the mask;
// sources and destinations travel as single bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Interfaces/LxRtrProtocol.h"

namespace sony {

constexpr std::uint8_t kStart = 0x02;
constexpr char kTakeDone = 0x04;
constexpr std::int32_t kMaxLevel = 8;
constexpr std::int32_t kMaxPort = 255;
// LEN is one byte and counts four bytes besides the destinations.
constexpr std::int32_t kMaxStatusCount = 0xFF - 4;

inline bool FitsLevel(std::int32_t level) { return level >= 0 && level <= kMaxLevel; }
inline bool FitsPort(std::int32_t port) { return port >= 0 && port <= kMaxPort; }

// Level 0 is addressed as level 1.
std::uint8_t LevelMask(std::int32_t level);
std::string TakeFrame(std::int32_t level, std::int32_t input, std::int32_t output);
// The status of `count` destinations from `first` (only their low bytes travel).
std::string StatusRequest(std::int32_t level, std::int32_t first, std::int32_t count);

// The size the frame that `received` begins announces, once its LEN byte has arrived.
std::optional<std::size_t> AnnouncedSize(std::string_view received);
// Fills one entry per destination from `first` from a status report: its source when the
// report names that destination, else unknown. False, with `entries` untouched, for a frame
// that is short, long, wrongly summed or no status report.
bool ParseStatusReport(std::string_view frame, std::int32_t first, std::span<LxOutputXPT> entries);

}  // namespace sony
