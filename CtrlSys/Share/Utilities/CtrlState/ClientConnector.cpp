/*
 * Sends one request at a time to a controller-state service over UDP and waits for the answer that
 * belongs to it. The public calls open the socket if needed, build a request with the next value
 * of m_sequence and pass it to Transact, which matches the answer and keeps the time-out. Faults
 * and client names go to this host and their outcome is dropped, while the status queries report
 * theirs. A plain status query without a usable answer closes the socket, so that the next call
 * opens a new one.
 */
#include "Utilities/CtrlState/ClientConnector.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "Utilities/CtrlState/Ipv4Text.h"

using namespace lx::ctrlstatus;

namespace {

constexpr std::uint32_t kFaultTimeoutMs = 50;
constexpr std::uint32_t kStatusTimeoutMs = 100;
constexpr std::uint32_t kVerboseTimeoutMs = 50;
constexpr std::uint32_t kClientNameTimeoutMs = 101;
constexpr std::size_t kReceiveWords = 128;

// Grows a short buffer with zeros so that bytes 24 to 31 exist; a longer one keeps its size and
// its other bytes.
void SetStatusWords(Bytes& reply, std::uint32_t healthyWord, std::uint32_t notActiveWord) {
  if (reply.size() < kPlainStatusLength) reply.resize(kPlainStatusLength, 0);
  Bytes words;
  AppendWord(words, healthyWord);
  AppendWord(words, notActiveWord);
  std::memcpy(reply.data() + 24, words.data(), words.size());
}

}  // namespace

bool LxControllerStateUDPClientConnector::EnsureOpen() {
  if (IsOpen()) return true;
  LxepUdpResult result;
  return Reopen(result);
}

bool LxControllerStateUDPClientConnector::Transact(std::uint32_t address, const Bytes& request,
                                                   std::uint32_t timeoutMs, Bytes& answer) {
  answer.clear();
  // SendRaw takes words, so the bytes are copied into an array of them. The extra word leaves room
  // for a size that is no multiple of 4: 10 bytes need 3 words, and 10 / 4 + 1 gives 3.
  std::vector<std::uint32_t> out(request.size() / 4 + 1, 0);
  std::memcpy(out.data(), request.data(), request.size());
  LxepUdpResult result;
  const std::uint32_t target = lx::HostToNetworkOrder(address);
  if (!SendRaw(target, kServicePort, out.data(), result)) return false;

  // Datagrams from anyone but the address asked, and stale answers to an earlier request, are
  // not this request's answer: keep waiting for the rest of the time-out.
  const std::uint32_t sequence = WordAt(request, 4);
  // Fixed once, so that stray datagrams cannot stretch the wait: with 100 ms, one that arrives
  // after 30 ms leaves 70 ms for the next receive.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint32_t remaining = timeoutMs;
  for (;;) {
    std::uint32_t buffer[kReceiveWords] = {};
    std::uint32_t sender = 0;
    std::uint16_t senderPort = 0;
    if (ReceiveRaw(buffer, remaining, result, sender, senderPort)) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
      const Bytes received(bytes, bytes + WordAt(ByteView(bytes, kHeaderSize), 8));
      // An answer repeats the request's sequence number in the first word after its header. The
      // size test must come first, as that word is read only when the message reaches that far.
      if (sender == target && senderPort == kServicePort && received.size() >= kHeaderSize + 4 &&
          WordAt(received, kHeaderSize) == sequence) {
        answer = received;
        return true;
      }
    } else if (result.code != LxepUdpResult::kInvalidMessage || !IsOpen()) {
      // An invalid message on a socket that is still open is skipped like a stray datagram; any
      // other failure ends the exchange.
      return false;
    }
    // The cast cuts off fractions, so less than a whole millisecond left counts as run out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    remaining = static_cast<std::uint32_t>(left.count());
  }
}

void LxControllerStateUDPClientConnector::PostFault(const LxControllerFault& fault) {
  if (!EnsureOpen()) return;
  Bytes answer;
  Transact(lx::kLoopbackIPv4, BuildFaultRequest(kPostFault, m_sequence++, fault), kFaultTimeoutMs, answer);
}

void LxControllerStateUDPClientConnector::ClearFault(const LxControllerFault& fault) {
  if (!EnsureOpen()) return;
  Bytes answer;
  Transact(lx::kLoopbackIPv4, BuildFaultRequest(kClearFault, m_sequence++, fault), kFaultTimeoutMs, answer);
}

bool LxControllerStateUDPClientConnector::SendStatusRequest(const std::string& address, Bytes& reply) {
  // Written before anything can fail, so that each early return leaves the partner as not healthy
  // and not active.
  SetStatusWords(reply, 0, 1);
  // Only a dotted IPv4 address is asked: an empty or malformed partner address must not turn
  // into a broadcast that any host could answer.
  const auto target = lx::ParseDottedIPv4(address);
  if (!target || !EnsureOpen()) return false;
  Bytes answer;
  // An answer too short to hold the status words counts as none.
  const bool answered = Transact(*target, BuildStatusQuery(m_sequence++, kPlainQuery), kStatusTimeoutMs, answer) &&
                        answer.size() >= kPlainStatusLength;
  if (!answered) {
    // A late answer to this request is dropped together with the socket.
    LxepUdpResult result;
    Close(result);
    return false;
  }
  SetStatusWords(reply, WordAt(answer, 24), WordAt(answer, 28));
  return true;
}

bool LxControllerStateUDPClientConnector::SendToLocalHost(Bytes& reply) {
  return SendStatusRequest(lx::FormatDottedIPv4(lx::kLoopbackIPv4), reply);
}

bool LxControllerStateUDPClientConnector::QueryStatus(const std::string& address, bool& active, bool& healthy) {
  active = healthy = false;
  Bytes reply;
  if (!SendStatusRequest(address, reply)) return false;
  // The second word is inverted: 1 and 0 mean healthy and active, 0 and 1 mean neither. A healthy
  // word other than 1 counts as not healthy.
  healthy = WordAt(reply, 24) == 1;
  active = WordAt(reply, 28) == 0;
  return true;
}

bool LxControllerStateUDPClientConnector::SendVerboseStatusRequest(const std::string& address, Bytes& reply) {
  reply.clear();
  const auto target = lx::ParseDottedIPv4(address);
  if (!target || !EnsureOpen()) return false;
  // Unlike the plain query, a failure here leaves the socket open; a late answer is then passed
  // over by the sequence check of the next request. The reply stays empty on failure.
  return Transact(*target, BuildStatusQuery(m_sequence++, kVerboseQuery), kVerboseTimeoutMs, reply);
}

void LxControllerStateUDPClientConnector::SendClientName(const std::string& xml) {
  if (!EnsureOpen()) return;
  Bytes answer;
  Transact(lx::kLoopbackIPv4, BuildClientNameRequest(m_sequence++, xml), kClientNameTimeoutMs, answer);
}
