// The link between the Tessel plug-ins of the two controllers of a redundant system: after a
// protect or unprotect succeeded, this controller tells the partner's plug-in the destination's
// last request and its user, so that whichever controller is active reports the same owner.
// Each hand-over is one connection, one message and one acknowledgement. The listener accepts
// only the partner controller's address and reads messages by their length word, so that a
// message split over several reads, or two in one, is taken as sent.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/Sys/StoppableThread.h"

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

  CTesselPartnerLink(CLogFileManager2& log, Receiver receiver) : m_log(log), m_receiver(std::move(receiver)) {}
  ~CTesselPartnerLink() { m_listener.Stop(); }
  CTesselPartnerLink(const CTesselPartnerLink&) = delete;
  CTesselPartnerLink& operator=(const CTesselPartnerLink&) = delete;

  // Reads the controller addresses; with a partner configured, starts the listener on this
  // controller's address. False for a standalone controller.
  bool Start();
  bool HasPartner() const { return m_partnerAddress != 0; }
  HandOver SendLprData(const LprData& data);

 private:
  static constexpr std::uint32_t kListenRetryMs = 500;

  int OpenListener() const;
  void Listen(Event& stop);
  void Serve(int socket, Event& stop);

  CLogFileManager2& m_log;
  Receiver m_receiver;
  std::uint32_t m_ownAddress = 0;      // network order; 0: any
  std::uint32_t m_partnerAddress = 0;  // network order; 0: no partner
  std::uint16_t m_port = partner::kDefaultPort;
  bool m_started = false;
  StoppableThread m_listener;
};

}  // namespace lx::tessel
