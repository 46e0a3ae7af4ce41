// What the Quadrel plug-in reads and writes besides the socket: the message file of hexadecimal
// frames by section, the take datagram and the router's datagrams.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lx::quadrel {

using Frame = std::vector<std::uint8_t>;

constexpr std::size_t kOutputs = 2048;
constexpr std::size_t kBlockOutputs = 128;
constexpr std::int32_t kNeverReported = 0x8000;

// The message file's text without comments, in upper case.
std::string CleanMessageText(const std::string& fileText);
// The frames of a section ("[handshake]"), from the first place its name occurs to the end of
// the text or the next '['; nothing when the name is not there or no ':' follows it.
std::optional<std::vector<Frame>> ReadSection(const std::string& cleanText, const std::string& name);

// The block of 128 outputs that holds `output0` (0-based), or the first block when none does.
std::uint32_t BlockIdOf(std::int32_t output0);
// The take datagram: 920 bytes, the take in the entry of `output0`; `rawSources` says which
// outputs of the block are not physically present.
Frame BuildTake(std::int32_t output0, std::int32_t input, const std::array<std::int32_t, kOutputs>& rawSources);

// One of the router's datagrams, read.
struct Datagram {
  enum class Kind { Ignored, WakeUp, StatusBlock, Answer } kind = Kind::Ignored;
  std::size_t firstOutput = 0;           // status block: 0-based output of its first entry
  std::vector<std::int32_t> sources;     // status block: the raw source of each output
};
Datagram ParseDatagram(std::span<const std::uint8_t> bytes);

}  // namespace lx::quadrel
