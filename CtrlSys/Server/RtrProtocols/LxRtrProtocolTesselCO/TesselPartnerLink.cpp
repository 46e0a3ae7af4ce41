/*
 * Exchanges LprData records with a partner controller over TCP, as messages of big-endian 32-bit
 * words. Start sets up a listener that admits the partner's address alone, and its work runs on
 * the event loop of m_context. Received bytes gather in a buffer for each connection until a whole
 * message is there, which is then decoded, handed to the receiver and acknowledged. SendLprData
 * goes the other way, on a connection of its own that it opens and closes for each record.
 */
#include "LxRtrProtocolTesselCO/TesselPartnerLink.h"

#include <arpa/inet.h>

#include <cstring>

#include "Platform/Net/Endpoint.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace partner {
namespace {

// Takes a word index, not a byte offset: word 2 is bytes 8 to 11, and 00 00 01 2C there reads as
// 300. Nothing is checked here, so the caller must know that the word lies within the span.
std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t word) {
  const std::size_t at = word * 4;
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
         bytes[at + 3];
}

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

// Four header words and seven data words make 44 bytes, and kLprDataBytes must agree, as it is
// sent in the third word and checked on arrival. The order of the fields is the one DecodeLprData
// reads back. Negative values survive the casts: -1 travels as FF FF FF FF and returns as -1.
std::vector<std::uint8_t> EncodeLprData(const LprData& d) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kSourceId, 1u, static_cast<std::uint32_t>(kLprDataBytes), kLprDataCode})
    PutWord(out, w);
  for (std::int32_t v : {d.port, d.ownerUserID, d.requestUserID, d.requestedOp, d.lprState, d.srcPort, d.level})
    PutWord(out, static_cast<std::uint32_t>(v));
  return out;
}

// Has three answers: nullopt while the header is incomplete, 0 for a length outside the permitted
// range, otherwise the length of the whole message with its header. Callers must tell the first
// two apart, since one means wait and the other means give up.
std::optional<std::size_t> MessageLength(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const std::uint32_t length = WordAt(bytes, 2);
  return length < kHeaderBytes || length > kMaxMessageBytes ? 0 : length;
}

std::optional<LprData> DecodeLprData(std::span<const std::uint8_t> message) {
  // The size is tested first so that the word reads after it stay within the span.
  if (message.size() != kLprDataBytes || MessageLength(message) != kLprDataBytes || WordAt(message, 3) != kLprDataCode)
    return std::nullopt;
  const auto word = [&](std::size_t i) { return static_cast<std::int32_t>(WordAt(message, i)); };
  return LprData{word(4), word(5), word(6), word(7), word(8), word(9), word(10)};
}

// Echoes the second word of the message being acknowledged, so that message must hold at least two
// words.
std::vector<std::uint8_t> EncodeAck(std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t w : {kSourceId, 1u, static_cast<std::uint32_t>(kAckBytes), 1u, WordAt(message, 1), 0u})
    PutWord(out, w);
  return out;
}

}  // namespace partner

namespace {

// Gives the address in network byte order, the form SendLprData passes to OpenTcp, while
// m_partnerHost holds ParseIpv4's form for comparison with peers. Text that is no IPv4 address
// gives 0, which Start treats as having no partner address.
std::uint32_t AddressOf(const std::string& text) {
  in_addr a{};
  return inet_pton(AF_INET, text.c_str(), &a) == 1 ? a.s_addr : 0;
}

}  // namespace

CTesselPartnerLink::CTesselPartnerLink(CLogFileManager2& log, Receiver receiver)
    : m_log(log), m_receiver(std::move(receiver)), m_listenRetry(m_context) {}

// The order matters: the retry is cancelled and the acceptor closed first, so that no new
// connection joins while the present ones are closed. That is done on the loop, where the
// callbacks use the same map, and so the context is stopped last.
CTesselPartnerLink::~CTesselPartnerLink() {
  m_listenRetry.Cancel();
  if (m_acceptor) m_acceptor->Close();
  m_context.RunOnLoop([this] {
    for (auto& [raw, connection] : m_connections) connection->Close();
    m_connections.clear();
  });
  m_context.Stop();
}

bool CTesselPartnerLink::Start() {
  if (m_started) return HasPartner();  // a second initialisation keeps the running listener
  const std::uint32_t partnerNumber = ReadPartnerControllerNumber();
  if (partnerNumber == 0) return false;
  m_ownAddress = lx::net::ParseIpv4(ReadControllerIP(ReadControllerNumber())).value_or(0);
  const std::string partnerIp = ReadControllerIP(partnerNumber);
  m_partnerAddress = AddressOf(partnerIp);
  m_partnerHost = lx::net::ParseIpv4(partnerIp).value_or(0);
  // A value of 0 or above 65535 leaves m_port as it was; without the upper limit, 70000 would be
  // cut to 4464 by the cast.
  if (const std::uint32_t port = ReadCtrlSysConfigDword("TesselPartnerPort"); port != 0 && port <= 0xFFFF)
    m_port = static_cast<std::uint16_t>(port);
  if (m_partnerAddress == 0) {
    m_log.Log(llmLxErrors, "Tessel partner controller " + std::to_string(partnerNumber) + " has no valid address.");
    return false;
  }
  // Only the partner controller may change what this controller knows of its protects.
  m_acceptor = std::make_unique<lx::net::TcpAcceptor>(
      m_context, lx::net::Admission::From({m_partnerHost}).And(lx::net::Admission::AtMost(kMaxConnections)),
      [this](std::shared_ptr<lx::net::TcpConnection> connection) { Accepted(connection); },
      [this](const lx::net::Ipv4Endpoint& peer, const std::string& admission) { Refused(peer, admission); });
  m_started = m_context.Start();
  // The bind happens later on the loop, so a true result does not mean that the port is already
  // held.
  m_context.Post([this] { Listen(true); });
  m_log.Log(llmLxDebug, "Tessel DLL listen thread established");
  return true;
}

