/*
 * Opens, uses and closes the one socket a connection holds, a TCP link or a UDP one as the mode
 * flag says. The Open overloads store the endpoints and end in OpenTcp(status) or OpenUdpSocket,
 * which alone set m_open; the closing calls end in CloseSocket, which alone clears it. TCP reads
 * pass through ReadTcp, whose outcome the callers turn into an exception or a status, while UDP
 * moves whole datagrams. System errors leave as Winsock numbers. The mode has to be chosen before
 * opening, because Open, Close and ReceiveExact branch on it.
 */
#include "Utilities/Comm/EnetConnection.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iomanip>

#include "Platform/Net/Ping.h"
#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Comm/TrafficLog.h"
#include "Utilities/Log/LogCaught.h"

namespace {

std::int32_t WsaOf(const std::error_code& error) { return lx::WsaErrorFromErrno(error.value()); }

// Keep-alive on, at the system's usual idle time, so that a peer that vanished is found in the
// end (the plug-ins poll their links and notice far sooner).
lx::net::TcpOptions KeepAlive() {
  lx::net::TcpOptions options;
  options.keepAliveIdle = std::chrono::hours(2);
  return options;
}

// Texts of a failed UDP open or receive.
std::string UdpFailureText(std::int32_t wsa) {
  if (wsa == WSAENETDOWN) return "Network is down.";
  if (wsa == WSAEHOSTDOWN || wsa == WSAEHOSTUNREACH) return "Host is down or unreachable.";
  return "Error creating UDP socket.";
}

std::string ConnectFailureText(std::int32_t wsa) {
  switch (wsa) {
    case WSAENETDOWN: return "Network is down.";
    case WSAETIMEDOUT: return "Connection attempt timed out. ";
    case WSAECONNREFUSED: return "Connection to host refused.";
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH: return "Host is down or unreachable.";
    default: return "Connection to host failed.";
  }
}

}  // namespace

// Virtual calls made here reach this class's own versions, as the derived part is already gone.
// Close follows the mode; CloseSocket then finds nothing left to do unless Close left a socket
// held. No exception may leave a destructor, so failures go to the log, which is therefore closed
// last.
CEnetConnection::~CEnetConnection() {
  try {
    Close();
    CloseSocket();
  } catch (const CSocketException& e) {
    if (m_log.is_open()) m_log << "Failed in release of WinSock Ref: " << e.GetText();
  } catch (...) {
    if (m_log.is_open()) m_log << lx::CaughtExceptionLine("~CEnetConnection()");
  }
  lx::comm::CloseTrafficLog(m_log);
}

bool CEnetConnection::IsLogging() const { return m_log.is_open(); }
void CEnetConnection::LogTimeStamp() { lx::comm::LogTrafficTimeStamp(m_log); }
bool CEnetConnection::OpenLog(const std::string& fileName) {
  return lx::comm::OpenTrafficLog(m_log, fileName);
}
void CEnetConnection::CloseLog() { lx::comm::CloseTrafficLog(m_log); }
// Changes the flag only; a socket already open stays as it is.
void CEnetConnection::SetTcpMode(bool tcp) { m_tcpMode = tcp; }

// Both addresses are kept in network order and the port in host order. Storing does not touch an
// open socket; the open that follows replaces it.
void CEnetConnection::StoreEndpoints(std::uint16_t port, std::uint32_t address,
                                     std::uint32_t localAddress) {
  m_port = port;
  m_address = address;
  m_localAddress = localAddress;
}

bool CEnetConnection::OpenTcp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenTcp(status);
}

bool CEnetConnection::OpenTcp(std::uint16_t port, CEnetConnectionStatus& status) {
  m_port = port;
  return OpenTcp(status);
}

bool CEnetConnection::OpenTcp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress) {
  StoreEndpoints(port, address, localAddress);
  return OpenTcp();
}

bool CEnetConnection::OpenTcp(CEnetConnectionStatus& status) {
  if (IsOpen()) {
    CloseTcp();
  }
  // The echo waits at most 500 ms, against 3000 ms for the connect below, so a silent host is
  // reported sooner. This failure carries code 0 because no socket call has failed.
  if (!lx::WorthConnecting(m_echo(m_address, kPingTimeoutMs), m_hostNotice)) {
    status.SetError("Host unreachable.", 0);
    return false;
  }
  const std::error_code failed =
      m_tcp.Connect(m_address, m_port, std::chrono::milliseconds(kConnectTimeoutMs), KeepAlive());
  if (failed) {
    const std::int32_t wsa = WsaOf(failed);
    status.SetError(ConnectFailureText(wsa), wsa);
    return false;
  }
  // Set only once the link is connected, so after a failed open IsOpen stays false. It must also
  // precede the log line, since GetLocalPort answers 0 while m_open is false.
  m_open = true;
  if (m_log.is_open()) m_log << "Opened Socket:  local port " << std::dec << GetLocalPort() << '\n';
  return true;
}

