// lx::net::UdpSocket: an IPv4 datagram socket on an IoContext. It can be bound to one adapter
// (SO_BINDTODEVICE: 0.0.0.0:port then hears that adapter's broadcasts alone, which a socket
// bound to the adapter's unicast address never does on Linux) and tells for each datagram the
// adapter and the address it came in on (IP_PKTINFO).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/IoContext.h"

namespace lx::net {

struct UdpOptions {
  Ipv4Endpoint local;                   // port 0 picks one
  std::string device;                   // adapter to bind to (needs CAP_NET_RAW); empty: every adapter
  bool broadcast = false;               // SO_BROADCAST: may send to 255.255.255.255
  bool reuseAddress = false;            // SO_REUSEADDR: one port on several adapters, one socket each
  std::size_t largestDatagram = 65535;  // a longer one arrives marked truncated
  // Connects the socket to one peer: it then hears that peer alone, even where several sockets
  // share the local port, and a peer's "port unreachable" is no receive failure (the next send
  // reports it).
  std::optional<Ipv4Endpoint> peer;
};

struct Datagram {
  Ipv4Endpoint from;
  std::uint32_t destination = 0;  // host order: the address it was sent to (a broadcast one, say)
  int interfaceIndex = 0;         // the adapter it came in on
  std::span<const std::uint8_t> bytes;
  bool truncated = false;  // longer than UdpOptions::largestDatagram; bytes holds its start
};

class UdpSocket {
 public:
  using Received = std::function<void(const Datagram& datagram)>;
  using Failed = std::function<void(const std::error_code& error)>;

  explicit UdpSocket(IoContext& context);
  // Closes: no handler runs after the destructor returns.
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  std::error_code Open(const UdpOptions& options);
  // Delivers datagrams on the loop thread until Close, or until a receive error, which goes to
  // `failed` once and ends receiving (the owner closes and opens again).
  void StartReceiving(Received received, Failed failed);
  // Sends one datagram now, without waiting for room (a full send buffer is an error).
  std::error_code SendTo(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to);
  void Close();

  Ipv4Endpoint LocalEndpoint() const;

  struct Impl;

 private:
  IoContext& m_context;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace lx::net
