// lx::net::TcpConnection: one TCP connection, from a TcpAcceptor or a TcpClient. Its handlers
// run on the loop thread; Send and Close may be called from any thread. What waits to be sent is
// bounded: a Send past the bound is refused and counted, never queued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <chrono>
#include <system_error>
#include <vector>

#include "Platform/Net/Endpoint.h"

namespace lx::net {

// What keeps a connection from outliving its peer, and how small writes go out.
struct TcpOptions {
  // Keep-alive probes after `keepAliveIdle` of silence, `keepAliveInterval` apart (zero: the
  // system's), the connection failing after `keepAliveProbes` unanswered (zero: the system's);
  // no probes when `keepAliveIdle` is zero.
  std::chrono::seconds keepAliveIdle{0};
  std::chrono::seconds keepAliveInterval{0};
  int keepAliveProbes = 0;
  // A blocking send the peer does not take within this fails (zero: it waits).
  std::chrono::seconds sendTimeout{0};
  // Small writes go out at once rather than waiting for the peer's acknowledgement.
  bool noDelay = false;
  // At most about this many bytes wait unsent in the system's buffers (zero: the system's
  // bound, megabytes): the rest waits on the connection, where its owner sees it (`QueuedBytes`).
  std::size_t systemUnsentLimit = 0;
};

// Whether a connection's closed handler was told of the peer's orderly end (not of a failure).
bool IsEndOfStream(const std::error_code& why);

class TcpConnection {
 public:
  struct Handlers {
    std::function<void(std::span<const std::uint8_t> bytes)> received;
    // The peer or an error ended the connection (not called after the owner's Close).
    std::function<void(const std::error_code& why)> closed;
    // Optional: the peer ended its sending in order (a half-close). Given, the connection stays
    // open for sending until the owner closes it or a send fails; not given, the end closes it
    // (`closed`, IsEndOfStream).
    std::function<void()> inputEnded = nullptr;
    // Optional: every byte queued so far has gone to the system.
    std::function<void()> drained = nullptr;
  };
  static constexpr std::size_t kDefaultSendLimit = 1 << 20;  // bytes waiting to be sent

  struct Impl;
  explicit TcpConnection(std::shared_ptr<Impl> impl);
  // Closes, without calling the closed handler.
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Starts reading; until then nothing is received.
  void Start(Handlers handlers, std::size_t sendLimit = kDefaultSendLimit);
  // False (and counted) when closed or when the bytes would pass the bound.
  bool Send(std::vector<std::uint8_t> bytes);
  void Close();

  // Any thread, never waiting: reading stops after the read under way, so that what the peer
  // sends waits in the system's buffers and then holds the peer back; Resume reads on.
  void PauseReading();
  void ResumeReading();

  // Sets the options on the socket; the first failure is answered.
  std::error_code SetOptions(const TcpOptions& options);
  // Hands the socket over, blocking and closed on exec, to code that serves it on a thread of
  // its own and closes it: -1 once the connection was started or closed. The connection then
  // reads as closed and no longer counts as open at its acceptor.
  int ReleaseDescriptor();

  bool IsOpen() const;
  Ipv4Endpoint Peer() const;
  Ipv4Endpoint Local() const;
  std::uint64_t RefusedSends() const;
  // Bytes queued and not yet handed to the system.
  std::size_t QueuedBytes() const;

 private:
  std::shared_ptr<Impl> m_impl;
};

}  // namespace lx::net
