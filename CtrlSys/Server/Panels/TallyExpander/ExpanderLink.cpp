/*
 * Keeps one TCP connection whose handlers run on the network loop while other threads connect,
 * send, read and disconnect. Connect gets a connection from Attempt, stores it under a new
 * generation number and only then starts it; OnReceived and OnClosed drop whatever carries an
 * older number. Received bytes gather in m_input until Read takes them, and a close by the device
 * is just noted, so that Read can hand out the remaining bytes first. m_lock is released before
 * the connection's Close or Send is called.
 */
#include "ExpanderLink.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <utility>
#include <vector>

#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel::tallyexp {

namespace {

constexpr std::size_t kReadBytes = 512;

// How a connection attempt ended, filled on the loop thread.
struct ConnectAttempt {
  std::mutex lock;
  std::error_code error;
  std::shared_ptr<lx::net::TcpConnection> connection;
  lx::Event done{true};
};

}  // namespace

std::string DottedAddress(std::uint32_t address) {
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

bool TcpConnects(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs) {
  lx::net::TcpClient client(lx::net::SharedIoContext());
  // The handler refers to this local, which works because get() below keeps the function from
  // returning before the value is set.
  std::promise<bool> done;
  auto connected = done.get_future();
  client.Connect({ntohl(address), port}, std::chrono::milliseconds(timeoutMs),
                 [&done](const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection) {
                   done.set_value(!error && connection != nullptr);  // the connection closes as it goes
                 });
  return connected.get();
}

CExpanderLink::CExpanderLink(CLogFileManager2* log, std::uint32_t address, std::uint16_t port,
                             lx::net::IoContext& context)
    : m_log(log), m_address(address), m_port(port), m_dotted(DottedAddress(address)), m_client(context) {}

CExpanderLink::~CExpanderLink() {
  if (const auto connection = TakeConnection()) connection->Close();
}

void CExpanderLink::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log && m_log->IsLevelEnabled(level)) m_log->Log(level, text);
}

void CExpanderLink::LogSocketError(int wsaError) const {
  Log(wsaError == WSAECONNREFUSED ? llmLxDebug : llmLxSystemEvents,
      "Socket error [" + std::to_string(wsaError) + "] connecting to tally expander at " + m_dotted + ".");
}

bool CExpanderLink::Connect(std::uint32_t timeoutMs, lx::Event& stop) {
  // Besides closing the old connection, this empties the input and clears both flags, so the new
  // connection starts with nothing left over.
  Disconnect();
  Log(llmLxAllEvents, "Attempting to connect to Tally Expander at " + m_dotted + ".");
  const std::shared_ptr<lx::net::TcpConnection> connection = Attempt(timeoutMs, stop);
  if (!connection) return false;
  Log(llmLxSystemEvents, "Connected to tally expander at " + m_dotted + ".");
  std::uint64_t generation = 0;
  {
    const std::lock_guard guard(m_lock);
    m_connection = connection;
    generation = ++m_generation;
  }
  connection->Start({[this, generation](std::span<const std::uint8_t> bytes) { OnReceived(generation, bytes); },
                     [this, generation](const std::error_code&) { OnClosed(generation); }});
  return true;
}

std::shared_ptr<lx::net::TcpConnection> CExpanderLink::Attempt(std::uint32_t timeoutMs, lx::Event& stop) {
  // Shared with the handler, which may still run after a stop request has made this function
  // return.
  auto attempt = std::make_shared<ConnectAttempt>();
  m_client.Connect({ntohl(m_address), m_port}, std::chrono::milliseconds(timeoutMs),
                   [attempt](const std::error_code& error, std::shared_ptr<lx::net::TcpConnection> connection) {
                     {
                       const std::lock_guard guard(attempt->lock);
                       attempt->error = error;
                       attempt->connection = std::move(connection);
                     }
                     attempt->done.Set();
                   });
  // The wait has no time-out of its own: it relies on the client calling the handler once
  // timeoutMs is over. The stop event stands first, so index 0 means stop.
  if (lx::WaitForAny({&stop, &attempt->done}) == 0) {
    m_client.Cancel();  // a connection made meanwhile closes with the attempt
    LogSocketError(WSAETIMEDOUT);
    return nullptr;
  }
  const std::lock_guard guard(attempt->lock);
  if (!attempt->error && attempt->connection) return std::move(attempt->connection);
  // An attempt that ends with neither an error nor a connection is logged as not connected.
  LogSocketError(lx::WsaErrorFromErrno(attempt->error ? attempt->error.value() : ENOTCONN));
  return nullptr;
}

