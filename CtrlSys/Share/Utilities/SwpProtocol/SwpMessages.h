// The SW-P-02 and SW-P-08 messages, byte by byte: decoders of the requests a controller sends
// and builders of the replies and tallies a router sends. Decoders take a received message as
// the framing gives it (SW-P-02 with its start byte, SW-P-08 as its payload) and answer nothing
// for a message too short for its fields. SW-P-08 builders answer the whole frame for the line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Utilities/SwpProtocol/SwpFraming.h"

namespace lx::swp {

// Commands.
enum P2Command : std::uint8_t { kP2Interrogate = 0x01, kP2Connect = 0x02, kP2Tally = 0x03, kP2Connected = 0x04 };
enum P8Command : std::uint8_t {
  kP8Interrogate = 0x01,
  kP8Connect = 0x02,
  kP8Tally = 0x03,
  kP8Connected = 0x04,
  kP8DCStatusRequest = 0x08,
  kP8DCStatusResponse = 0x09,
  kP8ProtectInterrogate = 0x0A,
  kP8ProtectTally = 0x0B,
  kP8ProtectConnect = 0x0C,
  kP8ProtectConnected = 0x0D,
  kP8ProtectDisconnect = 0x0E,
  kP8ProtectDisconnected = 0x0F,
  kP8TallyDumpRequest = 0x15,
  kP8TallyDumpWord = 0x17,
  kP8AllSourceNames = 0x64,
  kP8SingleSourceName = 0x65,
  kP8AllDestinationNames = 0x66,
  kP8SingleDestinationName = 0x67,
  kP8SourceNamesResponse = 0x6A,
  kP8DestinationNamesResponse = 0x6B,
  kP8Extended = 0x80,  // added to a crosspoint, protect or dump command for its extended form
  kP8XAllSourceNames = 0xE4,
  kP8XSingleSourceName = 0xE5,
  kP8XAllDestinationNames = 0xE6,
  kP8XSingleDestinationName = 0xE7,
  kP8XSourceNamesResponse = 0xEA,
  kP8XDestinationNamesResponse = 0xEB,
};

inline constexpr std::size_t kMaxNamesPerResponse = 16;
// The most bytes a SW-P-08 message (command and data) holds: its size travels in one byte.
inline constexpr std::size_t kMaxP8MessageSize = 255;
inline constexpr std::size_t kTalliesPerDump = 64;

// Matrix number in bits 4 to 7, level number in bits 0 to 3.
std::uint8_t MakeMatrixLevelByte(std::uint32_t matrix, std::uint32_t level);
// (d DIV 128) shifted left by 4 (kept to 8 bits), (s DIV 128) in bits 0 to 2: tallies and
// connected messages.
std::uint8_t MakeMultiplier(std::uint32_t destination, std::uint32_t source);
// (d DIV 128) in bits 4 to 6, (v DIV 128) in bits 0 to 2: protect replies.
std::uint8_t MakeProtectMultiplier(std::uint32_t destination, std::uint32_t device);
// Characters of a name of the given name-length code: code * 4 + 4.
std::size_t NameLength(std::uint8_t nameLengthCode);

// A crosspoint or protect request. For plain SW-P-08 forms `matrixLevel` is the request's byte
// and matrix and level its nibbles; for extended forms matrix and level are the two bytes and
// `matrixLevel` is not used. `second` is the source (crosspoint) or the device (protect).
struct CrosspointRequest {
  std::uint8_t command = 0;
  bool extended = false;
  std::uint8_t matrixLevel = 0;
  std::uint8_t matrix = 0;
  std::uint8_t level = 0;
  std::uint32_t destination = 0;
  std::uint32_t second = 0;
};

// SW-P-02 interrogate (0x01) or connect (0x02).
std::optional<CrosspointRequest> DecodeP2Request(std::span<const std::uint8_t> message);
// SW-P-08 interrogate or connect, plain or extended.
std::optional<CrosspointRequest> DecodeP8Crosspoint(std::span<const std::uint8_t> payload);
// SW-P-08 protect interrogate, connect or disconnect, plain or extended.
std::optional<CrosspointRequest> DecodeP8Protect(std::span<const std::uint8_t> payload);

// SW-P-08 tally dump request, plain (matrix/level byte) or extended (matrix, level).
struct TallyDumpRequest {
  bool extended = false;
  std::uint8_t matrixLevel = 0;  // plain: the request's byte; extended: (matrix * 16 + level nibble)
  std::uint8_t level = 0;
};
std::optional<TallyDumpRequest> DecodeP8TallyDump(std::span<const std::uint8_t> payload);

// SW-P-08 name requests, all or single, source or destination, plain or extended.
struct NameRequest {
  std::uint8_t command = 0;
  bool source = false;
  bool single = false;
  bool extended = false;
  std::uint8_t matrixLevel = 0;  // plain forms
  std::uint8_t matrix = 0;
  std::uint8_t level = 0;        // plain: the low nibble; extended sources: the level byte
  std::uint8_t nameLengthCode = 0;
  std::uint32_t number = 0;      // single forms
};
std::optional<NameRequest> DecodeP8NameRequest(std::span<const std::uint8_t> payload);

// SW-P-08 dual controller status response (logged by a router's side only).
struct DCStatus {
  std::uint8_t active = 0;
  std::uint8_t idle = 0;
};
std::optional<DCStatus> DecodeP8DCStatus(std::span<const std::uint8_t> payload);

using P2Message = std::array<std::uint8_t, 6>;

// SW-P-02 tally (0x03) or connected (0x04): 0xFF, command, multiplier, d, s, checksum.
P2Message BuildP2CrosspointMessage(P2Command command, std::uint32_t destination, std::uint32_t source);

// SW-P-08 tally (0x03) or connected (0x04): plain with the matrix/level byte of (matrix, level),
// extended (0x83, 0x84) with the matrix and level bytes and a final 0x00.
Bytes BuildP8CrosspointMessage(P8Command command, std::uint32_t matrix, std::uint32_t level,
                               std::uint32_t destination, std::uint32_t source, bool extended);
Bytes BuildP8DCStatusResponse(std::uint8_t active, std::uint8_t idle);
// Protect tally, connected or disconnected (0x0B, 0x0D, 0x0F).
Bytes BuildP8ProtectResponse(std::uint8_t command, std::uint8_t matrixLevel, std::uint32_t destination,
                             std::uint32_t device, std::uint8_t protectState);
// Extended protect tally, connected or disconnected (0x8B, 0x8D, 0x8F).
Bytes BuildP8XProtectResponse(std::uint8_t command, std::uint8_t matrix, std::uint8_t level,
                              std::uint32_t destination, std::uint32_t device, std::uint8_t protectState);
// Tally dump (word) 0x17, or 0x97 with the matrix/level byte's nibbles as matrix and level.
// `count` is stated even when fewer sources are given.
Bytes BuildP8TallyDump(std::uint8_t matrixLevel, std::uint32_t firstDestination, std::uint8_t count,
                       std::span<const std::uint16_t> sources, bool extended);
// Names response (0x6A, 0x6B, 0xEA, 0xEB) with at most 16 names, each blank-filled or cut to
// the length of the code, and no more than fit one message; nothing when there is no name or
// one name of that length does not fit.
std::optional<Bytes> BuildP8NamesResponse(std::uint8_t command, std::uint8_t matrixLevel, std::uint8_t matrix,
                                          std::uint8_t level, std::uint8_t nameLengthCode,
                                          std::uint32_t firstNumber, const std::vector<std::string>& names);

}  // namespace lx::swp
