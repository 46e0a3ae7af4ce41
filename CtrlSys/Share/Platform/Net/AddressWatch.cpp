/*
 * Subscribes a netlink socket to IPv4 address changes and turns its becoming readable into calls
 * of the owner's handlers. Open makes and binds the socket on the calling thread, then hands it to
 * the loop, where the watch's state is changed. Wait arms a single wait, whose handler drains the
 * socket, tells of a change and arms the next; an error is told instead and ends this chain.
 */
#include "Platform/Net/AddressWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>

#include "Platform/Net/IoContextImpl.h"

namespace lx::net {

// Loop thread only.
struct AddressWatch::Impl : std::enable_shared_from_this<AddressWatch::Impl> {
  explicit Impl(asio::io_context& io) : descriptor(io) {}

  void Wait();
  // Reads every queued notification: whether there was one, or the error that ends the watch.
  std::error_code Drain(bool& changed);

  asio::posix::stream_descriptor descriptor;
  Changed changed;
  Failed failed;
  bool closed = true;
  std::uint64_t opening = 0;  // a wait of an earlier Open finds it changed
};

namespace {

std::error_code LastError() { return {errno, std::system_category()}; }

}  // namespace

std::error_code AddressWatch::Impl::Drain(bool& changed) {
  std::array<char, 8192> buffer;  // the notifications are only counted, not read
  for (;;) {
    const ssize_t n = recv(descriptor.native_handle(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (n > 0) {
      changed = true;
      continue;
    }
    // An empty queue is the normal end of the loop; errno is read at once, before another call can
    // change it.
    const std::error_code error = n == 0 ? std::error_code{} : LastError();
    if (!error || error == std::errc::operation_would_block || error == std::errc::resource_unavailable_try_again)
      return {};
    if (error == std::errc::no_buffer_space) {  // notifications were lost: something changed
      changed = true;
      continue;
    }
    if (error != std::errc::interrupted) return error;
  }
}

void AddressWatch::Impl::Wait() {
  descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                        [self = shared_from_this(), opening = opening](const asio::error_code& waitError) {
                          // Closing the descriptor cancels the wait, but its handler still runs.
                          // After a Close it finds `closed` set; after a further Open that is
                          // false again and only the number differs, say 1 captured against 2 now.
                          if (self->closed || self->opening != opening) return;
                          bool changed = false;
                          const std::error_code error = waitError ? Normalised(waitError) : self->Drain(changed);
                          if (error) {
                            // Both handlers are let go before the call, so the error is told once
                            // and a handler that opens the watch again keeps the new ones.
                            auto handler = std::move(self->failed);
                            self->changed = nullptr;
                            if (handler) handler(error);
                            return;
                          }
                          // A copy: the handler may close and open the watch again.
                          if (changed && self->changed) Changed(self->changed)();
                          // If the handler opened the watch again, Open has armed a wait already,
                          // and one more here would start a second chain.
                          if (!self->closed && self->opening == opening) self->Wait();
                        });
}

AddressWatch::AddressWatch(IoContext& context)
    : m_context(context), m_impl(std::make_shared<Impl>(AsioOf(context))) {}

AddressWatch::~AddressWatch() { Close(); }

std::error_code AddressWatch::Open(Changed changed, Failed failed) {
  Close();
  // Made on the calling thread, whose network namespace is the one meant.
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) return LastError();
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_IPV4_IFADDR;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // Saved before close, which may overwrite errno.
    const std::error_code error = LastError();
    close(fd);
    return error;
  }
  std::error_code error;
  // Capturing by reference works because RunOnLoop returns only once the work has run.
  m_context.RunOnLoop([&] {
    // The descriptor owns fd only after a successful assign; otherwise it is closed here.
    if (m_impl->descriptor.assign(fd, error)) {
      close(fd);
      return;
    }
    m_impl->changed = std::move(changed);
    m_impl->failed = std::move(failed);
    m_impl->closed = false;
    ++m_impl->opening;
    m_impl->Wait();
  });
  return Normalised(error);
}

void AddressWatch::Close() {
  m_context.RunOnLoop([&] {
    m_impl->closed = true;
    m_impl->changed = nullptr;
    m_impl->failed = nullptr;
    asio::error_code ignored;
    m_impl->descriptor.close(ignored);
  });
}

}  // namespace lx::net
