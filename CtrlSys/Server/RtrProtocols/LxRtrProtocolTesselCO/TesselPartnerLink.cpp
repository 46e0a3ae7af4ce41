#include "LxRtrProtocolTesselCO/TesselPartnerLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "LxRtrProtocolTesselCO/NPEnetConn.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace partner {
namespace {

std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t word) {
  const std::size_t at = word * 4;
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

std::vector<std::uint8_t> EncodeLprData(const LprData& d) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kSourceId, 1u, static_cast<std::uint32_t>(kLprDataBytes), kLprDataCode})
    PutWord(out, w);
  for (std::int32_t v : {d.port, d.ownerUserID, d.requestUserID, d.requestedOp, d.lprState, d.srcPort, d.level})
    PutWord(out, static_cast<std::uint32_t>(v));
  return out;
}

std::optional<std::size_t> MessageLength(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const std::uint32_t length = WordAt(bytes, 2);
  return length < kHeaderBytes || length > kMaxMessageBytes ? 0 : length;
}

std::optional<LprData> DecodeLprData(std::span<const std::uint8_t> message) {
  if (message.size() != kLprDataBytes || MessageLength(message) != kLprDataBytes || WordAt(message, 3) != kLprDataCode)
    return std::nullopt;
  const auto word = [&](std::size_t i) { return static_cast<std::int32_t>(WordAt(message, i)); };
  return LprData{word(4), word(5), word(6), word(7), word(8), word(9), word(10)};
}

std::vector<std::uint8_t> EncodeAck(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kSourceId, 1u, static_cast<std::uint32_t>(kAckBytes), 1u, WordAt(message, 1), 0u})
    PutWord(out, w);
  return out;
}

}  // namespace partner

namespace {

std::uint32_t AddressOf(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

// Bytes read into `buffer` until it holds `count`; false when the peer closed, failed or the
// listener is asked to stop.
bool ReadExact(int socket, std::vector<std::uint8_t>& buffer, std::size_t count, Event& stop) {
  while (buffer.size() < count) {
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, 100);
    if (stop.IsSet() || ready < 0) return false;
    if (ready == 0) continue;
    std::uint8_t chunk[512];
    const ssize_t got = ::recv(socket, chunk, std::min(sizeof chunk, count - buffer.size()), 0);
    if (got <= 0) return false;
    buffer.insert(buffer.end(), chunk, chunk + got);
  }
  return true;
}

}  // namespace

bool CTesselPartnerLink::Start() {
  if (m_started) return HasPartner();  // a second initialisation keeps the running listener
  const std::uint32_t partnerNumber = ReadPartnerControllerNumber();
  if (partnerNumber == 0) return false;
  m_ownAddress = AddressOf(ReadControllerIP(ReadControllerNumber()));
  m_partnerAddress = AddressOf(ReadControllerIP(partnerNumber));
  if (const std::uint32_t port = ReadCtrlSysConfigDword("TesselPartnerPort"); port != 0 && port <= 0xFFFF)
    m_port = static_cast<std::uint16_t>(port);
  if (m_partnerAddress == 0) {
    m_log.Log(llmLxErrors, "Tessel partner controller " + std::to_string(partnerNumber) + " has no valid address.");
    return false;
  }
  m_started = m_listener.Start([this](Event& stop) { Listen(stop); });
  m_log.Log(llmLxDebug, "Tessel DLL listen thread established");
  return true;
}