std::shared_ptr<lx::net::TcpConnection> CExpanderLink::TakeConnection(const lx::net::TcpConnection* expected) {
  const std::lock_guard guard(m_lock);
  // Compared under the lock, so that a sender whose connection failed cannot take out a newer one
  // made by another thread.
  if (expected != nullptr && m_connection.get() != expected) return nullptr;
  return TakeConnectionLocked();
}

std::shared_ptr<lx::net::TcpConnection> CExpanderLink::TakeConnectionLocked() {
  ++m_generation;  // what the connection's handlers still bring is stale
  m_input.clear();
  m_heldBack = false;
  m_peerClosed = false;
  return std::exchange(m_connection, nullptr);
}

void CExpanderLink::Disconnect() {
  const auto connection = TakeConnection();
  if (!connection) return;
  Log(llmLxSystemEvents, "Disconnecting from tally expander at " + m_dotted + ".");
  connection->Close();  // no handler of it runs once this returns
}

bool CExpanderLink::IsConnected() const {
  const std::lock_guard guard(m_lock);
  return m_connection != nullptr;
}

bool CExpanderLink::Send(std::string_view frame) {
  std::shared_ptr<lx::net::TcpConnection> connection;
  {
    // The lock covers just the copy. The shared pointer keeps the connection alive during the send
    // even if another thread disconnects.
    const std::lock_guard guard(m_lock);
    connection = m_connection;
  }
  if (!connection) return false;
  if (connection->Send(std::vector<std::uint8_t>(frame.begin(), frame.end()))) return true;
  // A frame left out would leave the device's state unknown: the connection is renewed instead.
  Log(llmLxSystemEvents, "A frame to tally expander at " + m_dotted + " could not be sent whole.");
  if (TakeConnection(connection.get())) connection->Close();  // unless renewed or closed meanwhile
  return false;
}

CExpanderLink::ReadResult CExpanderLink::Read(std::string* bytes) {
  std::shared_ptr<lx::net::TcpConnection> ended;
  {
    const std::lock_guard guard(m_lock);
    if (!m_connection) return ReadResult::kClosed;
    // Input comes before the closed flag, so the device's last bytes are read before kClosed is
    // reported.
    if (!m_input.empty()) {
      const std::size_t count = std::min(m_input.size(), kReadBytes);
      bytes->assign(m_input, 0, count);
      m_input.erase(0, count);
      // Reading pauses at 65536 bytes and resumes at 32768 or fewer; the gap keeps it from
      // switching at every read. From exactly 65536, with nothing more arriving, that takes 64
      // reads of 512 bytes.
      if (m_heldBack && m_input.size() <= kInputLimit / 2) {
        m_heldBack = false;
        m_connection->ResumeReading();
      }
      return ReadResult::kData;
    }
    if (!m_peerClosed) return ReadResult::kNoData;
    // The locked variant is needed here, since m_lock is already held and a std::mutex cannot be
    // locked twice by one thread.
    ended = TakeConnectionLocked();
  }
  Log(llmLxSystemEvents, "Tally expander at " + m_dotted + " closed the connection.");
  ended->Close();
  return ReadResult::kClosed;
}

void CExpanderLink::OnReceived(std::uint64_t generation, std::span<const std::uint8_t> bytes) {
  const std::lock_guard guard(m_lock);
  if (generation != m_generation) return;
  m_input.append(bytes.begin(), bytes.end());
  // Tested after appending: bytes already delivered are kept, so the input can exceed the limit by
  // part of a delivery.
  if (m_input.size() >= kInputLimit && !m_heldBack && m_connection) {
    m_heldBack = true;
    m_connection->PauseReading();
  }
}

void CExpanderLink::OnClosed(std::uint64_t generation) {
  const std::lock_guard guard(m_lock);
  // The connection stays in place until Read has emptied the input and takes it out, so
  // IsConnected remains true until then.
  if (generation == m_generation) m_peerClosed = true;
}

}  // namespace lx::panel::tallyexp
