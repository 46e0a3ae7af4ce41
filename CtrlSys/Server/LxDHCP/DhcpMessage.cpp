#include "Server/LxDHCP/DhcpMessage.h"

#include <algorithm>
#include <charconv>

namespace lx::dhcp {

namespace {

constexpr std::uint8_t kMagicCookie[4] = {0x63, 0x82, 0x53, 0x63};
constexpr std::size_t kOptionsStart = kFixedPart + sizeof kMagicCookie;
constexpr std::size_t kYourAddressAt = 16;
constexpr std::size_t kServerAddressAt = 20;
constexpr std::size_t kClientAddressAt = 12;
constexpr std::size_t kSecondsAt = 8;
constexpr std::size_t kHardwareAddressAt = 28;

enum Option : std::uint8_t {
  kPad = 0,
  kSubnetMask = 1,
  kRouter = 3,
  kBroadcast = 28,
  kRequestedAddress = 50,
  kLeaseTime = 51,
  kMessageType = 53,
  kServerIdentifier = 54,
  kParameterRequestList = 55,
  kRenewalTime = 58,
  kRebindingTime = 59,
  kEnd = 255,
};

constexpr std::uint32_t kInfiniteLease = 0xFFFFFFFF;
constexpr std::uint32_t kRenewalSeconds = 129600;    // 36 h
constexpr std::uint32_t kRebindingSeconds = 226800;  // 63 h

std::uint32_t ReadAddress(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::optional<std::uint32_t> AddressOption(const std::map<std::uint8_t, std::vector<std::uint8_t>>& options,
                                           std::uint8_t code) {
  const auto found = options.find(code);
  if (found == options.end() || found->second.size() < 4) return std::nullopt;
  return ReadAddress(found->second.data());
}

// The options after the cookie, first occurrence of each code; false when one runs past the end.
bool ParseOptions(std::span<const std::uint8_t> area, std::map<std::uint8_t, std::vector<std::uint8_t>>& options) {
  std::size_t i = 0;
  while (i < area.size()) {
    const std::uint8_t code = area[i++];
    if (code == kEnd) return true;
    if (code == kPad) continue;
    if (i >= area.size()) return false;
    const std::size_t length = area[i++];
    if (length > area.size() - i) return false;
    options.try_emplace(code, area.begin() + static_cast<std::ptrdiff_t>(i),
                        area.begin() + static_cast<std::ptrdiff_t>(i + length));
    i += length;
  }
  return true;  // no end option: the datagram's end ends the list
}

// Writes options into the reply's options area and never past it.
class OptionWriter {
 public:
  explicit OptionWriter(std::span<std::uint8_t> area) : m_area(area) {}
  void Bytes(std::initializer_list<std::uint8_t> bytes) {
    if (bytes.size() > m_area.size() - m_used) return;
    std::copy(bytes.begin(), bytes.end(), m_area.begin() + static_cast<std::ptrdiff_t>(m_used));
    m_used += bytes.size();
  }
  void Address(std::uint8_t code, std::uint32_t value) {
    Bytes({code, 4, static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }
  // Leaves room for the end option whatever came before.
  void End() {
    if (m_used == m_area.size()) m_used--;
    m_area[m_used++] = kEnd;
  }

 private:
  std::span<std::uint8_t> m_area;
  std::size_t m_used = 0;
};

void WriteAddressField(std::vector<std::uint8_t>& reply, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    reply[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

void WriteRequestedParameters(OptionWriter& writer, const Request& request, const ReplyContent& content) {
  bool routerDone = false, broadcastDone = false;
  for (std::uint8_t code : request.parameterRequests) {
    if (code == kRouter && !routerDone) {
      writer.Address(kRouter, content.router);
      routerDone = true;
    } else if (code == kBroadcast && !broadcastDone) {
      writer.Address(kBroadcast, content.broadcastAddress);
      broadcastDone = true;
    }
  }
}

}  // namespace

std::optional<Request> ParseRequest(std::span<const std::uint8_t> datagram, std::string& why) {
  if (datagram.size() < kOptionsStart) {
    why = "short datagram of " + std::to_string(datagram.size()) + " bytes";
    return std::nullopt;
  }
  if (datagram.size() > kLargestRequest) {
    why = "datagram of more than " + std::to_string(kLargestRequest) + " bytes";
    return std::nullopt;
  }
  if (!std::equal(std::begin(kMagicCookie), std::end(kMagicCookie), datagram.begin() + kFixedPart)) {
    why = "no DHCP magic cookie";
    return std::nullopt;
  }
  std::map<std::uint8_t, std::vector<std::uint8_t>> options;
  if (!ParseOptions(datagram.subspan(kOptionsStart), options)) {
    why = "an option runs past the end of the datagram";
    return std::nullopt;
  }
  const auto type = options.find(kMessageType);
  if (type == options.end() || type->second.empty()) {
    why = "no message type";
    return std::nullopt;
  }
  Request request;
  request.type = type->second[0];
  std::copy_n(datagram.begin() + kHardwareAddressAt, request.client.size(), request.client.begin());
  std::copy_n(datagram.begin(), kFixedPart, request.fixed.begin());
  request.clientAddress = ReadAddress(datagram.data() + kClientAddressAt);
  request.requestedAddress = AddressOption(options, kRequestedAddress);
  request.serverIdentifier = AddressOption(options, kServerIdentifier);
  if (const auto list = options.find(kParameterRequestList); list != options.end())
    request.parameterRequests = list->second;
  return request;
}

std::vector<std::uint8_t> BuildReply(const Request& request, const ReplyContent& content) {
  std::vector<std::uint8_t> reply(kReplySize, 0);
  std::copy(request.fixed.begin(), request.fixed.end(), reply.begin());
  reply[0] = 2;  // BOOTREPLY
  const bool nak = content.type == kNak;
  // Of the client's fields a reply keeps xid, flags, giaddr and chaddr; secs is 0, and ciaddr
  // is kept by an ACK alone (RFC 2131, table 3).
  reply[kSecondsAt] = reply[kSecondsAt + 1] = 0;
  if (content.type != kAck) WriteAddressField(reply, kClientAddressAt, 0);
  WriteAddressField(reply, kYourAddressAt, nak ? 0 : content.yourAddress);
  WriteAddressField(reply, kServerAddressAt, nak ? 0 : content.serverAddress);
  OptionWriter writer(std::span<std::uint8_t>(reply).subspan(kFixedPart));
  writer.Bytes({kMagicCookie[0], kMagicCookie[1], kMagicCookie[2], kMagicCookie[3]});
  writer.Bytes({kMessageType, 1, content.type});
  if (!nak) {
    writer.Address(kSubnetMask, content.subnetMask);
    writer.Address(kRenewalTime, kRenewalSeconds);
    writer.Address(kRebindingTime, kRebindingSeconds);
    writer.Address(kLeaseTime, kInfiniteLease);
  }
  writer.Address(kServerIdentifier, content.serverAddress);
  if (!nak) WriteRequestedParameters(writer, request, content);
  writer.End();
  return reply;
}

std::string FormatHardwareAddress(const HardwareAddress& address) {
  std::string text;
  for (std::uint8_t b : address) text += std::to_string(b) + " ";
  return text;
}

std::optional<HardwareAddress> ParseHardwareAddress(const std::string& text) {
  HardwareAddress address{};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (std::uint8_t& b : address) {
    unsigned value = 0;
    const auto [next, error] = std::from_chars(p, end, value);
    if (error != std::errc() || next == p || value > 255 || next == end || *next != ' ') return std::nullopt;
    b = static_cast<std::uint8_t>(value);
    p = next + 1;
  }
  if (p != end) return std::nullopt;
  return address;
}

}  // namespace lx::dhcp
