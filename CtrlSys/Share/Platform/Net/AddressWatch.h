// lx::net::AddressWatch: tells its owner, on the loop thread, that an IPv4 address was added to
// or removed from one of the host's adapters (rtnetlink), so that it looks again at
// GetAdapterIpv4Addresses when something changed rather than every so often. Several changes
// may come as one call, and changes the system could not queue for the watch (its buffer full)
// are told as a change too.
#pragma once

#include <functional>
#include <memory>
#include <system_error>

#include "Platform/Net/IoContext.h"

namespace lx::net {

class AddressWatch {
 public:
  using Changed = std::function<void()>;
  using Failed = std::function<void(const std::error_code& error)>;

  explicit AddressWatch(IoContext& context);
  // Closes: no handler runs after the destructor returns.
  ~AddressWatch();
  AddressWatch(const AddressWatch&) = delete;
  AddressWatch& operator=(const AddressWatch&) = delete;

  // Watches the network namespace of the calling thread until Close, or until a receive error,
  // which goes to `failed` once and ends the watch. A watch already open is closed first.
  std::error_code Open(Changed changed, Failed failed);
  void Close();

  struct Impl;

 private:
  IoContext& m_context;
  std::shared_ptr<Impl> m_impl;
};

}  // namespace lx::net
