/*
 * Carries one request at a time to the frame and finds the reply that belongs to it. Connect and
 * Attach install a transport, Exchange sends over it and reads replies until one names the
 * request's sequence number, and a failed send or a lost stream drops the transport so that a new
 * Connect or Attach is needed. The mutex m_sendReceive guards the transport; m_connected repeats
 * its state as an atomic, readable without the lock.
 */
#include "FrameLink.h"

#include <cstring>

#include "Server/Hybrid/Frame/FrameReplyReader.h"
#include "Server/Hybrid/Frame/FrameSocket.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Utilities/Comm/LxepFrame.h"

namespace lx::hybrid {
namespace {

constexpr unsigned kConnectWaitMs = 3000;
constexpr const char* kExchange = "SendHybridMessageReceiveVarySizeResp: ";

}  // namespace

bool FrameLink::Connect(const std::string& frameIp, std::uint16_t port) {
  std::lock_guard lock(m_sendReceive);
  CloseLocked();
  auto socket = std::make_unique<FrameSocket>();
  if (!socket->Connect(frameIp, port, kConnectWaitMs)) return false;
  // Attach locks the mutex this thread already holds, which works because it is recursive.
  Attach(std::move(socket));
  return true;
}

void FrameLink::Attach(std::unique_ptr<FrameTransport> transport) {
  std::lock_guard lock(m_sendReceive);
  CloseLocked();
  m_transport = std::move(transport);
  m_connected = m_transport != nullptr;
}

void FrameLink::Close() {
  std::lock_guard lock(m_sendReceive);
  CloseLocked();
}

void FrameLink::CloseLocked() {
  m_transport.reset();
  m_connected = false;
}

// The length word counts the four header words too: an empty body gives 16, two body words give
// 24.
std::vector<std::uint8_t> FrameLink::BuildRequest(std::uint32_t code, std::initializer_list<std::uint32_t> body) {
  std::vector<std::uint32_t> words{kFrameSourceId, NextSequence(),
                                   static_cast<std::uint32_t>(16 + 4 * body.size()), code};
  words.insert(words.end(), body.begin(), body.end());
  ConvertWords(words.data(), words.size(), true);
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

int FrameLink::Exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply) {
  reply.clear();
  if (!m_connected) {
    m_log.LogWithPort(kAllEvents, "myHybridSocket is INVALID!");
    return kLinkClosed;
  }
  std::unique_lock lock(m_sendReceive, kLockWait);
  if (!lock.owns_lock()) {
    m_log.LogWithPort(kWarnings, "Error receiving Mutex in sendHybridMessageReceiveVarySizeResp");
    return kLinkFailure;
  }
  if (!m_transport) return kLinkClosed;  // closed while we waited
  // A request is sent whole or not at all: a part of one would put the frame out of step.
  if (m_transport->SendAll(request.data(), request.size(), kFrameWaitMs) != kLinkOk) {
    m_log.LogWithPort(kWarnings, std::string(kExchange) + "send() returned an error.");
    CloseLocked();
    return kLinkClosed;
  }
  // Taken from the request bytes and not from m_sequence, because a relayed request carries its
  // sender's own number.
  const std::uint32_t sequence = lxep::WordAt(request, lxep::kSequence);
  // Counting from 0 to 8 allows nine reads: eight late replies may precede the right one, and a
  // ninth ends the exchange as timed out with an empty reply.
  for (int late = 0; late <= kMaxLateReplies; ++late) {
    const int status = ReadFrameReply(*m_transport, reply, m_log);
    if (status == kLinkClosed) CloseLocked();
    if (status != kLinkOk) return status;
    const std::uint32_t answered = lxep::WordAt(reply, lxep::kAnswered);
    if (answered == sequence) return kLinkOk;
    m_log.LogWithPort(kWarnings, std::string(kExchange) + "skipped a late reply to request " +
                                     std::to_string(answered) + " while waiting for " + std::to_string(sequence));
  }
  reply.clear();
  return kLinkTimedOut;
}

}  // namespace lx::hybrid
