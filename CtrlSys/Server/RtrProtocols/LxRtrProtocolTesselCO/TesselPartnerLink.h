// The link between the Tessel plug-ins of the two controllers of a redundant system: after a
// protect or unprotect succeeded, this controller tells the partner's plug-in the destination's
// last request and its user, so that whichever controller is active reports the same owner.
// Each hand-over is one connection, one message and one acknowledgement. The listener accepts
// only the partner controller's address and reads messages by their length word, so that a
// message split over several reads, or two in one, is taken as sent.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpAcceptor.h"
#include "Platform/Net/Timer.h"

class CLogFileManager2;

namespace lx::tessel {

// What one controller tells the other of a destination (the LPR data message, code 1).
struct LprData {
  std::int32_t port = 0;
  std::int32_t ownerUserID = 0;    // as the control system last reported it
  std::int32_t requestUserID = 0;  // of the request
  std::int32_t requestedOp = 0;    // 0 or 1 protect, 2 unprotect
  std::int32_t lprState = 0;       // as last reported: 2 protected, 0 not
  std::int32_t srcPort = 0;
  std::int32_t level = 0;          // physical level number
  friend bool operator==(const LprData&, const LprData&) = default;
};

namespace partner {
constexpr std::uint32_t kSourceId = 10;
constexpr std::uint32_t kLprDataCode = 1;
constexpr std::size_t kHeaderBytes = 16;
constexpr std::size_t kLprDataBytes = 44;
constexpr std::size_t kAckBytes = 24;
constexpr std::size_t kMaxMessageBytes = 8192;
constexpr std::uint16_t kDefaultPort = 5555;

std::vector<std::uint8_t> EncodeLprData(const LprData& data);
// The total length of the message whose header begins `bytes`: nothing while the header is not
// complete; 0 for a length no message can have (below the header or above the maximum).
std::optional<std::size_t> MessageLength(std::span<const std::uint8_t> bytes);
// A complete LPR data message, or nothing for any other message.
std::optional<LprData> DecodeLprData(std::span<const std::uint8_t> message);
// The acknowledgement of a message: it echoes the message's sequence number.
std::vector<std::uint8_t> EncodeAck(std::span<const std::uint8_t> message);
}  // namespace partner

class CTesselPartnerLink {
 public:
  using Receiver = std::function<void(const LprData&)>;
  enum class HandOver { NoPartner, Done, Failed };

  CTesselPartnerLink(CLogFileManager2& log, Receiver receiver);
  ~CTesselPartnerLink();
  CTesselPartnerLink(const CTesselPartnerLink&) = delete;
  CTesselPartnerLink& operator=(const CTesselPartnerLink&) = delete;

  // Reads the controller addresses; with a partner configured, starts the listener on this
  // controller's address. False for a standalone controller.
  bool Start();
  bool HasPartner() const { return m_partnerAddress != 0; }
  HandOver SendLprData(const LprData& data);

 private:
  static constexpr std::uint32_t kListenRetryMs = 500;
  // Partner connections served at once; more wait for one of them to end.
  static constexpr std::size_t kMaxConnections = 10;

  // Loop thread, each of them.
  void Listen(bool firstTry);
  void Accepted(const std::shared_ptr<lx::net::TcpConnection>& connection);
  void Refused(const lx::net::Ipv4Endpoint& peer, const std::string& admission);
  // What a partner connection brought; false once it is to be closed.
  bool Received(std::vector<std::uint8_t>& pending, lx::net::TcpConnection& connection);
  void Ended(lx::net::TcpConnection* connection);

  CLogFileManager2& m_log;
  Receiver m_receiver;
  std::uint32_t m_ownAddress = 0;      // host order; 0: any
  std::uint32_t m_partnerAddress = 0;  // network order; 0: no partner
  std::uint32_t m_partnerHost = 0;     // the same in host order
  std::uint16_t m_port = partner::kDefaultPort;
  bool m_started = false;
  lx::net::IoContext m_context;
  std::unique_ptr<lx::net::TcpAcceptor> m_acceptor;  // once the partner is known
  lx::net::Timer m_listenRetry;
  std::map<lx::net::TcpConnection*, std::shared_ptr<lx::net::TcpConnection>> m_connections;  // loop thread
};

}  // namespace lx::tessel
