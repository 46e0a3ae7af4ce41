#include "PanelMessage.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "PanelCodes.h"

namespace lx::panel {

namespace {

struct CodeInfo {
  std::uint16_t value;
  bool fromPanel;
};
constexpr CodeInfo kCodes[] = {
#define LX_PANEL_CODE(name, value, fromPanel) {value, fromPanel},
#include "PanelCodes.def"
#undef LX_PANEL_CODE
};

std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

void WriteBigEndian16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

}  // namespace

bool IsPanelToServerCode(std::uint16_t code) {
  return std::any_of(std::begin(kCodes), std::end(kCodes),
                     [code](const CodeInfo& info) { return info.value == code && info.fromPanel; });
}

DecodeResult DecodeDatagram(std::span<const std::uint8_t> datagram, LxPanelMsg& out) {
  if (datagram.size() < kHeaderBytes) return DecodeResult::kShort;
  const std::uint32_t length = ReadBigEndian32(datagram, 4);
  if (length > kMaxReceivedPayload) return DecodeResult::kOversize;
  // Panel firmware may pad a datagram: bytes beyond the announced length are left out.
  if (length > datagram.size() - kHeaderBytes) return DecodeResult::kLengthMismatch;
  const std::uint16_t code = ReadBigEndian16(datagram, 2);
  if (!IsPanelToServerCode(code)) return DecodeResult::kUnknownCode;
  out.seq = ReadBigEndian16(datagram, 0);
  out.code = code;
  out.payload.assign(datagram.begin() + kHeaderBytes, datagram.begin() + kHeaderBytes + length);
  return DecodeResult::kMessage;
}

std::size_t EncodeDatagram(const LxPanelMsg& msg, std::array<std::uint8_t, kMaxSendDatagram>& buffer) {
  if (msg.payload.size() > kMaxSentPayload) return 0;
  WriteBigEndian16(buffer.data(), msg.seq);
  WriteBigEndian16(buffer.data() + 2, msg.code);
  const std::uint32_t length = static_cast<std::uint32_t>(msg.payload.size());
  for (int i = 0; i < 4; ++i) buffer[4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  if (!msg.payload.empty()) std::memcpy(buffer.data() + kHeaderBytes, msg.payload.data(), msg.payload.size());
  return kHeaderBytes + msg.payload.size();
}

std::uint16_t DestinationPort(const LxPanelMsg& msg) {
  if (msg.code == kPanelNotice293) return kPanelPort814;
  return msg.port == kPanelPort814 ? kPanelPort813 : msg.port;
}

PanelMsgPtr MakePanelMsg(std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port,
                         std::vector<std::uint8_t> payload) {
  auto msg = std::make_unique<LxPanelMsg>();
  msg->code = code;
  msg->ipAddress = ipAddress;
  msg->port = port;
  msg->payload = std::move(payload);
  return msg;
}

void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
}

std::string DottedAddress(std::uint32_t networkOrderAddress) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr address{};
  address.s_addr = networkOrderAddress;
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

}  // namespace lx::panel
