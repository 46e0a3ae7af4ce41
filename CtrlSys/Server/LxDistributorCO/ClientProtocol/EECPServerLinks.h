// The client protocol server's links to the panel server (127.0.0.1 port 9195) and the router
// server (port 9196) of this controller, which it relays the system status and the panel
// requests to. Relays run on a thread of their own, never under the lock that orders every
// client's requests, so a server that is slow or gone holds up only the client that asked.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"

class CEECPServerLink {
 public:
  static constexpr std::uint16_t kPanelServerPort = 9195;
  static constexpr std::uint16_t kRouterServerPort = 9196;

  explicit CEECPServerLink(std::uint16_t port) : m_port(port) {}

  // The outcome of a relayed message.
  struct Outcome {
    bool reached = false;          // the link could be opened
    bool answered = false;         // the expected reply came
    std::uint32_t errorValue = 0;  // else the value of the server's error reply (0 for none)
    std::vector<std::uint8_t> reply;  // the expected reply, as received
  };
  // Sends the client's message unchanged and waits for the reply `expectedCode` (500 ms, three
  // retries 10 ms apart).
  Outcome Relay(std::span<const std::uint8_t> message, std::uint32_t expectedCode);

  static CEECPServerLink& PanelServer();
  static CEECPServerLink& RouterServer();

 private:
  bool EnsureOpen();

  const std::uint16_t m_port;
  std::mutex m_lock;
  CEnetConnLxep m_link;
};

// Relays that may wait for the relay thread; the next is refused.
inline constexpr std::size_t kMaxQueuedRelays = 1024;
// Runs relays one after another on the relay thread (started on first use); false, nothing
// queued, when kMaxQueuedRelays wait already or the relays stop.
bool RunRelayed(std::function<void()> work);
// Ends the relay thread after the relays queued (the server's stop).
void StopRelays();
