// lx::net::TcpAcceptor: listens on a TCP port and hands each admitted connection to its owner,
// on the loop thread. Admission is the owner's policy (Admission.h); a refused peer is closed at
// once, counted and reported to the refused handler for the owner's log. An accept that finds no
// descriptor or memory free is tried again every 100 ms; one that fails for the pending peer's
// network (it went before it was accepted, say) is passed over; any other failure ends listening.
// Each failure but the passed-over ones is reported to the failed handler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

#include "Platform/Net/Admission.h"
#include "Platform/Net/Endpoint.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpConnection.h"

namespace lx::net {

class TcpAcceptor {
 public:
  using Accepted = std::function<void(std::shared_ptr<TcpConnection> connection)>;  // not yet started
  using Refused = std::function<void(const Ipv4Endpoint& peer, const std::string& admission)>;
  // `listening`: the accept is tried again; false: the acceptor stopped listening on it.
  using Failed = std::function<void(const std::error_code& error, bool listening)>;

  TcpAcceptor(IoContext& context, Admission admission, Accepted accepted, Refused refused = {},
              Failed failed = {});
  // Stops listening; no handler runs after it returns. Connections already handed over stay.
  ~TcpAcceptor();
  TcpAcceptor(const TcpAcceptor&) = delete;
  TcpAcceptor& operator=(const TcpAcceptor&) = delete;

  // Binds (with SO_REUSEADDR; port 0 picks one), listens and starts accepting.
  std::error_code Listen(const Ipv4Endpoint& local);
  void Close();

  // From a successful Listen until Close or a failure that ended listening.
  bool IsListening() const;
  Ipv4Endpoint LocalEndpoint() const;
  // Connections handed over and still open.
  std::size_t OpenConnections() const;
  std::uint64_t RefusedConnections() const;

  struct Impl;

 private:
  IoContext& m_context;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace lx::net
