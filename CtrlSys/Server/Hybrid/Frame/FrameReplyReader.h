// Reading one reply of a hybrid frame: the header is found by its first word (source ID 10 or
// 12) whatever bytes come before it, then the rest of the reply by its length word.
#pragma once

#include <cstdint>
#include <vector>

#include "Server/Hybrid/Frame/ByteSource.h"
#include "Server/Hybrid/Model/HybridLogger.h"

namespace lx::hybrid {

inline constexpr std::size_t kFrameReplyHeaderBytes = 20;
inline constexpr std::size_t kFrameMaxMessageBytes = 8192;
inline constexpr unsigned kFrameWaitMs = 1000;

// Reads a header of `headerSize` bytes into `buffer`, skipping bytes until 0, 0, 0 and 10 or 12
// arrive. `falseStarts`, when given, receives the number of false starts skipped.
int GetHybridMessageHeader(ByteSource& source, std::uint8_t* buffer, std::size_t headerSize,
                           unsigned timeoutMs, unsigned* falseStarts, const HybridLogger& log);

// Reads one whole reply into `reply` (its bytes as on the wire). A link status: 0, 2 (timed
// out: the stream may go on with the next reply), 34 (a length outside 20-8192: the stream
// stays open and the next read resynchronises), or 3 (the stream is broken: close it).
int ReadFrameReply(ByteSource& source, std::vector<std::uint8_t>& reply, const HybridLogger& log);

}  // namespace lx::hybrid
