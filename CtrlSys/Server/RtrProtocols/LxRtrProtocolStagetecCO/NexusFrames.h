// The Stagetec Nexus link's frames: a payload (message code, source node, destination node,
// data), its CRC-16/CCITT-FALSE high byte first, both stuffed (FF as FE 01, FE as FE 00), and
// the end byte FF. Acknowledgements are FE FE and FE FD outside any frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nexus {

constexpr std::uint8_t kEnd = 0xFF;
constexpr std::uint8_t kStuff = 0xFE;
constexpr std::string_view kAck = "\xFE\xFE";
constexpr std::string_view kNak = "\xFE\xFD";
constexpr std::uint16_t kNodeInformation = 0x0004;
constexpr std::uint16_t kCrosspoints = 0x0028;
constexpr std::uint16_t kRequestAllCrosspoints = 0x0032;
constexpr std::uint16_t kBaseDeviceError = 0x0048;
constexpr std::size_t kMaxRawFrame = 133;
constexpr std::size_t kNullMessageSize = 3;  // check word and end byte
constexpr std::size_t kMaxTakesPerFrame = 15;
constexpr std::size_t kNodeInformationSize = 16;

struct CrosspointPair {
  std::int32_t source = 0;
  std::int32_t destination = 0;
  friend bool operator==(const CrosspointPair&, const CrosspointPair&) = default;
};

std::uint16_t Crc(std::string_view bytes);
// The four header bytes of a message this end sends.
std::string Header(std::uint16_t code, std::uint8_t controlNode);
// A payload as it goes on the wire.
std::string Frame(std::string_view payload);
// A raw frame (up to and with its end byte) un-stuffed, with its check word and end byte; nothing
// when its check word is wrong.
std::optional<std::string> Validate(std::string_view raw);

inline bool IsAcknowledgement(std::string_view frame) { return frame == kAck || frame == kNak; }
inline bool IsNullMessage(std::string_view frame) { return frame.size() == kNullMessageSize; }
// Message code and destination node of a received frame (one with a header).
std::uint16_t Code(std::string_view frame);
inline std::uint8_t DestinationNode(std::string_view frame) { return static_cast<std::uint8_t>(frame[3]); }

// The pairs of a crosspoint frame addressed to `controlNode`; false when it is not one.
bool ParseCrosspointGroups(std::string_view frame, std::uint8_t controlNode, std::vector<CrosspointPair>& pairs);
// The base devices a node information frame lists (bytes 4-7 configured, 8-11 available), from
// the highest down; none for a frame shorter than node information.
std::vector<int> BaseDevices(std::string_view frame, bool available);
// The log line of a base-device error frame (at least 6 bytes).
std::string BaseDeviceErrorText(std::string_view frame);

}  // namespace nexus
