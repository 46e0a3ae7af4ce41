// The client protocol server's links to the panel server (127.0.0.1 port 9195) and the router
// server (port 9196) of this controller, which it relays the system status and the panel
// requests to. Relays run on a thread of their own, never under the lock that orders every
// client's requests, so a server that is slow or gone holds up only the client that asked.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"

class CLogFileManager2;

class CEECPServerLink {
 public:
  static constexpr std::uint16_t kPanelServerPort = 9195;
  static constexpr std::uint16_t kRouterServerPort = 9196;

  // `name` names the server in the log ("panel server").
  CEECPServerLink(std::uint16_t port, const char* name);
  ~CEECPServerLink();
  CEECPServerLink(const CEECPServerLink&) = delete;
  CEECPServerLink& operator=(const CEECPServerLink&) = delete;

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
  // Relays a change notice (it tells the server to reload its database or its mnemonics) on the
  // relay thread. One the server does not acknowledge is kept, a newer one of its kind taking
  // its place, and sent again by the relay thread every kChangeNoticeRetryInterval until it is:
  // a server out of reach for a while still reloads once it is back. `log` (may be null) hears
  // the first failure of an outage and the delivery that ends it.
  Outcome RelayChangeNotice(std::span<const std::uint8_t> notice, CLogFileManager2* log);
  // Sends the kept change notices again; false while one is still kept.
  bool RetryChangeNotices();

  static CEECPServerLink& PanelServer();
  static CEECPServerLink& RouterServer();

 private:
  bool EnsureOpen();
  Outcome RelayLocked(std::span<const std::uint8_t> message, std::uint32_t expectedCode);
  // After a relay of `notice` that did or did not deliver it: keeps it in place of the kept one of
  // its kind, or lets that one go (m_lock held).
  void TrackChangeNotice(std::span<const std::uint8_t> notice, bool delivered);

  const std::uint16_t m_port;
  const char* const m_name;
  std::mutex m_lock;
  CEnetConnLxep m_link;
  std::vector<std::vector<std::uint8_t>> m_keptNotices;  // at most one per code, under m_lock
  CLogFileManager2* m_noticeLog = nullptr;                // under m_lock
};

// How often a change notice a server did not acknowledge is sent again.
inline constexpr std::chrono::milliseconds kChangeNoticeRetryInterval{1000};

// Relays that may wait for the relay thread; the next is refused.
inline constexpr std::size_t kMaxQueuedRelays = 1024;
// Runs relays one after another on the relay thread (started on first use); false, nothing
// queued, when kMaxQueuedRelays wait already or the relays stop.
bool RunRelayed(std::function<void()> work);
// Ends the relay thread after the relays queued (the server's stop).
void StopRelays();
