// The diagnostics protocol's messages: a 28-byte header of seven network-order words (magic
// 0x1221FACE, sequence, type, router key, parameter A, parameter B or status, data length) and
// up to 2041 data words; a reader that finds the next message by its magic whatever comes
// before it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Server/Hybrid/Frame/ByteSource.h"

namespace lx::hybrid::zrkd {

inline constexpr std::uint32_t kMagic = 0x1221FACE;
inline constexpr std::size_t kHeaderWords = 7;
inline constexpr std::size_t kMaxMessageBytes = 8192;
inline constexpr std::size_t kMaxDataWords = (kMaxMessageBytes - 4 * kHeaderWords) / 4;  // 2041
inline constexpr std::uint32_t kAll = 0xAAAA;

enum Word : std::size_t { kMagicWord, kSequence, kType, kKey, kParamA, kParamB, kDataLength };
enum Status : std::uint32_t {
  kOk = 0, kFailure = 1, kUnknownType = 13, kNoRouter = 14, kNotInitialized = 31, kNotActiveCard = 42, kMoreFollow = 44,
};
enum Type : std::uint32_t {
  kStatusResponse = 1, kGetConfig = 2, kGetStatus = 4, kGetDisembedders = 6, kGetEmbedders = 8,
  kClearDisembedder = 10, kClearEmbedder = 11, kGetLevelInfo = 12, kGetXpts = 14, kGetPorts = 16,
  kGetControlCards = 18,
};

struct Message {
  std::array<std::uint32_t, kHeaderWords> header{kMagic, 0, 0, 0, 0, 0, 0};  // host order
  std::vector<std::uint32_t> data;
};

// A response header: type, the request's sequence, key, parameter A, status.
Message Response(std::uint32_t type, std::uint32_t sequence, std::uint32_t key, std::uint32_t paramA, std::uint32_t status);

// The wire bytes, with the data length word set from the data (at most 2041 words are sent).
std::vector<std::uint8_t> Encode(const Message& message);

// Reads one message. A link status: 0; 2 timed out; 3 closed; 7 a data length beyond the
// buffer (the data is left unread); 10 a header cut short.
int ReadMessage(ByteSource& source, unsigned timeoutMs, Message& message);

// " 12 21 FA CE ..." of the bytes, cut with "..." to fit `size` characters.
std::string FormatHex(const std::vector<std::uint8_t>& bytes, std::size_t size);

}  // namespace lx::hybrid::zrkd