void CTesselPartnerLink::Listen(bool firstTry) {
  // A port held for a moment (a previous instance still closing, a passing connection) must not
  // leave the partner unheard for good: the bind is tried again until it holds.
  const std::error_code error = m_acceptor->Listen({m_ownAddress, m_port});
  if (error) {
    if (firstTry)
      m_log.Log(llmLxErrors, "Tessel/ZMX dll cannot listen on port " + std::to_string(m_port) + ", errno " +
                                 std::to_string(error.value()) + "; trying again every " +
                                 std::to_string(kListenRetryMs) + " ms");
    // Each failed try arms the timer again and passes false, so the error is logged once and not
    // at every retry.
    m_listenRetry.Start(std::chrono::milliseconds(kListenRetryMs), [this] { Listen(false); });
    return;
  }
  m_log.Log(llmLxDebug, "Tessel/ZMX dll bind successful");
}

void CTesselPartnerLink::Refused(const lx::net::Ipv4Endpoint& peer, const std::string& admission) {
  // The address is compared first, so the admission text appears just for the partner itself, for
  // instance when it has too many connections open.
  const std::string why = peer.address != m_partnerHost ? "not the partner controller" : admission;
  m_log.Log(llmLxWarnings, "Tessel/ZMX dll refused a connection from " + lx::net::FormatIpv4(peer.address) + ": " + why);
}

void CTesselPartnerLink::Accepted(const std::shared_ptr<lx::net::TcpConnection>& connection) {
  const lx::net::Ipv4Endpoint peer = connection->Peer();
  m_log.Log(llmLxDebug, "Tessel/ZMX dll accepted connection from " + lx::net::FormatIpv4(peer.address) + " port " +
                            std::to_string(peer.port));
  lx::net::TcpConnection* raw = connection.get();
  // The map owns the connection and the callbacks hold the bare pointer; a shared pointer in the
  // connection's own callbacks would keep it alive in a cycle. It is entered before Start so that
  // Ended can find it from the first callback on.
  m_connections[raw] = connection;
  auto pending = std::make_shared<std::vector<std::uint8_t>>();
  connection->Start({[this, raw, pending](std::span<const std::uint8_t> bytes) {
                       pending->insert(pending->end(), bytes.begin(), bytes.end());
                       if (!Received(*pending, *raw)) {
                         raw->Close();
                         Ended(raw);
                       }
                     },
                     [this, raw](const std::error_code&) { Ended(raw); }});
}

// Handles as many whole messages as the buffer holds and leaves the rest: with 50 bytes pending
// and a length of 44, one message is taken and 6 bytes wait for the next read. False tells the
// caller to close the connection.
bool CTesselPartnerLink::Received(std::vector<std::uint8_t>& pending, lx::net::TcpConnection& connection) {
  // Messages are taken by their length word, however the bytes were split between reads.
  while (const std::optional<std::size_t> length = partner::MessageLength(pending)) {
    if (*length == 0) {
      m_log.Log(llmLxErrors, "Tessel/ZMX dll Rx loop: message of a length no message has; connection closed");
      return false;
    }
    if (pending.size() < *length) return true;
    // Copied out before the erase because the decoding and the acknowledgement still need its
    // bytes.
    const std::vector<std::uint8_t> message(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*length));
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(*length));
    const auto data = partner::DecodeLprData(message);
    if (!data) {
      // Byte 15 is the lowest byte of the code word, so a code of 300 is logged as 44. The message
      // gets no acknowledgement, and the connection stays open.
      m_log.Log(llmLxWarnings, "Tessel/ZMX dll Rx loop: message ignored, code " + std::to_string(message[15]));
      continue;
    }
    // Acknowledged once applied, so that an acknowledgement means the news is in the table.
    m_receiver(*data);
    if (!connection.Send(partner::EncodeAck(message))) return false;
    m_log.Log(llmLxDebug, "Tessel/ZMX dll Rx loop: Sent Sync Msg Ack");
  }
  return true;
}

void CTesselPartnerLink::Ended(lx::net::TcpConnection* connection) {
  // The data handler and the close handler may both report the same connection; the second call
  // finds nothing to erase and stays silent.
  if (m_connections.erase(connection) == 0) return;
  m_log.Log(llmLxDebug, "Tessel/ZMX dll Rx socket closed by partner dll");
}

// Waits for the acknowledgement before returning, so the calling thread is held meanwhile. Failed
// covers both a connection that could not be opened and a record left unacknowledged.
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
  // The bytes are copied as they stand, so the words already hold wire order and must not be
  // swapped again. PutWord writes four bytes at a time, so the size divides evenly: 44 bytes fill
  // 11 words.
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
