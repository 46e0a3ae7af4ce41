/*
 * Turns payloads into the bytes that travel on the serial line and back, and reads the numbers out
 * of received messages. The check word is added before stuffing, so an incoming frame has to be
 * un-stuffed before it can be checked. The decoders work on the un-stuffed frame, which still ends
 * in check word and end byte; the crosspoint decoder therefore subtracts that trailer to find
 * where its data stops. Nothing here keeps state between calls.
 */
#include "LxRtrProtocolStagetecCO/NexusFrames.h"

#include <array>

namespace nexus {
namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kTrailerSize = 3;  // check word and end byte
constexpr std::size_t kGroupSize = 4;

constexpr std::array<std::uint16_t, 256> MakeCrcTable() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

// The cast keeps bytes from 0x80 up positive where char is signed; sign-extended, they would spoil
// the 16-bit values put together from two bytes.
std::uint8_t At(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

struct ErrorText {
  std::uint16_t code;
  const char* text;
};
constexpr ErrorText kErrorTexts[] = {
    {0x40, " ERR_NODE_FAIL "},   {0x42, " ERR_HOT_EDGE "},      {0x43, " ERR_COLD_EDGE "},
    {0x44, " ERR_SYNC_FAIL "},   {0x45, " ERR_POWER_FAIL "},    {0x46, " ERR_BOARD_FAIL "},
    {0x47, " ERR_ACCU_VOLTAGE "}, {0x48, " ERR_TEMP_WARNING "}, {0x49, " ERR_MOD_DETECT "},
    {0x4A, " ERR_GPIO_MSG "},    {0x60, " ERR_CONNECT_POINT "}, {0x61, " ERR_NO_LWLSLOT "},
    {0x62, " ERR_NO_XBPSLOT "},
};
constexpr std::uint16_t kNodeFail = 0x40;

}  // namespace

std::uint16_t Crc(std::string_view bytes) {
  std::uint16_t crc = 0xFFFF;
  for (char c : bytes) crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ static_cast<std::uint8_t>(c)) & 0xFF]);
  return crc;
}

std::string Header(std::uint16_t code, std::uint8_t controlNode) {
  return {static_cast<char>(code >> 8), static_cast<char>(code), static_cast<char>(controlNode), 0};
}

std::string Frame(std::string_view payload) {
  const std::uint16_t crc = Crc(payload);
  std::string plain(payload);
  plain += {static_cast<char>(crc >> 8), static_cast<char>(crc)};
  std::string wire;
  for (char c : plain) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b == kEnd || b == kStuff) {
      wire += {static_cast<char>(kStuff), static_cast<char>(b == kEnd ? 0x01 : 0x00)};
    } else {
      wire += c;
    }
  }
  return wire + static_cast<char>(kEnd);
}

std::optional<std::string> Validate(std::string_view raw) {
  std::string frame;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    frame += raw[i];
    // FE 01 becomes FF, and FE before any other byte but the end byte stays FE while that byte is
    // dropped. Looking for the end byte first keeps it from being swallowed as the second half of
    // a pair.
    if (At(raw, i) == kStuff && i + 1 < raw.size() && At(raw, i + 1) != kEnd) {
      if (At(raw, ++i) == 0x01) frame.back() = static_cast<char>(kEnd);
    }
  }
  // A CRC run over data and its own check word, high byte first, comes to 0, so the check word is
  // never taken out and compared. The null message passes too: FF FF takes the start value 0xFFFF
  // to 0xFF00 and then to 0.
  if (frame.size() < kTrailerSize || Crc(std::string_view(frame).substr(0, frame.size() - 1)) != 0) return std::nullopt;
  return frame;
}

std::uint16_t Code(std::string_view frame) {
  return static_cast<std::uint16_t>((At(frame, 0) << 8) | At(frame, 1));
}

bool ParseCrosspointGroups(std::string_view frame, std::uint8_t controlNode, std::vector<CrosspointPair>& pairs) {
  if (frame.size() < kTrailerSize + kHeaderSize + 1 || DestinationNode(frame) != controlNode) return false;
  const std::size_t payload = frame.size() - kTrailerSize;
  // Pairs are appended to what the caller already holds. A remainder of fewer than four bytes is
  // ignored.
  for (std::size_t k = kHeaderSize; k + kGroupSize <= payload; k += kGroupSize) {
    pairs.push_back({(At(frame, k) << 8) | At(frame, k + 1), (At(frame, k + 2) << 8) | At(frame, k + 3)});
  }
  return true;
}

std::vector<int> BaseDevices(std::string_view frame, bool available) {
  std::vector<int> devices;
  if (frame.size() < kNodeInformationSize) return devices;
  const std::size_t mask = available ? 8 : 4;
  for (int device = 31; device >= 1; --device) {
    // The mask is 32 bits, high byte first: device 31 is bit 7 of its first byte, device 1 is bit
    // 1 of its last. 80 00 00 06 thus gives 31, 2, 1.
    const std::size_t byte = mask + 3 - static_cast<std::size_t>(device / 8);
    if ((At(frame, byte) >> (device % 8)) & 1) devices.push_back(device);
  }
  return devices;
}

std::string BaseDeviceErrorText(std::string_view frame) {
  const std::uint16_t code = static_cast<std::uint16_t>((At(frame, 4) << 8) | At(frame, 5));
  std::string line = "Received Error Message from Base Device: " + std::to_string(At(frame, 2)) +
                     " Error was : " + std::to_string(code);
  for (const ErrorText& e : kErrorTexts) {
    if (e.code != code) continue;
    line += e.text;
    if (code == kNodeFail && frame.size() > 6) line += " Failed Base Device: " + std::to_string(At(frame, 6));
  }
  return line + "\n";
}

}  // namespace nexus
