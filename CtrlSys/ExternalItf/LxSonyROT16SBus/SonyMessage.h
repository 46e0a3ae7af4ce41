// One ROT16 message on an R80 connection: an 8-byte header (total length, data length, type,
// station ID, two zero bytes; lengths big-endian) and up to 256 data bytes. Messages of type 0
// carry one S-Bus frame: to-address, command byte, from-address and the command data. The
// class reads one message from a socket (skipping length words that cannot be true) or builds
// and sends one; the free functions build every message the service sends and read the parts
// of a received frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ExternalItf/LxSonyROT16SBus/TcpIOBase.h"
#include "Interfaces/LxTypes.h"

namespace lx::sbus {

// Where the message layer's own lines go (the service log).
using SbusLogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;

inline constexpr std::size_t kRot16HeaderSize = 8;
inline constexpr std::size_t kRot16MaxData = 256;
inline constexpr std::size_t kRot16BufferSize = kRot16HeaderSize + kRot16MaxData;
inline constexpr std::uint32_t kRot16MaxTotalLength = kRot16MaxData + 6;  // counts the bytes after the word

// ROT16 message types.
enum Rot16Type : std::uint8_t {
  kRot16SbusData = 0x00,
  kRot16Heartbeat = 0x20,
  kRot16PrimaryStop = 0x21,
  kRot16PrimaryStart = 0x22,
  kRot16ClearToSend = 0x23,
  kRot16Ack = 0x24,
  kRot16Nak = 0x25,
  kRot16DataRequest = 0x26,
};

// S-Bus command codes (bits 3 to 0 of the command byte).
enum SbusCommand : std::uint8_t {
  kSbusMatrixSwitch = 1,
  kSbusBpasDataRequest = 3,
  kSbusBpasDataTransfer = 4,
  kSbusMatrixSwitchResult = 9,
  kSbusMessageCode = 12,
  kSbusAck = 13,
  kSbusNak = 14,
  kSbusReset = 15,
};

inline constexpr std::uint8_t kSbusToAddress = 0x01;  // every frame the service sends goes to the primary
inline constexpr std::uint8_t kMcodePhysAssignRequest = 0x16;
inline constexpr std::uint8_t kMcodePhysAssignTransfer = 0x17;
inline constexpr std::uint8_t kMcodeAliasTransfer = 0x31;
inline constexpr std::uint16_t kBpasEquipmentTypeAddress = 0x1FFF;
inline constexpr std::uint8_t kEquipmentTypeId = 75;
inline constexpr std::uint16_t kMaxTerminal = 4095;       // terminals are 12 bits wide
inline constexpr std::size_t kMaxGroupsPerResult = 56;

class CSonyMessage : public CTcpIOBase {
 public:
  CSonyMessage() = default;

  // Starts a message: the header alone (length 8). Always 0; the caller appends the data.
  std::uint32_t SetHeader(std::uint8_t type, std::uint8_t stationId, std::uint16_t dataLength);
  // kIoBufferTooSmall (nothing copied) when the bytes would not fit.
  std::uint32_t AppendData(const void* bytes, std::size_t count);
  // kIoBufferEmpty for a message never built; else the status of sending all of it.
  std::uint32_t Send(int socket, std::uint32_t timeoutSeconds) const;

  // Reads one whole message. `skippedPairs` (optional) counts the length words skipped.
  std::uint32_t Receive(int socket, std::uint32_t timeoutSeconds, const SbusLogSink& log,
                        std::uint32_t* skippedPairs = nullptr);
  // The first step of Receive: a length word of at most 262, each greater one skipped (two bytes
  // at a time) with an error line.
  std::uint32_t ReadLength(int socket, std::uint32_t timeoutSeconds, const SbusLogSink& log,
                           std::uint32_t* skippedPairs = nullptr);
  // Appends `count` bytes read from the socket; kIoBufferTooSmall when they would not fit.
  std::uint32_t ReadData(int socket, std::uint32_t count, std::uint32_t timeoutSeconds);

  // The valid bytes, header included, as " XX" each into `text` of `size` characters, "..." when
  // they do not all fit; always zero-terminated when size > 0.
  void FormatHex(char* text, std::size_t size) const;

