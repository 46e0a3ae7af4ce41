/*
 * Translates between SW-P messages and request structures or reply bytes. The decoders pick the
 * form from the command byte, check the length before reading fields, and leave the checksum
 * untested, so a caller that wants it verified does that first. Trailing bytes such as count and
 * checksum do not disturb them, because lengths are tested as minimums. The SW-P-08 builders
 * assemble command and data and leave the rest to BuildP8Frame, while the SW-P-02 builder fills in
 * its own checksum.
 */
#include "Utilities/SwpProtocol/SwpMessages.h"

#include <algorithm>

#include "Utilities/SwpProtocol/SwpBytes.h"

namespace lx::swp {

namespace {

using namespace bytes;

// A plain request's destination and second number: multiplier bits 4 to 6 and 0 to 2.
void DecodePlainNumbers(std::span<const std::uint8_t> bytes, std::size_t multiplierAt, bool withSecond,
                        CrosspointRequest& request) {
  // The caller must have checked the length, as nothing is tested here. Bits 3 and 7 of the
  // multiplier are ignored. With a base of 128, multiplier 0x20 and low byte 0x2C give destination
  // 2 * 128 + 44 = 300.
  const std::uint8_t multiplier = bytes[multiplierAt];
  request.destination = ((multiplier >> 4) & 0x07u) * kMultiplierBase + bytes[multiplierAt + 1];
  if (withSecond) request.second = (multiplier & 0x07u) * kMultiplierBase + bytes[multiplierAt + 2];
}

// A SW-P-08 crosspoint or protect request; `withSecond` for the forms that carry a source or
// device.
std::optional<CrosspointRequest> DecodeP8Request(std::span<const std::uint8_t> payload, bool withSecond) {
  // Reads payload[0] untested, so callers rule out an empty payload first. The plain connect 02 12
  // 20 2C 05 becomes matrix 1, level 2, destination 300, second 5.
  CrosspointRequest request;
  request.command = payload[0];
  request.extended = (payload[0] & kP8Extended) != 0;
  if (request.extended) {
    // Command, matrix and level take three bytes and each number two more, giving 5 or 7.
    if (payload.size() < (withSecond ? 7u : 5u)) return std::nullopt;
    request.matrix = payload[1];
    request.level = payload[2];
    request.destination = Word(payload, 3);
    if (withSecond) request.second = Word(payload, 5);
    return request;
  }
  if (payload.size() < (withSecond ? 5u : 4u)) return std::nullopt;
  request.matrixLevel = payload[1];
  request.matrix = payload[1] >> 4;
  request.level = payload[1] & 0x0F;
  DecodePlainNumbers(payload, 2, withSecond, request);
  return request;
}

}  // namespace

// The level must stay within 0 to 15, since it is not masked and a larger one would alter the
// matrix bits. Matrix 1 and level 2 give 0x12.
std::uint8_t MakeMatrixLevelByte(std::uint32_t matrix, std::uint32_t level) {
  return static_cast<std::uint8_t>((matrix * 16) | level);
}

// The destination part is not masked to three bits, unlike in MakeProtectMultiplier: destination
// 1024 sets bit 7 here and gives 0 there. The two are therefore not interchangeable from 1024
// upwards.
std::uint8_t MakeMultiplier(std::uint32_t destination, std::uint32_t source) {
  return static_cast<std::uint8_t>(((destination / kMultiplierBase) << 4) + ((source / kMultiplierBase) & 0x07u));
}

std::uint8_t MakeProtectMultiplier(std::uint32_t destination, std::uint32_t device) {
  return static_cast<std::uint8_t>((((destination / kMultiplierBase) & 0x07u) << 4) |
                                   ((device / kMultiplierBase) & 0x07u));
}

// Runs from 4 characters for code 0 to 1024 for code 255, which is more than one message holds;
// BuildP8NamesResponse has to allow for that.
std::size_t NameLength(std::uint8_t nameLengthCode) { return static_cast<std::size_t>(nameLengthCode) * 4 + 4; }

std::optional<CrosspointRequest> DecodeP2Request(std::span<const std::uint8_t> message) {
  if (message.size() < 2 || message[0] != kP2Start) return std::nullopt;
  const bool connect = message[1] == kP2Connect;
  if (!connect && message[1] != kP2Interrogate) return std::nullopt;
  // The full length includes the checksum byte, so the positions up to 3 or 4 read by
  // DecodePlainNumbers are certain to exist.
  if (message.size() < P2MessageLength(message[1])) return std::nullopt;
  CrosspointRequest request;
  request.command = message[1];
  DecodePlainNumbers(message, 2, connect, request);
  return request;
}

std::optional<CrosspointRequest> DecodeP8Crosspoint(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  // Clearing the extended bit lets one test cover both forms: 0x82 becomes 0x02. DecodeP8Request
  // looks at the original byte again to choose the layout.
  const std::uint8_t plain = payload[0] & ~kP8Extended;
  if (plain != kP8Interrogate && plain != kP8Connect) return std::nullopt;
  return DecodeP8Request(payload, plain == kP8Connect);
}

std::optional<CrosspointRequest> DecodeP8Protect(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  const std::uint8_t plain = payload[0] & ~kP8Extended;
  if (plain != kP8ProtectInterrogate && plain != kP8ProtectConnect && plain != kP8ProtectDisconnect) return std::nullopt;
  // Connect and disconnect carry a device number; the interrogate does not, so its second stays 0.
  return DecodeP8Request(payload, plain != kP8ProtectInterrogate);
}

std::optional<TallyDumpRequest> DecodeP8TallyDump(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  TallyDumpRequest request;
  if (payload[0] == kP8TallyDumpRequest && payload.size() >= 2) {
    request.matrixLevel = payload[1];
    request.level = payload[1] & 0x0F;
    return request;
  }
  if (payload[0] == (kP8TallyDumpRequest | kP8Extended) && payload.size() >= 3) {
    request.extended = true;
    request.level = payload[2];
    // The level field keeps the whole byte, but only its low nibble fits here: matrix 2 and level
    // 0x13 give 0x23.
    request.matrixLevel = static_cast<std::uint8_t>(payload[1] * 16 + (payload[2] & 0x0F));
    return request;
  }
  return std::nullopt;
}

std::optional<NameRequest> DecodeP8NameRequest(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return std::nullopt;
  NameRequest request;
  request.command = payload[0];
  switch (payload[0]) {
    case kP8AllSourceNames: case kP8SingleSourceName: case kP8AllDestinationNames: case kP8SingleDestinationName:
    case kP8XAllSourceNames: case kP8XSingleSourceName: case kP8XAllDestinationNames: case kP8XSingleDestinationName:
      break;
    default:
      return std::nullopt;
  }
  request.extended = (payload[0] & kP8Extended) != 0;
  // Maps the extended commands onto the plain ones, for example 0xE5 - 0xE4 + 0x64 = 0x65, so that
  // source and single are worked out once for both. The switch above has already refused other
  // commands.
  const std::uint8_t plain = request.extended ? payload[0] - kP8XAllSourceNames + kP8AllSourceNames : payload[0];
  request.source = plain == kP8AllSourceNames || plain == kP8SingleSourceName;
  request.single = plain == kP8SingleSourceName || plain == kP8SingleDestinationName;
  // Fields after the command: plain (matrix/level), extended sources (matrix, level), extended
  // destinations (matrix); then the name-length code and, for single forms, the number.
  std::size_t at = 1;
  const std::size_t addressBytes = request.extended && request.source ? 2 : 1;
  // The 1 is the name-length code and the 2 the number of a single form. An extended single source
  // request thus needs 1 + 2 + 1 + 2 = 6 bytes, and an extended single destination request 5.
  if (payload.size() < at + addressBytes + 1 + (request.single ? 2 : 0)) return std::nullopt;
  if (!request.extended) {
    request.matrixLevel = payload[at];
    request.matrix = payload[at] >> 4;
    request.level = payload[at] & 0x0F;
  } else {
    request.matrix = payload[at];
    if (request.source) request.level = payload[at + 1];
  }
  at += addressBytes;
  request.nameLengthCode = payload[at++];
  if (request.single) request.number = Word(payload, at);
  return request;
}

std::optional<DCStatus> DecodeP8DCStatus(std::span<const std::uint8_t> payload) {
  if (payload.size() < 3 || payload[0] != kP8DCStatusResponse) return std::nullopt;
  return DCStatus{payload[1], payload[2]};
}

P2Message BuildP2CrosspointMessage(P2Command command, std::uint32_t destination, std::uint32_t source) {
  P2Message message{kP2Start, command, MakeMultiplier(destination, source), Low7(destination), Low7(source), 0};
  // The checksum goes in last, over positions 1 to 4. A tally for destination 300 and source 5 is
  // FF 03 20 2C 05: the sum is 0x54, so the checksum is 0x2C.
  message[5] = P2Checksum(message, 5);
  return message;
}

Bytes BuildP8CrosspointMessage(P8Command command, std::uint32_t matrix, std::uint32_t level,
                               std::uint32_t destination, std::uint32_t source, bool extended) {
  Bytes message;
  if (extended) {
    message = {static_cast<std::uint8_t>(command | kP8Extended), static_cast<std::uint8_t>(matrix),
               static_cast<std::uint8_t>(level)};
    AppendWord(message, destination);
    AppendWord(message, source);
    // This closing byte makes the message 8 bytes long, which matches the count place 8 that
    // CheckP8Checksum uses for 0x83 and 0x84.
    if (command == kP8Tally || command == kP8Connected) message.push_back(0x00);
  } else {
    message = {command, MakeMatrixLevelByte(matrix, level), MakeMultiplier(destination, source), Low7(destination)};
    if (command != kP8Interrogate) message.push_back(Low7(source));
  }
  return BuildP8Frame(message);
}

Bytes BuildP8DCStatusResponse(std::uint8_t active, std::uint8_t idle) {
  const std::uint8_t message[] = {kP8DCStatusResponse, active, idle};
  return BuildP8Frame(message);
}

Bytes BuildP8ProtectResponse(std::uint8_t command, std::uint8_t matrixLevel, std::uint32_t destination,
                             std::uint32_t device, std::uint8_t protectState) {
  const std::uint8_t message[] = {command, matrixLevel, protectState, MakeProtectMultiplier(destination, device),
                                  Low7(destination), Low7(device)};
  return BuildP8Frame(message);
}

Bytes BuildP8XProtectResponse(std::uint8_t command, std::uint8_t matrix, std::uint8_t level,
                              std::uint32_t destination, std::uint32_t device, std::uint8_t protectState) {
  Bytes message{command, matrix, level, protectState};
  AppendWord(message, destination);
  AppendWord(message, device);
  return BuildP8Frame(message);
}

// The size is not limited here, so the caller must keep the message within 255 bytes. A full dump
// of 64 sources takes 5 + 128 = 133 bytes in plain form and 134 in extended form.
Bytes BuildP8TallyDump(std::uint8_t matrixLevel, std::uint32_t firstDestination, std::uint8_t count,
                       std::span<const std::uint16_t> sources, bool extended) {
  Bytes message;
  if (extended) {
    message = {kP8TallyDumpWord | kP8Extended, static_cast<std::uint8_t>(matrixLevel >> 4),
               static_cast<std::uint8_t>(matrixLevel & 0x0F), count};
  } else {
    message = {kP8TallyDumpWord, matrixLevel, count};
  }
  AppendWord(message, firstDestination);
  for (std::uint16_t source : sources) AppendWord(message, source);
  return BuildP8Frame(message);
}

std::optional<Bytes> BuildP8NamesResponse(std::uint8_t command, std::uint8_t matrixLevel, std::uint8_t matrix,
                                          std::uint8_t level, std::uint8_t nameLengthCode,
                                          std::uint32_t firstNumber, const std::vector<std::string>& names) {
  if (names.empty()) return std::nullopt;
  Bytes message{command};
  switch (command) {
    case kP8XSourceNamesResponse:
      message.push_back(matrix);
      message.push_back(level);
      break;
    case kP8XDestinationNamesResponse:
      message.push_back(matrix);
      break;
    default:
      message.push_back(matrixLevel);
      break;
  }
  message.push_back(nameLengthCode);
  AppendWord(message, firstNumber);
  const std::size_t length = NameLength(nameLengthCode);
  // A message states its size in one byte: long names go fewer to a message, and a name longer
  // than a message can carry goes in none.
  const std::size_t room = kMaxP8MessageSize - (message.size() + 1);
  const std::size_t count = std::min({names.size(), kMaxNamesPerResponse, room / length});
  if (count == 0) return std::nullopt;
  message.push_back(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) {
    // Cut first, then fill with blanks, so that the names all take exactly length bytes and the
    // receiver can find them by position.
    std::string name = names[i].substr(0, length);
    name.resize(length, ' ');
    message.insert(message.end(), name.begin(), name.end());
  }
  return BuildP8Frame(message);
}

}  // namespace lx::swp
