/*
 * Opening a line builds a fresh ProBelReceiver and starts its reader: a thread polling the serial
 * port, or handlers on the network loop for TCP. Both readers pass their bytes through Received,
 * which copies them for a running capture and then feeds the receiver. When TCP ends, the reader
 * only sets a flag; the connection is replaced later, inside SendTcp. The protocol, the address
 * and the timeout factor must be set before opening, because the receiver and its reader take them
 * up at that point.
 */
#include "LxRtrProtocolProBelCO/ProBelTransport.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <thread>

#include "Platform/Net/TcpConnection.h"
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"
#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::probel {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kShortestEthernetForm = 12;
constexpr std::uint32_t kReceivePauseMs = 10;
constexpr auto kReconnectPause = std::chrono::milliseconds(10);
constexpr std::size_t kP2Read = 255;

std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
    text += ' ';
  }
  return text;
}

}  // namespace

std::optional<TcpAddress> ParseEthernetInitString(const std::string& initString) {
  if (initString.size() < kShortestEthernetForm || initString.find('E') == std::string::npos) return std::nullopt;
  const std::size_t colon = initString.find(':');
  // The address begins at index 2, so a colon before that would make the unsigned length colon - 2
  // wrap.
  if (colon == std::string::npos || colon < 2) return std::nullopt;
  TcpAddress result;
  in_addr address{};
  if (::inet_pton(AF_INET, initString.substr(2, colon - 2).c_str(), &address) != 1) return std::nullopt;
  result.address = address.s_addr;
  std::uint32_t port = 0;
  std::size_t at = colon + 1;
  // The bound on port ends the loop before the sum can overflow: for a long run of nines it stops
  // at 99999, which the next check refuses. Whatever follows the digits is ignored.
  for (; at < initString.size() && std::isdigit(static_cast<unsigned char>(initString[at])) && port <= 0xFFFF; ++at) {
    port = port * 10 + static_cast<std::uint32_t>(initString[at] - '0');
  }
  if (at == colon + 1 || port == 0 || port > 0xFFFF) return std::nullopt;
  result.port = static_cast<std::uint16_t>(port);
  return result;
}

RtrProBelTransport::RtrProBelTransport(CLogFileManager2& log, ProBelReportSink& sink, std::function<bool()> inactive)
    : m_log(log), m_sink(sink), m_inactive(std::move(inactive)) {
  m_io.Start();
  m_client = std::make_unique<lx::net::TcpClient>(m_io);
}

RtrProBelTransport::~RtrProBelTransport() {
  // The order matters: the connection's handlers use the receiver and must be finished first, the
  // client works on the loop, and the loop stops last.
  Close();
  m_client.reset();
  m_io.Stop();
}

bool RtrProBelTransport::IsOpen() const {
  if (!m_isTcp) return m_serial.IsOpen();
  std::lock_guard lock(m_connectionLock);
  // After the router closes the line, the pointer stays set until the next CloseTcp, so the
  // reader's flag has to be asked as well.
  return m_connection && !m_readerEnded.load();
}

std::shared_ptr<lx::net::TcpConnection> RtrProBelTransport::Connection() {
  std::lock_guard lock(m_connectionLock);
  // The returned copy keeps the connection alive for a sender even if CloseTcp takes it out of the
  // member meanwhile.
  return m_connection;
}

void RtrProBelTransport::StartReceiver(const std::shared_ptr<lx::net::TcpConnection>& connection) {
  // The acknowledgement goes out on the line it answers: a connection made again later is not
  // sent the answer to something the earlier one carried.
  std::weak_ptr<lx::net::TcpConnection> line = connection;
  const auto acknowledge = [this, line](bool ack) {
    // A standby controller still reads and reports what arrives; only its answers are held back.
    if (m_inactive && m_inactive()) return;
    const swp::Bytes reply = swp::P8Acknowledgement(ack);
    if (m_isTcp) {
      if (const auto tcp = line.lock()) tcp->Send(reply);
    } else {
      m_serial.Send(reply);
    }
  };
  // A new receiver starts with empty reassemblers, so half a message from the earlier line cannot
  // join the first bytes of this one. The earlier reader must have ended before this, since it
  // uses the object being replaced.
  m_receiver = std::make_unique<ProBelReceiver>(m_swp08, m_sink, acknowledge, &m_log);
  // Cleared before reading starts; done afterwards, it could overwrite the flag of a connection
  // that ended at once.
  m_readerEnded = false;
  if (!connection) {
    m_thread = std::make_unique<StoppableThread>([this](Event& stop) { SerialReceiveLoop(stop); });
    return;
  }
  connection->Start({[this](std::span<const std::uint8_t> bytes) { Received(bytes); },
                     [this](const std::error_code& why) { TcpEnded(why); }});
}

void RtrProBelTransport::Received(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(m_captureLock);
    // A chunk that would take the capture past kMaxCapture is left out whole, but it still reaches
    // the receiver below.
    if (m_capturing && m_capture.size() + bytes.size() <= kMaxCapture) {
      m_capture.insert(m_capture.end(), bytes.begin(), bytes.end());
      m_captured.notify_all();
    }
  }
  // Fed after the capture lock is released, so the sink's work does not hold up a thread in
  // WaitCaptured.
  m_receiver->Feed(bytes);
}

void RtrProBelTransport::TcpEnded(const std::error_code& why) {
  if (lx::net::IsEndOfStream(why)) {
    m_log.Log(llmLxWarnings, "Pro-Bel RTR Async Thread: Ethernet RX loop: recv, closed gracefully by " +
                                 rtrprotocol::DottedRouterAddress(m_tcp.address));
  } else {
    m_log.Log(llmLxWarnings, "Pro-Bel RTR Async Thread: Ethernet RX loop: recv, SOCKET_ERROR " + std::to_string(why.value()));
  }
  m_log.Log(llmLxWarnings, "Pro-Bel RTR Async Thread: socket closed by remote host.");
  m_readerEnded = true;
}