// The throwing form: it returns true or leaves through RaiseError, so its callers never see false.
bool CEnetConnection::OpenTcp() {
  CEnetConnectionStatus status;
  if (!OpenTcp(status)) {
    RaiseError(status.GetText(), status.GetErrorCode());
  }
  return true;
}

bool CEnetConnection::OpenUdp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress) {
  StoreEndpoints(port, address, localAddress);
  CEnetConnectionStatus status;
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdp(CEnetConnectionStatus& status) { return OpenUdpSocket(false, status); }

// Unlike OpenTcp(), this form does not throw on a failed open: it returns false and the status
// text is dropped.
bool CEnetConnection::OpenUdp() {
  CEnetConnectionStatus status;
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdpBound(std::uint16_t port, std::uint32_t address,
                                   std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenUdpSocket(true, status);
}

bool CEnetConnection::OpenUdpSocket(bool bound, CEnetConnectionStatus& status) {
  // Releases whichever link is held, in either mode, so that one connection never holds two
  // sockets.
  CloseSocket();
  lx::net::UdpOptions options;
  // The bound open takes the port in host order like every other use of the field.
  if (bound) options.local = {ntohl(m_localAddress), m_port};
  options.broadcast = true;
  options.largestDatagram = kMaxDatagram;
  if (const std::error_code failed = m_udp.Open(options)) {
    const std::int32_t wsa = WsaOf(failed);
    status.SetError(UdpFailureText(wsa), wsa);
    return false;
  }
  m_open = true;
  return true;
}

void CEnetConnection::LogWords(const char* label, const void* buffer, std::size_t bytes,
                               bool breakLines) {
  if (!m_log.is_open()) return;
  m_log << label << std::hex;
  const auto* p = static_cast<const unsigned char*>(buffer);
  // Only whole words are written: a buffer of 10 bytes logs two words and leaves out the last two
  // bytes. The memcpy allows for a buffer that is not aligned to 4.
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, p + i, 4);
    m_log << word << "  ";
    const std::size_t index = i / 4;
    if (breakLines && index % 16 == 0) m_log << '\n';
  }
  // The stream keeps its number base between calls, so decimal is restored for whatever is logged
  // next.
  m_log << std::dec << '\n';
}

bool CEnetConnection::SendTcp(const void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  if (!m_tcp.Send(std::span(static_cast<const std::uint8_t*>(buffer), length))) {
    // The cause is fetched before CloseTcp acts on the link. An orderly end by the peer has no
    // system error number of its own, so it is reported as WSAENOTCONN.
    const std::error_code why = m_tcp.ClosedBy();
    const std::int32_t wsa = why && !lx::net::IsEndOfStream(why) ? WsaOf(why) : WSAENOTCONN;
    LogWords("Failed to Send: ", buffer, length, false);
    CloseTcp();
    RaiseError("Send has failed.", wsa);
  }
  LogWords("Sent          : ", buffer, length, false);
  return true;
}

// Reads without closing or throwing; that is left to the caller. `wsa` is written only for
// kFailed, so callers start it at 0.
CEnetConnection::TcpRead CEnetConnection::ReadTcp(void* buffer, std::size_t count, std::uint32_t timeoutMs,
                                                  std::int32_t& wsa) {
  // One deadline covers all `count` bytes: data that trickles in does not extend the wait.
  const auto deadline = lx::net::TcpLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
  switch (m_tcp.ReceiveExact(std::span(static_cast<std::uint8_t*>(buffer), count), deadline)) {
    case lx::net::TcpLink::Read::kData: return TcpRead::kData;
    case lx::net::TcpLink::Read::kTimedOut: return TcpRead::kTimedOut;
    case lx::net::TcpLink::Read::kClosed: break;
  }
  const std::error_code why = m_tcp.ClosedBy();
  if (!why || lx::net::IsEndOfStream(why)) return TcpRead::kPeerClosed;
  wsa = WsaOf(why);
  return TcpRead::kFailed;
}

