// CTcpListener: the TCP listener of an external interface. It binds and listens at once, and on a
// thread of its own hands each accepted connection to its owner, who decides whether the peer is
// served. An accept that finds no descriptor or memory free is tried again every 100 ms (logged
// once a minute with a count); one that fails otherwise ends the listener, which then reads as
// not listening, so that its owner makes it again. How long a connection lives is a policy the
// owner chooses once (`Lifetime`): the listener sets it on every connection it accepts.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Interfaces/LxTypes.h"

class LxRateLimitedLogLine;

namespace lx::extitf {

class CTcpListener {
 public:
  // What keeps a connection from outliving its peer.
  struct Lifetime {
    // Keep-alive probes from the system after `keepAliveIdle` of silence, `keepAliveInterval`
    // apart, the connection failing after `keepAliveProbes` unanswered (zero seconds: none).
    std::chrono::seconds keepAliveIdle{0};
    std::chrono::seconds keepAliveInterval{0};
    int keepAliveProbes = 0;
    // A peer that sends nothing for this long is let go by the code serving it (zero: never).
    std::chrono::milliseconds idleLimit{0};
    // A send the peer does not take within this fails (zero: sends block).
    std::chrono::seconds sendTimeout{0};
    // Small writes go out at once rather than waiting for the peer's acknowledgement.
    bool noDelay = false;
  };
  struct Peer {
    int fd = -1;                // the owner's from the call on, set to the listener's lifetime
    std::uint32_t address = 0;  // IPv4, host order
    std::uint16_t port = 0;
    std::string addressText;
    std::chrono::milliseconds idleLimit{0};  // the lifetime's, for the code that serves the peer
  };
  using Accepted = std::function<void(const Peer& peer)>;
  using LogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;

  // `idle`, when given, is called on the listener's thread after every wake and at least once a
  // minute (what an owner's rate-limited log lines need to close their intervals).
  CTcpListener(Lifetime lifetime, Accepted accepted, LogSink log, std::function<void()> idle = {});
  ~CTcpListener();
  CTcpListener(const CTcpListener&) = delete;
  CTcpListener& operator=(const CTcpListener&) = delete;

  // Binds to the IPv4 address and port (0: one the system chooses) and listens; false, with the
  // errno in *error, when the address cannot be had. Once only.
  bool Start(const std::string& address, std::uint16_t port, int* error);
  // Stops the thread and closes the socket.
  void Stop();
  bool IsListening() const { return m_listen >= 0 && !m_ended; }
  std::uint16_t Port() const { return m_port; }

 private:
  void Run();
  bool RetryAccept(int error);
  void ApplyLifetime(int fd) const;
  // Waits `ms` for the stop; true when it came.
  bool Stopped(int ms);

  const Lifetime m_lifetime;
  const Accepted m_accepted;
  const LogSink m_log;
  const std::function<void()> m_idle;
  std::unique_ptr<LxRateLimitedLogLine> m_acceptFailures;
  int m_listen = -1;
  int m_wake = -1;  // eventfd: set to end the thread
  std::uint16_t m_port = 0;
  std::atomic<bool> m_ended{false};
  std::thread m_thread;
};

}  // namespace lx::extitf
