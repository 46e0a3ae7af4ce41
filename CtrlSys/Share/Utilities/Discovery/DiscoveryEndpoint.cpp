/*
 * Sends and receives discovery datagrams on one socket, whose pending receive is renewed by its
 * own handler on the endpoint's thread. Replies heard there go into a shared answer list under the
 * lock, while the caller of a query sleeps and then copies the list. Requests heard are answered
 * from the same thread once a device type is set. The configuration tool's class sits on top,
 * repeats unicast queries and judges the collected answers; its Init must come before the type
 * lookups.
 */
#include "Utilities/Discovery/DiscoveryEndpoint.h"

#include <algorithm>

#include "Platform/Net/AdapterAddresses.h"

namespace lx::discovery {

namespace {
std::uint32_t HostOrder(std::uint32_t networkOrder) { return asio::detail::socket_ops::network_to_host_long(networkOrder); }
}  // namespace

DiscoveryEndpoint::~DiscoveryEndpoint() {
  if (!m_thread.joinable()) return;
  // Closing on the endpoint's thread keeps the socket to one thread and cancels the pending
  // receive. With no work left, run() returns and the join can finish.
  asio::post(m_io, [this] {
    asio::error_code ignored;
    m_socket.close(ignored);
  });
  m_thread.join();
}

bool DiscoveryEndpoint::StartResponder(std::uint16_t port) { return Start(port); }
bool DiscoveryEndpoint::StartQuerier() { return Start(0); }

bool DiscoveryEndpoint::Start(std::uint16_t port) {
  if (m_thread.joinable()) return true;
  asio::error_code error;
  m_socket.open(asio::ip::udp::v4(), error);
  // Without this option the system refuses to send to a broadcast address.
  if (!error) m_socket.set_option(asio::socket_base::broadcast(true), error);
  // Port 0, as the querier passes it, lets the system pick a free port.
  if (!error) m_socket.bind({asio::ip::address_v4::any(), port}, error);
  if (error) {
    // Closed again so that a later start, perhaps with another port, can open the socket afresh.
    m_socket.close(error);
    return false;
  }
  // Must be queued before the thread starts: run() returns at once when it finds no work.
  Receive();
  m_thread = std::thread([this] { m_io.run(); });
  return true;
}

void DiscoveryEndpoint::SetOwnDeviceType(std::uint32_t type) {
  std::lock_guard guard(m_lock);
  m_ownDeviceType = type;
}

void DiscoveryEndpoint::Receive() {
  // One receive is pending at a time, so the buffer and sender stay unchanged while a message is
  // handled. The buffer is one byte larger than the longest valid datagram: an oversized one
  // arrives as 512 bytes and is refused instead of passing as a cut-off 511.
  m_socket.async_receive_from(asio::buffer(m_buffer), m_sender, [this](const asio::error_code& error, std::size_t n) {
    // Other errors fall through to the next receive, so one failed receive does not end the
    // listening.
    if (error == asio::error::operation_aborted || !m_socket.is_open()) return;
    if (!error) {
      if (const auto message = DecodeDatagram(std::span(m_buffer.data(), n))) Handle(*message, m_sender);
    }
    Receive();
  });
}

void DiscoveryEndpoint::Handle(const DiscoveryMessage& message, const asio::ip::udp::endpoint& from) {
  if (!from.address().is_v4()) return;
  const std::uint32_t address = from.address().to_v4().to_uint();
  std::lock_guard guard(m_lock);
  if (message.isReply) {
    const bool known = std::any_of(m_answers.begin(), m_answers.end(),
                                   [&](const DiscoveryAnswer& a) { return a.address == address; });
    if (!known && m_answers.size() < kMaxAnswers) m_answers.push_back({address, message.flag, message.deviceType});
    return;
  }
  if (m_ownDeviceType == 0) return;
  const std::vector<std::uint8_t> reply = EncodeReply(++m_sequence, message.sequence, m_ownDeviceType);
  asio::error_code ignored;  // a reply that cannot be sent is simply not heard
  m_socket.send_to(asio::buffer(reply), from, 0, ignored);
}

void DiscoveryEndpoint::SendTo(std::vector<std::uint8_t> bytes, const asio::ip::udp::endpoint& to) {
  // Every socket operation runs on the endpoint's own thread.
  asio::post(m_io, [this, bytes = std::move(bytes), to] {
    asio::error_code ignored;
    m_socket.send_to(asio::buffer(bytes), to, 0, ignored);
  });
}

// Run one query at a time per endpoint, since each one clears the shared answers. It blocks for
// the whole wait, even when the endpoint was not started and nothing is sent.
std::vector<DiscoveryAnswer> DiscoveryEndpoint::Query(std::uint32_t address, std::chrono::milliseconds wait,
                                                      std::uint16_t port) {
  std::vector<std::uint8_t> request;
  {
    // The lock ends before the sleep; held longer, it would keep the receive thread from storing
    // answers.
    std::lock_guard guard(m_lock);
    m_answers.clear();
    request = EncodeRequest(++m_sequence);
  }
  if (m_thread.joinable()) SendTo(std::move(request), {asio::ip::address_v4(address), port});
  // Answers are collected for the whole wait: a broadcast may bring many.
  std::this_thread::sleep_for(wait);
  std::lock_guard guard(m_lock);
  return m_answers;
}

std::vector<DiscoveryAnswer> DiscoveryEndpoint::QueryAllNetworks(std::chrono::milliseconds wait) {
  std::vector<DiscoveryAnswer> all;
  const auto adapters = lx::GetAdapterIpv4Addresses();
  if (!adapters) return all;
  for (const lx::AdapterIpv4Address& adapter : *adapters) {
    if (adapter.address == 0) continue;
    const std::uint32_t broadcast = HostOrder(adapter.address) | ~HostOrder(adapter.netmask);
    for (const DiscoveryAnswer& answer : Query(broadcast, wait)) {
      if (all.size() < kMaxAnswers) all.push_back(answer);
    }
  }
  return all;
}

void CLxepDeviceDiscovery::Init(std::chrono::milliseconds wait, int attempts) {
  if (m_initialised) return;
  m_initialised = true;
  m_endpoint.StartQuerier();
  m_wait = wait;
  m_attempts = attempts;
}

bool CLxepDeviceDiscovery::Ask(std::uint32_t address) {
  m_results.clear();
  // An unanswered address costs the full wait for each attempt, so three attempts of 150 ms block
  // for about 450 ms.
  for (int attempt = 0; attempt < m_attempts && m_results.empty(); ++attempt) {
    m_results = m_endpoint.Query(address, m_wait);
  }
  return !m_results.empty();
}

bool CLxepDeviceDiscovery::GetDeviceType(std::uint32_t address, std::uint32_t& type) {
  type = 0;
  // The order matters: front() is reached only after Ask has returned true, when there is at least
  // one answer.
  if (!m_initialised || address == 0 || !Ask(address) || m_results.front().flag != 1) return false;
  type = m_results.front().deviceType;
  return true;
}

bool CLxepDeviceDiscovery::IsDeviceType(std::uint32_t address, std::uint32_t type, bool& match) {
  std::uint32_t found = 0;
  // False covers both no valid answer and a different type.
  match = GetDeviceType(address, found) && found == type;
  return match;
}

bool CLxepDeviceDiscovery::FindDeviceType(std::uint32_t address, const std::vector<std::uint32_t>& types,
                                          std::size_t& index) {
  index = static_cast<std::size_t>(-1);
  if (!m_initialised || address == 0 || !Ask(address)) return false;
  for (const DiscoveryAnswer& answer : m_results) {
    if (answer.flag != 1) continue;
    const auto hit = std::find(types.begin(), types.end(), answer.deviceType);
    if (hit == types.end()) continue;
    // The position is in the caller's list, not among the answers: type 144 looked up in {145,
    // 144} gives 1.
    index = static_cast<std::size_t>(hit - types.begin());
    return true;
  }
  return false;
}

}  // namespace lx::discovery