void CEnetConnection::ReadTcpOrThrow(void* buffer, std::size_t count, std::uint32_t timeoutMs) {
  std::int32_t wsa = 0;
  const TcpRead read = ReadTcp(buffer, count, timeoutMs, wsa);
  if (read == TcpRead::kData) return;
  // Part of the message may already have been consumed, so a later read would start in the middle
  // of it. Closing comes before the throw so that the handler finds IsOpen false. RaiseError does
  // not return, which is why the checks below need no else.
  CloseTcp();
  if (read == TcpRead::kTimedOut) RaiseError("Readable Socket State Check Failed. Closing socket.", -1);
  if (read == TcpRead::kPeerClosed) RaiseError("Receive TCP Msg. has failed. Socket has been closed", -1);
  RaiseError("Socket_error, receive TCP Msg. has failed. Socket closed", wsa);
}

bool CEnetConnection::ReceiveMessage(void* buffer, std::size_t size, std::uint32_t timeoutMs) {
  if (!IsOpen()) return false;
  auto* p = static_cast<std::uint8_t*>(buffer);
  // Any size other than the maximum is taken as the exact number of bytes to read; the maximum
  // means that the length is not known yet.
  if (size != lx::lxep::kMaxMessageBytes) {
    ReadTcpOrThrow(p, size, timeoutMs);
    LogWords("Received      : ", buffer, size, false);
    return true;
  }
  // A message ends only where its own length word says.
  constexpr std::size_t kThroughLength = 12;
  // The length is the third header word, at byte offset 8, so 12 bytes are enough to learn it. A
  // length word of 32, for example, leaves 20 bytes for the second read. Each read has the full
  // time-out, so a message may take up to twice `timeoutMs`.
  ReadTcpOrThrow(p, kThroughLength, timeoutMs);
  std::uint32_t length;
  std::memcpy(&length, p + 8, 4);
  length = ntohl(length);
  // The length counts the header too. The lower bound keeps the subtraction below from wrapping,
  // the upper one keeps the read inside the buffer.
  if (length < lx::lxep::kHeaderBytes || length > size) {
    // The rest of this message cannot be skipped reliably: the next read would take its tail
    // for a message of its own.
    CloseTcp();
    return false;
  }
  ReadTcpOrThrow(p + kThroughLength, length - kThroughLength, timeoutMs);
  LogWords("Received      : ", buffer, length, false);
  return true;
}

bool CEnetConnection::ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus& status,
                                   std::uint32_t timeoutMs) {
  if (!m_tcpMode) {
    return ReceiveUdp(buffer, count, status, timeoutMs);
  }
  if (!IsOpen()) return false;
  std::int32_t wsa = 0;
  const TcpRead read = ReadTcp(buffer, count, timeoutMs, wsa);
  if (read == TcpRead::kData) {
    LogWords("Received      : ", buffer, count, true);
    return true;
  }
  // Whatever part of the message came, the connection is gone.
  CloseTcp();
  // Only a system error throws here; a time-out or an end by the peer is reported in the status
  // with code -1.
  if (read == TcpRead::kFailed) RaiseError("Socket_error, receive TCP Msg. has failed. Socket closed", wsa);
  status.SetError(read == TcpRead::kTimedOut ? "Readable Socket State Check Failed. Closing socket."
                                             : "Receive TCP Msg. has failed. Socket has been closed",
                  -1);
  return false;
}

void CEnetConnection::CloseSocket() {
  if (!m_open) return;
  // Has to be read before m_open is cleared, as GetLocalPort gives 0 for a closed socket.
  const std::uint16_t local = GetLocalPort();
  m_open = false;
  m_tcp.Close();
  m_udp.Close();
  if (m_log.is_open()) m_log << "Closed Socket:  local port " << std::dec << local << '\n';
}

// True only when this call closed a connection. In UDP mode it does nothing, so shared paths such
// as SetAddress leave a UDP socket open.
bool CEnetConnection::CloseTcp() {
  if (!m_tcpMode || !IsOpen()) return false;
  CloseSocket();
  return true;
}

void CEnetConnection::CloseUdp() { CloseSocket(); }

bool CEnetConnection::IsOpen() const { return m_open; }

// m_open stays true until this side closes, while the link itself notices the peer's end; the
// difference between the two is the answer.
bool CEnetConnection::PeerEnded() const { return m_tcpMode && m_open && !m_tcp.IsOpen(); }

bool CEnetConnection::Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress,
                           CEnetConnectionStatus& status) {
  return m_tcpMode ? OpenTcp(port, address, localAddress, status)
                   : OpenUdp(port, address, localAddress, status);
}

bool CEnetConnection::Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress) {
  return m_tcpMode ? OpenTcp(port, address, localAddress) : OpenUdp(port, address, localAddress);
}