  std::uint32_t Length() const { return m_length; }
  std::span<const std::uint8_t> Bytes() const { return {m_buffer, m_length}; }
  std::uint8_t Type() const { return m_buffer[4]; }
  std::uint8_t StationId() const { return m_buffer[5]; }
  std::uint16_t TotalLength() const { return Word(0); }
  std::uint16_t DataLength() const { return Word(2); }
  // The data that has been read or appended (at most DataLength bytes).
  std::span<const std::uint8_t> Data() const;

 private:
  std::uint16_t Word(std::size_t at) const { return static_cast<std::uint16_t>(m_buffer[at] << 8 | m_buffer[at + 1]); }

  std::uint8_t m_buffer[kRot16BufferSize] = {};
  std::uint32_t m_length = 0;
};

// Cuts ROT16 messages out of a byte stream, whatever its reads, by the rules of Receive: a
// length word above 262 is skipped (two bytes at a time) with an error line, and a header whose
// lengths disagree is refused with a warning line, reading going on after its eight bytes.
class Rot16Reader {
 public:
  // A whole message (kIoOk) or a refused header (kIoBadHeader, the message holding the header).
  using Sink = std::function<void(std::uint32_t status, const CSonyMessage& message)>;
  explicit Rot16Reader(SbusLogSink log) : m_log(std::move(log)) {}

  void Feed(std::span<const std::uint8_t> bytes, const Sink& sink);
  // Length words skipped so far.
  std::uint64_t SkippedWords() const { return m_skipped; }

 private:
  void Take(std::uint8_t byte, const Sink& sink);

  const SbusLogSink m_log;
  CSonyMessage m_message;  // what has been read of the current message
  std::uint64_t m_skipped = 0;
};

// One crosspoint of a matrix switch or switch result: a level bitmap (bit n = Sony level n + 1)
// and 12-bit destination and source numbers.
struct CrosspointGroup {
  std::uint8_t levelBitmap = 0;
  std::uint16_t destination = 0;
  std::uint16_t source = 0;
  bool operator==(const CrosspointGroup&) const = default;
};
inline constexpr std::size_t kCrosspointGroupSize = 4;

// The parts of a received S-Bus frame; nothing when the data is shorter than the three
// address and command bytes.
struct SbusFrame {
  std::uint8_t toAddress = 0;
  std::uint8_t commandByte = 0;
  std::uint8_t fromAddress = 0;
  std::span<const std::uint8_t> commandData;

  std::uint8_t Code() const { return commandByte & 0x0F; }
  bool FromPrimary() const { return (commandByte & 0x80) != 0; }
  bool Flag() const { return (commandByte & 0x40) != 0; }
  bool Protect() const { return (commandByte & 0x20) != 0; }
};
std::optional<SbusFrame> ParseSbusFrame(std::span<const std::uint8_t> data);

// The whole crosspoint groups of a matrix switch or switch result's command data; a trailing
// part shorter than a group is not a group.
std::vector<CrosspointGroup> DecodeCrosspointGroups(std::span<const std::uint8_t> commandData);
void EncodeCrosspointGroup(const CrosspointGroup& group, std::uint8_t out[kCrosspointGroupSize]);

// One name entry of an alias transfer: the terminal and its mnemonic (cut to 16 characters), or
// no name when none was found.
struct AliasEntry {
  bool destination = false;
  std::uint16_t terminal = 0;
  std::optional<std::string> name;
};

// The messages the service sends, each with the link's station ID.
CSonyMessage BuildRot16Ack(std::uint8_t stationId);
CSonyMessage BuildHeartbeat(std::uint8_t stationId, bool afterPrimaryStop);
CSonyMessage BuildEquipmentTypeResponse(std::uint8_t stationId);
CSonyMessage BuildMatrixSwitch(std::uint8_t stationId, const CrosspointGroup& group);
// The S-Bus refusal: a switch request that can be neither carried out nor answered with the
// crosspoint as it stays.
CSonyMessage BuildSbusNak(std::uint8_t stationId);
// 1 to 56 groups; nothing for none or more.
std::optional<CSonyMessage> BuildSwitchResult(std::uint8_t stationId, std::span<const CrosspointGroup> groups);
CSonyMessage BuildPhysAssignRequest(std::uint8_t stationId, std::uint16_t virtualTerminal, std::uint8_t value,
                                    bool destination);
// Nothing when the entries pass the 200-byte work area of one alias transfer.
std::optional<CSonyMessage> BuildAliasTransfer(std::uint8_t stationId, std::span<const AliasEntry> entries);
inline constexpr std::size_t kAliasWorkArea = 200;

}  // namespace lx::sbus
