// Byte-exact codec of the controller-status messages (UDP 6557, serial peer and monitor links):
// LXEP header of four network-order words, counted UTF-16BE text, fault records, status replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Utilities/CtrlState/ControllerFault.h"

namespace lx::ctrlstatus {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline constexpr std::uint16_t kServicePort = 6557;
inline constexpr std::uint32_t kSourceId = 14;
inline constexpr std::size_t kHeaderSize = 16;
// The LXEP UDP socket carries at most this many bytes per datagram.
inline constexpr std::size_t kMaxDatagram = 511;
// Room for the two texts of a fault request: 16 + 4 + 4 + 2 * 243 = 510 bytes.
inline constexpr std::size_t kMaxFaultTextUnits = 243;

inline constexpr std::uint32_t kPostFault = 0x3109;
inline constexpr std::uint32_t kClearFault = 0x310A;
inline constexpr std::uint32_t kForceController = 0x310B;
inline constexpr std::uint32_t kStatusQuery = 0x5000;
inline constexpr std::uint32_t kClientName = 0x6000;
inline constexpr std::uint32_t kErrorReply = 0x80000000u;
inline constexpr std::uint32_t kAckReply = 0x80000001u;
inline constexpr std::uint32_t kStatusReply = 0x80005000u;

inline constexpr std::uint32_t kPlainQuery = 0x1000;
inline constexpr std::uint32_t kVerboseQuery = 0x1001;
inline constexpr std::uint32_t kForceActive = 0;
inline constexpr std::uint32_t kForceNotActive = 1;
inline constexpr std::uint32_t kSeverityMajor = 2;

// Error codes carried in an error reply's body.
inline constexpr std::uint32_t kErrorCountError = 7;
inline constexpr std::uint32_t kErrorCommandNotSupported = 8;

inline constexpr std::size_t kAckLength = 20;
inline constexpr std::size_t kErrorLength = 24;
inline constexpr std::size_t kPlainStatusLength = 36;

struct Header {
  std::uint32_t sourceId = 0;
  std::uint32_t sequence = 0;
  std::uint32_t length = 0;
  std::uint32_t code = 0;
};

void AppendWord(Bytes& out, std::uint32_t value);
// The word at offset; the caller has checked that offset + 4 <= size.
std::uint32_t WordAt(ByteView data, std::size_t offset);
// Nothing when fewer than 16 bytes are given.
std::optional<Header> ReadHeader(ByteView data);

// Cuts the texts of a fault so that a post/clear request fits one datagram: the description is
// shortened first, the type name only when it alone is too long. Surrogate pairs stay whole.
// Returns true when something was cut.
bool FitFaultToDatagram(LxControllerFault& fault);

Bytes BuildFaultRequest(std::uint32_t code, std::uint32_t sequence, const LxControllerFault& fault);
Bytes BuildForceRequest(std::uint32_t sequence, std::uint32_t value);
Bytes BuildStatusQuery(std::uint32_t sequence, std::uint32_t kind);
// The client-name XML; each UTF-16 unit of the name is cut to its low 8 bits.
std::string BuildClientNameXml(std::uint16_t port, const std::string& clientName);
Bytes BuildClientNameRequest(std::uint32_t sequence, const std::string& xml);

// The fault record that starts at offset; nothing when its counts run past the end of the data.
std::optional<LxControllerFault> ReadFaultRecord(ByteView data, std::size_t offset = kHeaderSize);

struct StatusReply {
  std::uint32_t kind = 0;
  bool healthy = false;
  bool active = false;
  std::uint32_t severity = 0;
};
// Nothing unless the data is a status reply (code 0x80005000) of at least 36 bytes.
std::optional<StatusReply> ReadStatusReply(ByteView data);
// What a verbose status reply lists: the faults it carries, and how many it had to leave out.
struct VerboseFaults {
  std::vector<LxControllerFault> listed;
  std::uint32_t leftOut = 0;
};
// The faults of a verbose status reply; nothing when the reply is not verbose or malformed.
std::optional<VerboseFaults> ReadVerboseFaults(ByteView data);

// Replies to a request: word 0 copied, word 1 = the server's own counter, bytes 16-19 = the
// request's sequence number. A verbose status reply carries the faults that fit one datagram,
// those that make a controller unhealthy on their own first, the texts of the last one cut to
// the room left; its count word says how many it carries, and when some were left out a word
// after the records says how many.
Bytes BuildAck(const Header& request, std::uint32_t sequence);
Bytes BuildErrorReply(const Header& request, std::uint32_t sequence, std::uint32_t errorCode);
Bytes BuildStatusReplyMessage(const Header& request, std::uint32_t sequence, std::uint32_t kind,
                              bool healthy, bool active, bool majorFault,
                              const std::vector<LxControllerFault>* faults);

}  // namespace lx::ctrlstatus