void RtrProBelTransport::SerialReceiveLoop(Event& stop) {
  // Only SW-P-08 waits are stretched: factor 3 gives 150 ms reads and a 3000 ms quiet limit, while
  // factor 0 or SW-P-02 keeps 50 ms and 1000 ms.
  const std::uint32_t factor = m_swp08 && m_timeoutFactor > 0 ? m_timeoutFactor : 1;
  const auto quietLimit = std::chrono::milliseconds(kFrameByteWaitMs * factor);
  std::array<std::uint8_t, kP2Read> buffer{};
  auto lastByte = Clock::now();
  while (!stop.IsSet()) {
    std::size_t received = 0;
    if (m_serial.Read(buffer, received, kSerialReadMs * factor) && received > 0) {
      Received(std::span(buffer.data(), received));
      lastByte = Clock::now();
    } else if (Clock::now() - lastByte >= quietLimit) {
      m_receiver->LineQuiet();
      // Restarting the clock makes LineQuiet run once per quiet period instead of on every pass
      // after the limit.
      lastByte = Clock::now();
    }
    stop.Wait(kReceivePauseMs);  // lets a send in between two reads
  }
  m_log.Log(llmLxWarnings, "Serial Async Process terminated");
}

bool RtrProBelTransport::OpenSerial(const CRtrProtocolBaseSerial& settings) {
  if (m_isTcp) return false;
  Close();
  if (!m_serial.Open(settings)) return false;
  StartReceiver(nullptr);
  m_log.Log(llmLxSystemEvents, "RtrProbelTransport Serial Async Thread Created Successfully");
  return true;
}

bool RtrProBelTransport::OpenEthernet(std::chrono::milliseconds connectTimeout) {
  // The old connection's handlers must be finished before StartReceiver replaces the receiver they
  // feed.
  CloseTcp();
  // The address is stored in network order, while the client is given it in host order.
  auto [error, connection] = m_client->ConnectAndWait({ntohl(m_tcp.address), m_tcp.port}, connectTimeout);
  if (error) {
    // A timeout returns false without this log line; other errors are logged with their reason.
    if (error != std::errc::timed_out) {
      m_log.Log(llmLxErrors, "RtrProBelTransport OpenEthernet caught a socket exception opening the async socket to " +
                                 rtrprotocol::DottedRouterAddress(m_tcp.address) + ". Error: " + error.message());
    }
    return false;
  }
  {
    std::lock_guard lock(m_connectionLock);
    m_connection = connection;
  }
  StartReceiver(connection);
  m_log.Log(llmLxSystemEvents, "RtrProBelTransport OpenEthernet async thread created succefully.");
  return true;
}

void RtrProBelTransport::CloseTcp() {
  std::shared_ptr<lx::net::TcpConnection> connection;
  {
    std::lock_guard lock(m_connectionLock);
    // Taken out under the lock but closed outside it, so that IsOpen and Connection are not
    // blocked while Close waits for handlers.
    connection.swap(m_connection);
  }
  if (connection) connection->Close();  // none of its handlers runs once this returns
  m_readerEnded = true;
}

void RtrProBelTransport::Close() {
  if (m_isTcp) {
    CloseTcp();
    return;
  }
  // The receive thread goes first because its loop reads the port closed next.
  m_thread.reset();
  m_serial.Close();
}

bool RtrProBelTransport::Send(std::span<const std::uint8_t> bytes) {
  const bool sent = m_isTcp ? SendTcp(bytes) : m_serial.Send(bytes);
  if (m_log.IsLevelEnabled(llmLxVerboseDebug)) m_log.Log(llmLxVerboseDebug, "Sent: " + Hex(bytes));
  return sent;
}

bool RtrProBelTransport::SendTcp(std::span<const std::uint8_t> bytes) {
  // Two limits apply. Connects refused at once end at the fifteenth failure, after about 140 ms of
  // pauses, while a connect that hangs can use up the whole deadline. A successful reconnect does
  // not count as a failure, so if sends keep failing after it, only the deadline ends the loop.
  const auto deadline = Clock::now() + kSendDeadline;
  for (int failedReconnects = 0;;) {
    if (const auto connection = Connection(); connection && IsOpen()) {
      if (connection->Send(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // Closed by the router or by the failed send: connected again, with a reader of its own.
    if (OpenEthernet(std::min(left, kConnectTimeout))) continue;
    m_log.Log(llmLxWarnings, "RtrProBelTransport::Send, invalid socket, sleeping 10ms.");
    if (++failedReconnects >= kReconnectAttempts) return false;
    std::this_thread::sleep_for(kReconnectPause);
  }
}

void RtrProBelTransport::BeginCapture() {
  std::lock_guard lock(m_captureLock);
  // Capturing has to begin before the request is sent, or the start of the reply may be missed;
  // bytes of an earlier exchange are dropped here.
  m_capture.clear();
  m_capturing = true;
}

std::vector<std::uint8_t> RtrProBelTransport::WaitCaptured(
    const std::function<bool(std::span<const std::uint8_t>)>& done, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_captureLock);
  // The predicate runs with the capture lock held, so it must not call the capture methods. After
  // a timeout the caller gets whatever has arrived, possibly nothing, and has to check it again.
  m_captured.wait_for(lock, timeout, [&] { return done(m_capture); });
  return m_capture;
}

void RtrProBelTransport::EndCapture() {
  std::lock_guard lock(m_captureLock);
  m_capturing = false;
  m_capture.clear();
}

}  // namespace lx::probel
