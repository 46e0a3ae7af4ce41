/*
 * Turns a connection that reports by callback into calls that block. OnReceived and OnClosed
 * change m_input and m_open under m_lock and signal m_changed, on which ReceiveExact waits in the
 * caller's thread. Connect starts from a closed link and marks it open before any handler can run.
 * Sending on the connection and closing it happen after m_lock is released.
 */
#include "RtrProtocolFramework/TcpRouterLink.h"

#include <cstring>
#include <future>
#include <vector>

#include "Platform/Net/TcpConnection.h"

namespace lx::rtrprotocol {
namespace {

// An IPv4 address as it lies in memory in network order, in host order.
std::uint32_t HostOrder(std::uint32_t networkOrder) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  // Built byte by byte, so the result does not depend on the machine's byte order: the bytes 1, 2,
  // 3, 4 in memory give 0x01020304.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

CTcpRouterLink::CTcpRouterLink(Overflow overflow) : m_overflow(overflow) {
  m_io.Start();
  m_client = std::make_unique<lx::net::TcpClient>(m_io);
}

CTcpRouterLink::~CTcpRouterLink() {
  Close();
  // The client was built on m_io, so it goes before m_io is stopped.
  m_client.reset();
  m_io.Stop();
}

std::error_code CTcpRouterLink::Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds deadline) {
  Close();
  std::promise<std::pair<std::error_code, std::shared_ptr<lx::net::TcpConnection>>> done;
  auto outcome = done.get_future();
  // The callback writes to `done` in this stack frame, so the function must not return before the
  // outcome is in.
  m_client->Connect({HostOrder(address), port}, deadline,
                    [&done](const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection) {
                      done.set_value({error, std::move(connection)});
                    });
  auto [error, connection] = outcome.get();
  if (error || !connection) return error ? error : std::make_error_code(std::errc::not_connected);
  {
    const std::lock_guard guard(m_lock);
    m_input.clear();
    m_heldBack = false;
    m_connection = connection;
    m_open = true;
  }
  connection->Start({[this](std::span<const std::uint8_t> bytes) { OnReceived(bytes); },
                     [this](const std::error_code&) { OnClosed(); }});
  return {};
}

bool CTcpRouterLink::Close() {
  std::shared_ptr<lx::net::TcpConnection> connection;
  {
    const std::lock_guard guard(m_lock);
    connection.swap(m_connection);
    m_open = false;
  }
  m_changed.notify_all();
  if (!connection) return false;
  connection->Close();  // no handler of it runs once this returns
  return true;
}

bool CTcpRouterLink::Send(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<lx::net::TcpConnection> connection;
  {
    const std::lock_guard guard(m_lock);
    // The copied pointer keeps the connection alive during the send, even if Close or OnClosed
    // drops m_connection meanwhile.
    connection = m_connection;
  }
  return connection && connection->Send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

CTcpRouterLink::Read CTcpRouterLink::ReceiveExact(std::span<std::uint8_t> buffer, Clock::time_point deadline) {
  std::unique_lock guard(m_lock);
  const bool arrived = m_changed.wait_until(guard, deadline, [&] { return m_input.size() >= buffer.size() || !m_open; });
  // Looked at before the closed state, so bytes that arrived in full before the end are still
  // delivered. A shortfall takes nothing: with 3 of 5 bytes at the deadline the answer is
  // kTimedOut and the 3 stay.
  if (m_input.size() >= buffer.size()) {
    std::copy_n(m_input.begin(), buffer.size(), buffer.begin());
    m_input.erase(m_input.begin(), m_input.begin() + static_cast<std::ptrdiff_t>(buffer.size()));
    // Resuming at half the limit, not just below it, keeps small reads from switching between
    // pause and resume.
    if (m_heldBack && m_input.size() <= kInputLimit / 2 && m_connection) {
      m_heldBack = false;
      m_connection->ResumeReading();
    }
    return Read::kData;
  }
  return arrived ? Read::kClosed : Read::kTimedOut;
}

void CTcpRouterLink::DropInput() {
  const std::lock_guard guard(m_lock);
  m_input.clear();
}

void CTcpRouterLink::OnReceived(std::span<const std::uint8_t> bytes) {
  std::shared_ptr<lx::net::TcpConnection> flooded;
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
      flooded.swap(m_connection);
      m_open = false;
      m_input.clear();
      ++m_floodCloses;
    } else {
      m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    }
  }
  m_changed.notify_all();
  if (flooded) flooded->Close();
}

void CTcpRouterLink::OnClosed() {
  {
    const std::lock_guard guard(m_lock);
    m_connection.reset();
    m_open = false;
  }
  m_changed.notify_all();
}

}  // namespace lx::rtrprotocol
