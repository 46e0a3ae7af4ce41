/*
 * Builds the byte frames sent to a DHD router and takes received ones apart. The two request
 * functions pass a command and its 16-bit values to Build, which puts the address in front,
 * escapes the payload and closes the frame with a checksum. ParseFrame goes the other way: it
 * un-escapes first, then checks length, address and checksum before it reads a value. Both
 * directions sum the plain payload, so escaping has no effect on the checksum.
 */
#include "LxRtrProtocolDHDCO/DhdMessages.h"

#include <vector>

namespace dhd {
namespace {

constexpr std::uint8_t kEscape = 0x0A;
constexpr std::uint8_t kEscapeOffset = 0x20;
constexpr std::uint8_t kHighestEscaped = 0x1F;
constexpr std::uint32_t kAddress = 0x01F50000;
// The upper half of kAddress. Received frames are matched on this half alone; their lower 16
// address bits may hold anything.
constexpr std::uint16_t kAddressHigh = 0x01F5;
// The command whose frames carry three values; ParseFrame expects two for any other.
constexpr std::uint8_t kValues3Command = 6;

std::uint8_t Checksum(const std::vector<std::uint8_t>& payload) {
  std::uint8_t sum = 0;
  // Doubling at each step makes the sum depend on byte order. It wraps at 8 bits: the payload 02
  // 01 F5 00 00 00 05 runs through 50, F6, AA, A8, A4, 9C and ends at 96 (hex).
  for (std::uint8_t v : payload) sum = static_cast<std::uint8_t>((sum + (v ^ 0xAA)) * 2);
  return sum;
}

std::string Build(std::uint8_t command, std::initializer_list<std::uint16_t> values) {
  const std::uint32_t address = kAddress & 0x1FFFFFFF;  // the address's top byte has 5 bits
  std::vector<std::uint8_t> payload{command, static_cast<std::uint8_t>(address >> 24),
                                    static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address)};
  for (std::uint16_t v : values) payload.insert(payload.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
  std::string frame(1, static_cast<char>(kStart));
  for (std::uint8_t b : payload) {
    // An escaped byte lands in 0x20 to 0x3F, so a payload byte can't be taken for a start, end,
    // ACK or NAK: 0x08 travels as 0x0A 0x28.
    if (b <= kHighestEscaped) {
      frame.push_back(static_cast<char>(kEscape));
      frame.push_back(static_cast<char>(b + kEscapeOffset));
    } else {
      frame.push_back(static_cast<char>(b));
    }
  }
  frame.push_back(static_cast<char>(Checksum(payload)));
  frame.push_back(static_cast<char>(kEnd));
  return frame;
}

// The caller must have checked that `at` + 1 is inside `bytes`.
std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

}  // namespace

std::string StatusRequest(std::uint16_t destination) { return Build(kStatusRequest, {destination}); }

std::string CrosspointRequest(std::uint16_t destination, std::uint16_t source) {
  return Build(kCrosspoint, {destination, source});
}

std::optional<Frame> ParseFrame(std::string_view bytes) {
  // The size test comes first because front() and back() need a non-empty view, and a lone byte
  // can't be both start and end.
  if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes.front()) != kStart ||
      static_cast<std::uint8_t>(bytes.back()) != kEnd) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> plain;  // payload and checksum, un-escaped
  for (std::size_t at = 1; at + 1 < bytes.size(); ++at) {
    auto b = static_cast<std::uint8_t>(bytes[at]);
    if (b == kEscape) {
      // The byte after an escape must lie before the end byte. In 02 0A 08 the escape has only the
      // end byte behind it, so the frame is refused.
      if (at + 2 >= bytes.size()) return std::nullopt;
      b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[++at]) - kEscapeOffset);
    }
    plain.push_back(b);
  }
  constexpr std::size_t kHead = 5;  // command and address
  if (plain.size() < kHead) return std::nullopt;
  Frame frame;
  frame.command = plain[0];
  frame.address = (std::uint32_t{plain[1]} << 24) | (std::uint32_t{plain[2]} << 16) | (std::uint32_t{plain[3]} << 8) | plain[4];
  const std::size_t values = frame.command == kValues3Command ? 3 : 2;
  // Two values make 5 + 4 + 1 = 10 plain bytes, three make 12. A status request with its single
  // value has 8, so this parser refuses it.
  if ((frame.address >> 16) != kAddressHigh || plain.size() != kHead + 2 * values + 1) return std::nullopt;
  const std::uint8_t received = plain.back();
  // The received checksum has to go before summing, as it isn't part of what it covers.
  plain.pop_back();
  if (Checksum(plain) != received) return std::nullopt;
  frame.value1 = Word(plain, kHead);
  frame.value2 = Word(plain, kHead + 2);
  if (values == 3) frame.value3 = Word(plain, kHead + 4);
  return frame;
}

}  // namespace dhd
