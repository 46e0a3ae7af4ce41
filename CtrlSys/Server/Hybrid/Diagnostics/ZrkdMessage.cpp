/*
 * Turns diagnostics messages into big-endian bytes and back, and prints bytes as hex for the log.
 * Encode and ReadMessage mirror each other: one writes the header words and then the data, the
 * other searches the stream byte by byte for the magic, then reads the rest of the header and as
 * much data as it announces.
 */
#include "ZrkdMessage.h"

#include <cstdio>

#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid::zrkd {
namespace {

constexpr int kBufferTooSmall = 7;
constexpr int kBadHeader = 10;

std::uint32_t WordOf(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

Message Response(std::uint32_t type, std::uint32_t sequence, std::uint32_t key, std::uint32_t paramA, std::uint32_t status) {
  Message m;
  m.header = {kMagic, sequence, type, key, paramA, status, 0};
  return m;
}

std::vector<std::uint8_t> Encode(const Message& message) {
  // Data past the limit is dropped: 3000 words become 2041, the length word becomes 8164, and with
  // the 28 header bytes the message is exactly 8192 bytes.
  const std::size_t words = std::min(message.data.size(), kMaxDataWords);
  std::vector<std::uint8_t> out;
  out.reserve(4 * (kHeaderWords + words));
  for (std::size_t i = 0; i < kHeaderWords; ++i) {
    PutWord(out, i == kDataLength ? static_cast<std::uint32_t>(4 * words) : message.header[i]);
  }
  for (std::size_t i = 0; i < words; ++i) PutWord(out, message.data[i]);
  return out;
}

int ReadMessage(ByteSource& source, unsigned timeoutMs, Message& message) {
  message = Message{};
  // The start of a message: 0x12 directly followed by 0x21, then two bytes not looked at.
  std::uint8_t byte = 0;
  for (bool sawFirst = false;;) {
    const int status = source.ReceiveBytes(&byte, 1, timeoutMs);
    if (status != kLinkOk) return status;
    if (sawFirst && byte == 0x21) break;
    sawFirst = byte == 0x12;  // a second 0x12 may start the magic as well as the first
  }
  std::uint8_t skipped[2];
  if (const int status = source.ReceiveBytes(skipped, 2, timeoutMs); status != kLinkOk) return status;
  std::uint8_t header[4 * (kHeaderWords - 1)];
  // A timeout or a close within the header also gives kBadHeader, not the link status itself.
  if (source.ReceiveBytes(header, sizeof header, timeoutMs) != kLinkOk) return kBadHeader;
  for (std::size_t i = 1; i < kHeaderWords; ++i) message.header[i] = WordOf(header + 4 * (i - 1));
  const std::uint32_t length = message.header[kDataLength];
  // Checked before the buffer is made, so a length from the wire cannot size it beyond 8164 bytes.
  if (length > 4 * kMaxDataWords) return kBufferTooSmall;
  std::vector<std::uint8_t> data(length);
  if (const int status = source.ReceiveBytes(data.data(), data.size(), timeoutMs); status != kLinkOk) return status;
  // Bytes after the last whole word are read but dropped: a length of 10 gives two words, and the
  // next read still starts behind the message.
  for (std::size_t i = 0; i + 4 <= data.size(); i += 4) message.data.push_back(WordOf(data.data() + i));
  return kLinkOk;
}

std::string FormatHex(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    // Each byte takes three characters, and room is kept for the dots. With a size of 120, 38
    // bytes fill 114 characters; if more follow, "..." makes 117.
    if (size - text.size() < 7) {
      if (size - text.size() > 3) text += "...";
      break;
    }
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

}  // namespace lx::hybrid::zrkd
