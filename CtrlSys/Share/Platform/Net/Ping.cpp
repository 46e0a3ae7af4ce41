/*
 * Sends one ICMP echo, waits for its reply until a deadline, and judges from the outcome whether a
 * connect is worth trying. PingIpv4 tries a datagram ICMP socket first and a raw one when
 * permission is refused; if that is refused too, PingAlwaysAnswers picks between kAnswered and
 * kNotPermitted. WorthConnecting treats a ping that was not permitted as a reason to go ahead. The
 * sequence counter and the flag for the notice are atomics shared by the whole process.
 */
#include "Platform/Net/Ping.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "Platform/Registry/CtrlSysConfig.h"

namespace lx {

namespace {

using Clock = std::chrono::steady_clock;

// Gives successive pings different numbers, so that a late reply to an earlier one is not taken
// for the current one; wraps from 65535 to 0.
std::atomic<std::uint16_t> g_sequence{0};
std::atomic<bool> g_refusalTold{false};

class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket() {
    if (fd_ >= 0) close(fd_);
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// Adds the data as big-endian 16-bit words, folds the carries back in and inverts the sum; an odd
// last byte counts as the high half of a word. The checksum field must still be zero. An echo
// request with identifier 1 and sequence 2 sums to 0x0800 + 1 + 2 = 0x0803, giving 0xF7FC.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (length % 2) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return htons(static_cast<std::uint16_t>(~sum));
}

bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

// The echo reply in a received packet, which a raw socket delivers with its IP header.
const icmphdr* ReplyIn(const std::uint8_t* packet, std::size_t length, bool raw) {
  if (raw) {
    if (length < sizeof(iphdr)) return nullptr;
    // ihl counts 32-bit words: 5 means 20 bytes, and more when the header carries options.
    const std::size_t headerLength = static_cast<std::size_t>(reinterpret_cast<const iphdr*>(packet)->ihl) * 4;
    if (length < headerLength) return nullptr;
    packet += headerLength;
    length -= headerLength;
  }
  if (length < sizeof(icmphdr)) return nullptr;
  return reinterpret_cast<const icmphdr*>(packet);
}

}  // namespace

bool PingAlwaysAnswers() {
  // The environment goes before the configuration. An empty variable counts as unset, "0" means no
  // and any other text yes.
  if (const char* env = std::getenv("LX_PING_ALWAYS_ANSWERS"); env != nullptr && *env != '\0') return std::string_view(env) != "0";
  return ReadCtrlSysConfigDword("PingAlwaysAnswers") != 0;
}

PingResult PingIpv4(std::uint32_t addressNetworkOrder, std::uint32_t timeoutMs) {
  bool raw = false;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0 && IsPermissionError(errno)) {
    raw = true;
    fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (fd < 0) {
    // errno is that of the last attempt, the raw one if it was made.
    if (!IsPermissionError(errno)) return PingResult::kFailed;
    return PingAlwaysAnswers() ? PingResult::kAnswered : PingResult::kNotPermitted;
  }
  const Socket socketGuard(fd);
  const int ttl = 255;
  setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);

  // A datagram socket's identifier is its own (the kernel sets it and routes replies by it); a
  // raw socket sees every reply of the host, so the identifier tells ours apart.
  const std::uint16_t identifier = static_cast<std::uint16_t>(getpid());
  const std::uint16_t sequence = g_sequence.fetch_add(1);
  icmphdr request{};
  request.type = ICMP_ECHO;
  request.un.echo.id = htons(identifier);
  request.un.echo.sequence = htons(sequence);
  request.checksum = InternetChecksum(reinterpret_cast<const std::uint8_t*>(&request), sizeof request);

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = addressNetworkOrder;
  if (sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
    // Having no route to the host is an answer about the host, not a failure of the ping.
    return errno == ENETUNREACH || errno == EHOSTUNREACH ? PingResult::kNoAnswer : PingResult::kFailed;
  }

  // Fixed once, so that unrelated packets and interrupted calls do not restart the timeout.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::uint8_t packet[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n >= 0) {
      const icmphdr* reply = ReplyIn(packet, static_cast<std::size_t>(n), raw);
      if (reply != nullptr && reply->type == ICMP_ECHOREPLY && from.sin_addr.s_addr == addressNetworkOrder &&
          ntohs(reply->un.echo.sequence) == sequence && (!raw || ntohs(reply->un.echo.id) == identifier)) {
        return PingResult::kAnswered;
      }
      // Not our reply: a raw socket also receives other ICMP traffic of the host, so the next
      // packet is read.
      continue;
    }
    if (errno == EINTR) continue;
    // An ICMP error about our echo (host or network unreachable) arrives as a failed receive.
    if (errno != EAGAIN) return PingResult::kNoAnswer;
    // Rounded up: with 0.4 ms left, poll waits 1 ms, where 0 would make the loop spin until the
    // deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return PingResult::kNoAnswer;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return PingResult::kFailed;
  }
}

bool WorthConnecting(std::uint32_t addressNetworkOrder, std::uint32_t timeoutMs,
                     const std::function<void(const std::string&)>& notice) {
  return WorthConnecting(PingIpv4(addressNetworkOrder, timeoutMs), notice);
}

bool WorthConnecting(PingResult echo, const std::function<void(const std::string&)>& notice) {
  if (echo != PingResult::kNotPermitted) return echo == PingResult::kAnswered;
  // The notice is tested first, so a call without one does not use up the single telling; exchange
  // lets just one of several threads through.
  if (notice && !g_refusalTold.exchange(true)) notice(kPingsNotPermittedNotice);
  return true;
}

}  // namespace lx
