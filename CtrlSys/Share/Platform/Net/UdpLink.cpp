#include "Platform/Net/UdpLink.h"

#include <algorithm>

namespace lx::net {

UdpLink::UdpLink(IoContext& context) : m_socket(context) {}

UdpLink::~UdpLink() { Close(); }

std::error_code UdpLink::Open(const UdpOptions& options) {
  Close();
  if (const std::error_code failed = m_socket.Open(options)) return failed;
  {
    const std::lock_guard guard(m_lock);
    m_queue.clear();
    m_failedBy.clear();
    m_open = true;
  }
  m_socket.StartReceiving([this](const Datagram& datagram) { OnReceived(datagram); },
                          [this](const std::error_code& error) { OnFailed(error); });
  return {};
}

void UdpLink::Close() {
  m_socket.Close();  // no handler runs once this returns
  {
    const std::lock_guard guard(m_lock);
    m_queue.clear();
    m_open = false;
  }
  m_changed.notify_all();
}

std::error_code UdpLink::SendTo(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to) {
  if (!m_open) return std::make_error_code(std::errc::bad_file_descriptor);
  return m_socket.SendTo(bytes, to);
}

UdpLink::Read UdpLink::Receive(std::span<std::uint8_t> buffer, std::size_t& size, Clock::time_point deadline) {
  Ipv4Endpoint from;
  return Receive(buffer, size, from, deadline);
}

UdpLink::Read UdpLink::Receive(std::span<std::uint8_t> buffer, std::size_t& size, Ipv4Endpoint& from,
                               Clock::time_point deadline) {
  std::unique_lock guard(m_lock);
  m_changed.wait_until(guard, deadline, [&] { return !m_queue.empty() || m_failedBy || !m_open; });
  if (!m_queue.empty()) {
    const Queued& datagram = m_queue.front();
    size = datagram.bytes.size();
    from = datagram.from;
    std::copy_n(datagram.bytes.begin(), std::min(size, buffer.size()), buffer.begin());
    m_queue.pop_front();
    return Read::kData;
  }
  return m_failedBy || !m_open ? Read::kFailed : Read::kTimedOut;
}

std::error_code UdpLink::FailedBy() const {
  const std::lock_guard guard(m_lock);
  return m_failedBy;
}

Ipv4Endpoint UdpLink::Local() const { return m_open ? m_socket.LocalEndpoint() : Ipv4Endpoint{}; }

void UdpLink::OnReceived(const Datagram& datagram) {
  {
    const std::lock_guard guard(m_lock);
    if (m_queue.size() >= kQueueLimit) {
      ++m_dropped;
      return;
    }
    m_queue.push_back({datagram.from, {datagram.bytes.begin(), datagram.bytes.end()}});
  }
  m_changed.notify_all();
}

void UdpLink::OnFailed(const std::error_code& error) {
  {
    const std::lock_guard guard(m_lock);
    m_failedBy = error;
  }
  m_changed.notify_all();
}

}  // namespace lx::net