// A listening socket on this controller's address and the partner port; -1 when it is taken.
int CTesselPartnerLink::OpenListener() const {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return -1;
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(m_port);
  local.sin_addr.s_addr = m_ownAddress;
  if (::bind(listener, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(listener, 10) != 0) {
    const int why = errno;  // for the caller's log line, whatever the close does to it
    ::close(listener);
    errno = why;
    return -1;
  }
  return listener;
}

void CTesselPartnerLink::Listen(Event& stop) {
  // A port held for a moment (a previous instance still closing, a passing connection) must not
  // leave the partner unheard for good: the bind is tried again until it holds.
  int listener = OpenListener();
  if (listener < 0)
    m_log.Log(llmLxErrors, "Tessel/ZMX dll cannot listen on port " + std::to_string(m_port) + ", errno " +
                               std::to_string(errno) + "; trying again every " +
                               std::to_string(kListenRetryMs) + " ms");
  while (listener < 0) {
    if (stop.Wait(kListenRetryMs)) return;
    listener = OpenListener();
  }
  m_log.Log(llmLxDebug, "Tessel/ZMX dll bind successful");
  while (!stop.IsSet()) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int accepted = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (accepted < 0) continue;
    // Only the partner controller may change what this controller knows of its protects.
    if (peer.sin_addr.s_addr != m_partnerAddress) {
      m_log.Log(llmLxWarnings, "Tessel/ZMX dll refused a connection from " + DottedAddress(peer.sin_addr.s_addr) +
                                   ": not the partner controller");
    } else {
      m_log.Log(llmLxDebug, "Tessel/ZMX dll accepted connection from " + DottedAddress(peer.sin_addr.s_addr) +
                                " port " + std::to_string(ntohs(peer.sin_port)));
      Serve(accepted, stop);
    }
    ::close(accepted);
  }
  ::close(listener);
}

void CTesselPartnerLink::Serve(int socket, Event& stop) {
  for (;;) {
    std::vector<std::uint8_t> message;
    if (!ReadExact(socket, message, partner::kHeaderBytes, stop)) break;
    const std::size_t length = *partner::MessageLength(message);
    if (length == 0) {
      m_log.Log(llmLxErrors, "Tessel/ZMX dll Rx loop: message of a length no message has; connection closed");
      break;
    }
    if (!ReadExact(socket, message, length, stop)) break;
    const auto data = partner::DecodeLprData(message);
    if (!data) {
      m_log.Log(llmLxWarnings, "Tessel/ZMX dll Rx loop: message ignored, code " + std::to_string(message[15]));
      continue;
    }
    // Acknowledged once applied, so that an acknowledgement means the news is in the table.
    m_receiver(*data);
    const auto ack = partner::EncodeAck(message);
    if (::send(socket, ack.data(), ack.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(ack.size())) break;
    m_log.Log(llmLxDebug, "Tessel/ZMX dll Rx loop: Sent Sync Msg Ack");
  }
  m_log.Log(llmLxDebug, "Tessel/ZMX dll Rx socket closed by partner dll");
}

CTesselPartnerLink::HandOver CTesselPartnerLink::SendLprData(const LprData& data) {
  if (!HasPartner()) {
    m_log.Log(llmLxDebug, "RtrProtocolTessel::ConnectToPartnerIfNeeded() Standalone Controller.");
    return HandOver::NoPartner;
  }
  CEnetConnLxep connection;
  connection.SetAutoReconnect(true);
  connection.SetSourceId(static_cast<std::int32_t>(partner::kSourceId));
  CEnetConnectionStatus opened;
  if (!connection.OpenTcp(m_port, m_partnerAddress, 0, opened)) {
    m_log.Log(llmLxDebug, "RtrProtocolTessel::ConnectToPartnerIfNeeded() Connection failed.");
    return HandOver::Failed;
  }
  const auto bytes = partner::EncodeLprData(data);
  std::vector<std::uint32_t> request(bytes.size() / 4);
  std::memcpy(request.data(), bytes.data(), bytes.size());
  std::vector<std::uint32_t> reply(partner::kMaxMessageBytes / 4);
  CEnetConnLxepStatus status;
  const bool acknowledged = connection.SendAndReceive(request, reply, status, 500, 3, 10);
  connection.CloseTcp();
  if (!acknowledged) {
    m_log.Log(llmLxErrors, "RtrProtocolTessel::SendLPRData Failed: ST " + std::to_string(status.m_status) +
                               " EXST " + std::to_string(status.m_errorId));
    return HandOver::Failed;
  }
  m_log.Log(llmLxDebug, "RtrProtocolTessel::SendLPRData Success");
  return HandOver::Done;
}

}  // namespace lx::tessel
