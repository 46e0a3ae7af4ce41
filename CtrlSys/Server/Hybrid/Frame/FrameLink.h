// The link of one router object to its hybrid frame's control card (TCP port 5194): one request
// and its reply at a time, whichever thread asks, with the sequence numbers of the requests the
// service builds itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Platform/Sys/SyncObjects.h"
#include "Server/Hybrid/Frame/FrameTransport.h"
#include "Server/Hybrid/Model/HybridLogger.h"

namespace lx::hybrid {

inline constexpr std::uint16_t kFramePort = 5194;
inline constexpr std::uint32_t kFrameSourceId = 12;
inline constexpr std::uint32_t kFrameCodeTake = 0x50;
inline constexpr std::uint32_t kFrameCodeChanges = 0x53;
inline constexpr std::uint32_t kFrameCodeLevelDimensions = 0x59;
inline constexpr std::uint32_t kFrameCodeCrosspoints = 0x5E;
inline constexpr std::uint32_t kFrameCodePortPresent = 0x4000;

class FrameLink {
 public:
  explicit FrameLink(HybridLogger logger) : m_log(std::move(logger)) {}

  // Opens the connection (closing one still open); false when the frame cannot be reached.
  bool Connect(const std::string& frameIp, std::uint16_t port = kFramePort);
  // Exchanges over `transport` from now on (closing a connection still open): Connect's TCP
  // connection, or a frame's replies in memory.
  void Attach(std::unique_ptr<FrameTransport> transport);
  void Close();
  bool IsConnected() const { return m_connected.load(); }

  // The sequence number for the next request the service builds; post-incremented.
  std::uint32_t NextSequence() { return m_sequence.fetch_add(1); }
  // A request of the service's own: source 12, the next sequence number, the code and body
  // words, as network-order bytes.
  std::vector<std::uint8_t> BuildRequest(std::uint32_t code, std::initializer_list<std::uint32_t> body);

  // Sends the whole request (network-order bytes) and reads its reply into `reply`. Replies that
  // answer an earlier request (they came after it had timed out) are skipped, so that a late
  // answer never stands in for this one. A link status: 0; 1 when another exchange held the
  // link for more than 500 ms; 2 timed out; 3 the connection was lost (it is closed); 34 a reply
  // length outside 20-8192.
  int Exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply);

 private:
  static constexpr std::chrono::milliseconds kLockWait{500};
  static constexpr int kMaxLateReplies = 8;

  void CloseLocked();

  HybridLogger m_log;
  RecursiveTimedMutex m_sendReceive;            // held for one exchange
  std::unique_ptr<FrameTransport> m_transport;  // under m_sendReceive; none while closed
  std::atomic<bool> m_connected{false};
  std::atomic<std::uint32_t> m_sequence{1};
};

}  // namespace lx::hybrid
