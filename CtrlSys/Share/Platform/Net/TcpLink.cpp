/*
 * Gives blocking callers a byte stream on top of the asynchronous TcpConnection. Handlers on the
 * loop thread append to m_input or record the end under m_lock, then signal m_changed, on which
 * Flush and the receive calls wait with a deadline. Connect and Adopt first close the connection
 * held before, and the handlers point back at this object, so a connection must be closed before
 * the link goes away. Calls that wait for the loop are made without m_lock, because a handler on
 * the loop may be waiting for that lock.
 */
#include "Platform/Net/TcpLink.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace lx::net {
namespace {

// An IPv4 address as it lies in memory in network order, in host order.
std::uint32_t HostOrder(std::uint32_t networkOrder) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

TcpLink::TcpLink(Overflow overflow, PeerEnd peerEnd, IoContext& context)
    : m_overflow(overflow), m_peerEnd(peerEnd), m_client(std::make_unique<TcpClient>(context)) {}

TcpLink::~TcpLink() {
  Close();
  m_client.reset();
}

std::error_code TcpLink::Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds deadline,
                                 const TcpOptions& options) {
  Close();
  auto [error, connection] = m_client->ConnectAndWait({HostOrder(address), port}, deadline);
  if (error) return error;
  // Options are set before Adopt starts the reading, so a connection that refuses one is dropped
  // before any input arrives.
  if (const std::error_code refused = connection->SetOptions(options)) {
    connection->Close();
    return refused;
  }
  Adopt(std::move(connection));
  return {};
}

void TcpLink::Adopt(std::shared_ptr<TcpConnection> connection) {
  Close();
  {
    // The state is reset before Start, since the first handler can run on the loop before Start
    // has returned; clearing it later could lose fresh input.
    const std::lock_guard guard(m_lock);
    m_input.clear();
    m_heldBack = false;
    m_inputEnded = false;
    m_connection = connection;
    m_closedBy.clear();
    m_open = true;
  }
  TcpConnection::Handlers handlers{[this](std::span<const std::uint8_t> bytes) { OnReceived(bytes); },
                                   [this](const std::error_code& why) { OnClosed(why); }, nullptr,
                                   [this] { OnDrained(); }};
  if (m_peerEnd == PeerEnd::kEndsInput) handlers.inputEnded = [this] { OnInputEnded(); };
  connection->Start(std::move(handlers));
}

// Takes the connection out under the lock, so that of two concurrent calls only one gets it and
// returns true. Input already received is kept and can still be read.
bool TcpLink::Close() {
  std::shared_ptr<TcpConnection> connection;
  {
    const std::lock_guard guard(m_lock);
    connection.swap(m_connection);
    m_closedBy.clear();
    m_open = false;
  }
  m_changed.notify_all();
  if (!connection) return false;
  connection->Close();  // no handler of it runs once this returns
  return true;
}

bool TcpLink::Send(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<TcpConnection> connection;
  {
    const std::lock_guard guard(m_lock);
    // The copy keeps the connection alive if another thread closes the link during the send.
    connection = m_connection;
  }
  return connection && connection->Send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// True only when the queue has gone to the system, which does not mean that the peer has it; a
// passed deadline with bytes left or a closed link gives false.
bool TcpLink::Flush(Clock::time_point deadline) {
  std::unique_lock guard(m_lock);
  m_changed.wait_until(guard, deadline, [&] { return !m_connection || m_connection->QueuedBytes() == 0; });
  return m_connection && m_connection->QueuedBytes() == 0;
}

// Takes all or nothing: if 8 bytes are wanted and 5 have come by the deadline, the 5 stay in
// m_input for the next call.
TcpLink::Read TcpLink::ReceiveExact(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  std::size_t taken = 0;
  return Take(buffer, buffer.size(), deadline, taken);
}

TcpLink::Read TcpLink::ReceiveSome(std::span<std::uint8_t> buffer, Clock::time_point deadline, std::size_t& received) {
  received = 0;
  // One byte is enough to return, and an empty buffer asks for none, so it succeeds at once with 0
  // received.
  return Take(buffer, std::min<std::size_t>(buffer.size(), 1), deadline, received);
}

TcpLink::Read TcpLink::Take(std::span<std::uint8_t> buffer, std::size_t least, Clock::time_point deadline,
                            std::size_t& taken) {
  std::unique_lock guard(m_lock);
  const bool arrived =
      m_changed.wait_until(guard, deadline, [&] { return m_input.size() >= least || !m_open || m_inputEnded; });
  // Data is looked at before the closed state, so bytes that came before the end are still
  // delivered. Only when too few are left does the caller see kClosed.
  if (m_input.size() >= least) {
    taken = std::min(buffer.size(), m_input.size());
    std::copy_n(m_input.begin(), taken, buffer.begin());
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(taken));
    // Reading resumes at half the limit rather than just below it, so that small receives do not
    // switch the connection on and off each time. ResumeReading only posts to the loop, so it may
    // be called under the lock.
    if (m_heldBack && m_input.size() <= kInputLimit / 2 && m_connection) {
      m_heldBack = false;
      m_connection->ResumeReading();
    }
    return Read::kData;
  }
  return arrived ? Read::kClosed : Read::kTimedOut;
}

void TcpLink::DropInput() {
  const std::lock_guard guard(m_lock);
  m_input.clear();
}

void TcpLink::OnReceived(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<TcpConnection> flooded;
  {
    const std::lock_guard guard(m_lock);
    if (m_overflow == Overflow::kHoldBack) {
      // Past the bound by one read at most: the next waits until the input is read down.
      m_input.insert(m_input.end(), bytes.begin(), bytes.end());
      if (m_input.size() >= kInputLimit && m_connection) {
        m_heldBack = true;
        ++m_holdBacks;
        m_connection->PauseReading();
      }
    } else if (m_input.size() + bytes.size() > kInputLimit) {
      // Moved out under the lock but closed after it. That Close does not call OnClosed, so the
      // reason set on the next line is not overwritten.
      flooded.swap(m_connection);
      m_closedBy = std::make_error_code(std::errc::no_buffer_space);
      // Counted before the link reads as closed: whoever sees it closed sees why.
      ++m_floodCloses;
      m_open = false;
      m_input.clear();
    } else {
      m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    }
  }
  m_changed.notify_all();
  if (flooded) flooded->Close();
}

std::error_code TcpLink::ClosedBy() const {
  const std::lock_guard guard(m_lock);
  return m_closedBy;
}

Ipv4Endpoint TcpLink::Local() const {
  std::shared_ptr<TcpConnection> connection;
  {
    const std::lock_guard guard(m_lock);
    connection = m_connection;
  }
  return connection ? connection->Local() : Ipv4Endpoint{};
}

// m_open stays true, so Send goes on working, while a receive that needs more than is left stops
// waiting and returns kClosed.
void TcpLink::OnInputEnded() {
  {
    const std::lock_guard guard(m_lock);
    m_inputEnded = true;
  }
  m_changed.notify_all();
}

void TcpLink::OnDrained() {
  { const std::lock_guard guard(m_lock); }  // a Flush between its test and its wait is woken
  m_changed.notify_all();
}

void TcpLink::OnClosed(const std::error_code& why) {
  {
    const std::lock_guard guard(m_lock);
    // If this drops the last reference, the destructor's Close finds the connection already ended
    // and does nothing. m_input is left for the reader to finish.
    m_connection.reset();
    m_closedBy = why;
    m_open = false;
  }
  m_changed.notify_all();
}

}  // namespace lx::net
