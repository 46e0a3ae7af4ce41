/*
 * Turns a controller's requests into the bytes sent to a router, and a router's reports into plain
 * structs. A builder first checks that the numbers fit the chosen form, then lays out command,
 * address and numbers; SW-P-02 messages get their checksum here, while SW-P-08 messages go through
 * `BuildP8Frame`. A SW-P-08 decoder cuts off the trailer, picks the layout by the command byte and
 * checks the length before it reads any field. The functions share no state and can be called in
 * any order.
 */
#include "Utilities/SwpProtocol/SwpController.h"

#include "Utilities/SwpProtocol/SwpBytes.h"

namespace lx::swp {

namespace {

using namespace bytes;

constexpr std::size_t kTrailer = 2;  // byte count and checksum after a SW-P-08 payload's data

// In the combined byte of the general forms the high four bits are the matrix and the low four the
// level: 0x12 is matrix 1, level 2.
std::uint32_t HighNibble(std::uint8_t byte) { return byte >> 4u; }
std::uint32_t LowNibble(std::uint8_t byte) { return byte & 0x0Fu; }
bool General(std::uint32_t number) { return number <= kMaxGeneralNumber; }
bool Extended(std::uint32_t number) { return number <= kMaxExtendedNumber; }

// The data of a received payload: without its byte count and checksum.
std::span<const std::uint8_t> Data(std::span<const std::uint8_t> payload) {
  // The payload must still have its trailer, or two bytes of data are lost. One of two bytes or
  // fewer gives an empty span, which the decoders answer with nothing. The result is a view, valid
  // as long as the payload's bytes are.
  return payload.size() > kTrailer ? payload.first(payload.size() - kTrailer) : std::span<const std::uint8_t>{};
}

// The checksum is computed before it is appended, so it covers the message without itself.
Bytes P2WithChecksum(Bytes message) {
  message.push_back(P2Checksum(message, message.size()));
  return message;
}

// Destination from multiplier bits 4 to 6 and the byte after the multiplier; the second number
// from bits 0 to 2 and the byte after that.
std::uint32_t PlainDestination(std::span<const std::uint8_t> bytes, std::size_t multiplierAt) {
  // With multiplier 0x21 followed by 5 and 7, the destination is 2 * 128 + 5 = 261 and the second
  // number 1 * 128 + 7 = 135. The caller must have checked that two bytes follow the multiplier.
  return ((bytes[multiplierAt] >> 4) & 0x07u) * kMultiplierBase + bytes[multiplierAt + 1];
}
std::uint32_t PlainSecond(std::span<const std::uint8_t> bytes, std::size_t multiplierAt) {
  return (bytes[multiplierAt] & 0x07u) * kMultiplierBase + bytes[multiplierAt + 2];
}

}  // namespace

std::optional<Bytes> BuildP2Interrogate(std::uint32_t destination) {
  if (!General(destination)) return std::nullopt;
  // Destination 300 leaves 44 in its own byte and 2 for the multiplier, as 2 * 128 + 44 = 300. The
  // 0 stands where a connect has its source.
  return P2WithChecksum({kP2Start, kP2Interrogate, MakeProtectMultiplier(destination, 0), Low7(destination)});
}

std::optional<Bytes> BuildP2Connect(std::uint32_t destination, std::uint32_t source) {
  if (!General(destination) || !General(source)) return std::nullopt;
  return P2WithChecksum(
      {kP2Start, kP2Connect, MakeProtectMultiplier(destination, source), Low7(destination), Low7(source)});
}

std::optional<Bytes> BuildP8Interrogate(const MatrixLevel& where, std::uint32_t destination) {
  // The caller's flag alone picks the form. Destination 1024 with `extended` unset is refused, not
  // moved to the extended form, because the two forms take their address from different fields of
  // `where`.
  if (where.extended) {
    if (!Extended(destination)) return std::nullopt;
    const Bytes message{kP8Interrogate | kP8Extended, where.matrix, where.level, Hi(destination), Lo(destination)};
    return BuildP8Frame(message);
  }
  if (!General(destination)) return std::nullopt;
  const Bytes message{kP8Interrogate, where.combined, MakeProtectMultiplier(destination, 0), Low7(destination)};
  return BuildP8Frame(message);
}

std::optional<Bytes> BuildP8Connect(const MatrixLevel& where, std::uint32_t destination, std::uint32_t source) {
  if (where.extended) {
    if (!Extended(destination) || !Extended(source)) return std::nullopt;
    // Extended numbers are two plain bytes, high one first, with no multiplier: 1000 is sent as
    // 0x03 0xE8.
    const Bytes message{kP8Connect | kP8Extended, where.matrix, where.level, Hi(destination), Lo(destination),
                        Hi(source), Lo(source)};
    return BuildP8Frame(message);
  }
  if (!General(destination) || !General(source)) return std::nullopt;
  const Bytes message{kP8Connect, where.combined, MakeProtectMultiplier(destination, source), Low7(destination),
                      Low7(source)};
  return BuildP8Frame(message);
}

// Carries no destination or source that could be out of range, so unlike the other builders it has
// a frame to return for any input.
Bytes BuildP8TallyDumpRequest(const MatrixLevel& where) {
  const Bytes message = where.extended ? Bytes{kP8TallyDumpRequest | kP8Extended, where.matrix, where.level}
                                       : Bytes{kP8TallyDumpRequest, where.combined};
  return BuildP8Frame(message);
}

std::optional<Bytes> BuildP8ProtectMessage(std::uint8_t command, std::uint32_t matrix, std::uint32_t level,
                                           std::uint32_t destination, std::uint32_t device) {
  // The device is checked for every command, even those that do not send it. Its limit stays at
  // 1023 in the extended form too, although two bytes could hold more.
  if (!General(device) || matrix > 0xFF || level > 0xFF || !Extended(destination)) return std::nullopt;
  // Here the numbers pick the form, not the caller: destination 1024 or level 16 is enough to move
  // the whole message to the extended form.
  const bool general = General(destination) && matrix <= kMaxNibble && level <= kMaxNibble;
  const bool dumpRequest = command == kP8ProtectTallyDumpRequest;
  const bool withDevice = command == kP8ProtectConnect || command == kP8ProtectDisconnect;
  Bytes message;
  if (general) {
    message = {command, MakeMatrixLevelByte(matrix, level)};
    if (dumpRequest) {
      // The dump request has its start destination as two plain bytes even in the general form, so
      // it must not go through the multiplier.
      message.insert(message.end(), {Hi(destination), Lo(destination)});
    } else {
      // For a command without a device the multiplier gets 0, so that a device passed in anyway
      // leaves no bits in the message.
      message.insert(message.end(), {MakeProtectMultiplier(destination, withDevice ? device : 0), Low7(destination)});
      if (withDevice) message.push_back(Low7(device));
    }
  } else {
    // The casts are needed because a braced list of bytes does not accept wider values known only
    // at run time; the range check above ensures that matrix and level lose nothing.
    message = {static_cast<std::uint8_t>(command | kP8Extended), static_cast<std::uint8_t>(matrix),
               static_cast<std::uint8_t>(level), Hi(destination), Lo(destination)};
    if (withDevice) message.insert(message.end(), {Hi(device), Lo(device)});
  }
  return BuildP8Frame(message);
}

std::optional<CrosspointReport> DecodeP2Report(std::span<const std::uint8_t> message) {
  if (message.size() < 5 || message[0] != kP2Start || (message[1] != kP2Tally && message[1] != kP2Connected)) {
    return std::nullopt;
  }
  // SW-P-02 messages have no matrix or level field here, so both are reported as 0.
  return CrosspointReport{0, 0, PlainDestination(message, 2), PlainSecond(message, 2)};
}

std::optional<CrosspointReport> DecodeP8Report(std::span<const std::uint8_t> payload) {
  const auto data = Data(payload);
  if (data.empty()) return std::nullopt;
  switch (data[0]) {
    case kP8Tally:
    case kP8Connected:
      // Five bytes are command, combined matrix and level, multiplier, destination and source; the
      // extended form needs seven, with matrix and level apart and two bytes per number.
      if (data.size() < 5) return std::nullopt;
      return CrosspointReport{HighNibble(data[1]), LowNibble(data[1]), PlainDestination(data, 2), PlainSecond(data, 2)};
    case kP8Tally | kP8Extended:
    case kP8Connected | kP8Extended:
      if (data.size() < 7) return std::nullopt;
      return CrosspointReport{data[1], data[2], Word(data, 3), Word(data, 5)};
    default:
      return std::nullopt;
  }
}

std::optional<CrosspointDump> DecodeP8CrosspointDump(std::span<const std::uint8_t> payload) {
  const auto data = Data(payload);
  if (data.empty()) return std::nullopt;
  CrosspointDump dump;
  std::size_t count = 0;
  std::size_t first = 0;  // where the sources begin
  std::size_t width = 2;  // bytes per source
  // Each case checks that the fixed fields are there, then sets where the sources start and how
  // wide they are. The byte form also has its first destination in one byte, the others in two.
  switch (data[0]) {
    case kP8TallyDumpByte:
      if (data.size() < 4) return std::nullopt;
      dump = {HighNibble(data[1]), LowNibble(data[1]), data[3], {}};
      count = data[2];
      first = 4;
      width = 1;
      break;
    case kP8TallyDumpWord:
      if (data.size() < 5) return std::nullopt;
      dump = {HighNibble(data[1]), LowNibble(data[1]), Word(data, 3), {}};
      count = data[2];
      first = 5;
      break;
    case kP8TallyDumpWord | kP8Extended:
      if (data.size() < 6) return std::nullopt;
      dump = {data[1], data[2], Word(data, 4), {}};
      count = data[3];
      first = 6;
      break;
    default:
      return std::nullopt;
  }
  // Stops at the stated count or when less than a whole source is left. With count 4, two-byte
  // sources from offset 5 and 10 bytes of data, it reads at 5 and 7 and leaves the odd byte at 9.
  // A dump with no sources is still returned.
  for (std::size_t at = first; dump.sources.size() < count && at + width <= data.size(); at += width) {
    dump.sources.push_back(width == 1 ? data[at] : Word(data, at));
  }
  return dump;
}

std::optional<ProtectReport> DecodeP8ProtectReport(std::span<const std::uint8_t> payload) {
  const auto data = Data(payload);
  if (data.empty()) return std::nullopt;
  ProtectReport report;
  switch (data[0]) {
    case kP8ProtectTally:
    case kP8ProtectConnected:
    case kP8ProtectDisconnected:
      if (data.size() < 6) return std::nullopt;
      report.matrix = HighNibble(data[1]);
      report.level = LowNibble(data[1]);
      // The state byte sits before the multiplier, which is why the numbers start at 3. Only its
      // low two bits are used here, while the extended form takes the whole byte.
      report.records.push_back({PlainDestination(data, 3), PlainSecond(data, 3), data[2] & 0x03u});
      return report;
    case kP8ProtectTally | kP8Extended:
    case kP8ProtectConnected | kP8Extended:
    case kP8ProtectDisconnected | kP8Extended:
      if (data.size() < 8) return std::nullopt;
      report.matrix = data[1];
      report.level = data[2];
      report.records.push_back({Word(data, 4), Word(data, 6), data[3]});
      return report;
    default:
      break;
  }
  // Reached by commands that are not single reports. A dump too short for its fixed fields ends in
  // the same empty answer as an unknown command.
  std::size_t count = 0;
  std::size_t at = 0;
  std::uint32_t destination = 0;
  if (data[0] == kP8ProtectTallyDump && data.size() >= 5) {
    report = {HighNibble(data[1]), LowNibble(data[1]), true, {}};
    count = data[2];
    destination = Word(data, 3);
    at = 5;
  } else if (data[0] == (kP8ProtectTallyDump | kP8Extended) && data.size() >= 6) {
    report = {data[1], data[2], true, {}};
    count = data[3];
    destination = Word(data, 4);
    at = 6;
  } else {
    return std::nullopt;
  }
  // Entries carry no destination, so it is counted up from the first. Each is two bytes: state in
  // bits 4 to 6, device in the low two bits and the whole second byte. 0x12 0x05 is state 1,
  // device 2 * 256 + 5 = 517. The factor is 256 here, not the 128 of the single reports.
  for (; report.records.size() < count && at + 2 <= data.size(); at += 2, ++destination) {
    report.records.push_back({destination, (data[at] & 0x03u) * 256u + data[at + 1], (data[at] >> 4) & 0x07u});
  }
  return report;
}

}  // namespace lx::swp