bool CEnetConnection::Open(CEnetConnectionStatus& status) {
  return m_tcpMode ? OpenTcp(status) : OpenUdp(status);
}

// How a failure shows depends on the mode: TCP throws CSocketException, UDP returns false.
bool CEnetConnection::Open() { return m_tcpMode ? OpenTcp() : OpenUdp(); }

void CEnetConnection::Close() {
  if (m_tcpMode) {
    CloseTcp();
  } else {
    CloseUdp();
  }
}

bool CEnetConnection::SendUdp(CEnetConnectionStatus& status, const void* buffer,
                              std::size_t length) {
  if (!IsOpen()) {
    status.SetError("Error sending UDP message.", WSAENOTSOCK);
    return false;
  }
  const std::size_t bytes = static_cast<std::uint16_t>(length);
  const std::error_code failed =
      m_udp.SendTo(std::span(static_cast<const std::uint8_t*>(buffer), bytes), {ntohl(m_address), m_port});
  if (failed) {
    status.SetError("Error sending UDP message.", WsaOf(failed));
    LogTraffic(kFailedToSend, buffer, bytes);
    return false;
  }
  LogTraffic(kSent, buffer, bytes);
  return true;
}

bool CEnetConnection::ReceiveUdp(void* buffer, std::size_t size, CEnetConnectionStatus& status,
                                 std::uint32_t timeoutMs) {
  if (!IsOpen()) {
    status.SetError("State Check Failed.", WSAENOTSOCK);
    return false;
  }
  const auto deadline = lx::net::UdpLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
  const std::span into(static_cast<std::uint8_t*>(buffer), std::min(size, kMaxDatagram));
  std::size_t length = 0;
  const lx::net::UdpLink::Read read = m_udp.Receive(into, length, deadline);
  NoteDroppedDatagrams();
  // A time-out leaves the socket open, so the caller can send again on it. A failed receive,
  // below, closes it.
  if (read == lx::net::UdpLink::Read::kTimedOut) {
    status.SetError("Readable Socket State Check Failed. Closing socket.", -1);
    return false;
  }
  if (read == lx::net::UdpLink::Read::kFailed) {
    const std::int32_t wsa = WsaOf(m_udp.FailedBy());
    CloseUdp();
    status.SetError(UdpFailureText(wsa), wsa);
    return false;
  }
  // Bounded by the buffer, so that neither the log nor LastDatagramSize goes beyond the bytes that
  // were stored.
  const std::size_t n = std::min(length, into.size());
  LogTraffic(kReceived, buffer, n);
  m_lastDatagram = n;
  // A datagram too short to be a reply gives false with the status unchanged, although its size
  // has been recorded.
  return n >= lx::lxep::kMinReplyBytes;
}

void CEnetConnection::NoteDroppedDatagrams() {
  const std::uint64_t dropped = m_udp.Dropped();
  if (dropped == m_droppedNoted) return;
  // The link's count is a running total, so only the increase is logged: with 3 noted and 5 now,
  // the line says 2. The total is noted even without a log, so a log opened later does not report
  // older drops.
  if (m_log.is_open()) m_log << "Datagrams dropped unread: " << std::dec << dropped - m_droppedNoted << '\n';
  m_droppedNoted = dropped;
}

void CEnetConnection::LogTraffic(int kind, const void* bytes, std::size_t count) {
  if (m_log.is_open()) lx::comm::WriteByteDump(m_log, kind, bytes, count);
}

void CEnetConnection::RaiseError(const std::string& text, std::int32_t code) {
  // The number is put into the text as well as passed on: code -1 appends " Error code returned
  // was: -1." and a line break.
  throw CSocketException(true, text + " Error code returned was: " + std::to_string(code) + ".\n",
                         code);
}

void CEnetConnection::SetAddress(std::uint32_t address) {
  if (address == m_address) return;
  // An open TCP connection still leads to the old peer, so it is closed. A UDP socket can stay,
  // because SendUdp reads m_address for each datagram.
  CloseTcp();
  m_address = address;
}

void CEnetConnection::SetPortAndAddress(std::uint16_t port, std::uint32_t address) {
  // A changed port alone closes nothing: TCP uses it at the next open, UDP at the next send.
  m_port = port;
  SetAddress(address);
}

std::uint16_t CEnetConnection::GetLocalPort() const {
  if (!IsOpen()) return 0;
  return m_tcp.IsOpen() ? m_tcp.Local().port : m_udp.Local().port;
}
