#include "Platform/Net/UdpSocket.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "Platform/Net/IoContextImpl.h"

namespace lx::net {

// Loop thread only, but for the atomic-free fields read after Open.
struct UdpSocket::Impl : std::enable_shared_from_this<UdpSocket::Impl> {
  explicit Impl(asio::io_context& io) : socket(io) {}

  void Wait();
  // Reads what the socket holds; false after a failure was reported.
  bool Drain();
  std::error_code ReceiveOne(Datagram& datagram);

  asio::ip::udp::socket socket;
  std::vector<std::uint8_t> buffer;
  Received received;
  Failed failed;
  bool closed = false;
  bool connected = false;
  std::uint64_t opening = 0;  // a wait of an earlier Open finds it changed
  Ipv4Endpoint local;
};

namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

std::error_code SetIntOption(int fd, int level, int name, int value) {
  return setsockopt(fd, level, name, &value, sizeof value) == 0 ? std::error_code{} : LastError();
}

std::error_code ApplyOptions(asio::ip::udp::socket& socket, const UdpOptions& options) {
  const int fd = socket.native_handle();
  std::error_code error;
  if (!options.device.empty() && setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, options.device.c_str(),
                                            static_cast<socklen_t>(options.device.size())) != 0) {
    return LastError();
  }
  if ((error = SetIntOption(fd, IPPROTO_IP, IP_PKTINFO, 1))) return error;
  if (options.broadcast && (error = SetIntOption(fd, SOL_SOCKET, SO_BROADCAST, 1))) return error;
  if (options.reuseAddress && (error = SetIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1))) return error;
  return {};
}

void ReadPacketInfo(msghdr& message, Datagram& datagram) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(c), sizeof info);
      datagram.destination = ntohl(info.ipi_addr.s_addr);
      datagram.interfaceIndex = info.ipi_ifindex;
    }
  }
}

}  // namespace

std::error_code UdpSocket::Impl::ReceiveOne(Datagram& datagram) {
  sockaddr_in from{};
  iovec io{buffer.data(), buffer.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = recvmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0) return LastError();
  datagram = {};
  datagram.from = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
  datagram.truncated = static_cast<std::size_t>(n) > buffer.size();
  datagram.bytes =
      std::span<const std::uint8_t>(buffer.data(), datagram.truncated ? buffer.size() : static_cast<std::size_t>(n));
  ReadPacketInfo(message, datagram);
  return {};
}

bool UdpSocket::Impl::Drain() {
  for (;;) {
    Datagram datagram;
    const std::error_code error = ReceiveOne(datagram);
    if (error == std::errc::operation_would_block || error == std::errc::resource_unavailable_try_again) return true;
    if (error == std::errc::interrupted || (connected && error == std::errc::connection_refused)) continue;
    if (error) {
      auto handler = std::move(failed);
      received = nullptr;
      failed = nullptr;
      if (handler) handler(error);
      return false;
    }
    if (received) received(datagram);
    if (closed) return false;
  }
}

void UdpSocket::Impl::Wait() {
  socket.async_wait(asio::socket_base::wait_read,
                    [self = shared_from_this(), opening = opening](const asio::error_code& error) {
                      if (self->closed || self->opening != opening) return;
                      if (error) {
                        auto handler = std::move(self->failed);
                        self->received = nullptr;
                        if (handler) handler(Normalised(error));
                        return;
                      }
                      if (self->Drain()) self->Wait();
                    });
}

UdpSocket::UdpSocket(IoContext& context) : m_context(context), m_impl(std::make_shared<Impl>(AsioOf(context))) {}

UdpSocket::~UdpSocket() { Close(); }

std::error_code UdpSocket::Open(const UdpOptions& options) {
  // Made on the calling thread, not the loop's: a socket belongs to the network namespace of the
  // thread that makes it, and the caller's is the one meant.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return LastError();
  std::error_code error;
  m_context.RunOnLoop([&] {
    Impl& impl = *m_impl;
    const asio::ip::udp::endpoint local(asio::ip::address_v4(options.local.address), options.local.port);
    if (impl.socket.assign(asio::ip::udp::v4(), fd, error)) {
      close(fd);
      return;
    }
    if ((error = ApplyOptions(impl.socket, options)) || impl.socket.bind(local, error) ||
        (options.peer && impl.socket.connect({asio::ip::address_v4(options.peer->address), options.peer->port}, error)) ||
        impl.socket.non_blocking(true, error)) {
      asio::error_code ignored;
      impl.socket.close(ignored);
      return;
    }
    const auto bound = impl.socket.local_endpoint(error);
    impl.local = {bound.address().to_v4().to_uint(), bound.port()};
    impl.buffer.assign(options.largestDatagram, 0);
    impl.closed = false;
    impl.connected = options.peer.has_value();
    ++impl.opening;
  });
  return Normalised(error);
}

void UdpSocket::StartReceiving(Received received, Failed failed) {
  m_context.RunOnLoop([&] {
    m_impl->received = std::move(received);
    m_impl->failed = std::move(failed);
    if (m_impl->socket.is_open()) m_impl->Wait();
  });
}

std::error_code UdpSocket::SendTo(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to) {
  std::error_code error;
  m_context.RunOnLoop([&] {
    const asio::ip::udp::endpoint endpoint(asio::ip::address_v4(to.address), to.port);
    m_impl->socket.send_to(asio::buffer(bytes.data(), bytes.size()), endpoint, 0, error);
  });
  return Normalised(error);
}

void UdpSocket::Close() {
  m_context.RunOnLoop([&] {
    m_impl->closed = true;
    m_impl->received = nullptr;
    m_impl->failed = nullptr;
    asio::error_code ignored;
    m_impl->socket.close(ignored);
  });
}

Ipv4Endpoint UdpSocket::LocalEndpoint() const { return m_impl->local; }

}  // namespace lx::net
