/*
 * Reads, cuts out and builds ROT16 messages in one fixed buffer, where m_length marks how much is
 * filled. Bytes come in either by blocking socket reads (ReadLength, the rest of the header, then
 * the data) or through Rot16Reader, which applies the same checks to bytes handed to it in chunks.
 * The order matters, because the length accessors read the buffer whether or not those bytes have
 * arrived. Outgoing messages pass through Build, with the S-Bus frame and crosspoint group layers
 * on top of it.
 */
#include "ExternalItf/LxSonyROT16SBus/SonyMessage.h"

#include <algorithm>
#include <cstring>

namespace lx::sbus {

std::uint32_t CSonyMessage::SetHeader(std::uint8_t type, std::uint8_t stationId, std::uint16_t dataLength) {
  // The total leaves out its own two bytes: 3 data bytes give a total of 9 in a message of 11
  // bytes.
  const auto total = static_cast<std::uint16_t>(dataLength + 6);
  m_buffer[0] = static_cast<std::uint8_t>(total >> 8);
  m_buffer[1] = static_cast<std::uint8_t>(total);
  m_buffer[2] = static_cast<std::uint8_t>(dataLength >> 8);
  m_buffer[3] = static_cast<std::uint8_t>(dataLength);
  m_buffer[4] = type;
  m_buffer[5] = stationId;
  m_buffer[6] = 0;
  m_buffer[7] = 0;
  m_length = kRot16HeaderSize;
  return kIoOk;
}

std::uint32_t CSonyMessage::AppendData(const void* bytes, std::size_t count) {
  // Compared with the room left rather than by adding, so a huge count cannot wrap round; m_length
  // stays within the buffer size, so the subtraction cannot either.
  if (count > kRot16BufferSize - m_length) return kIoBufferTooSmall;
  if (count > 0) std::memcpy(m_buffer + m_length, bytes, count);
  m_length += static_cast<std::uint32_t>(count);
  return kIoOk;
}

std::uint32_t CSonyMessage::Send(int socket, std::uint32_t timeoutSeconds) const {
  if (m_length == 0) return kIoBufferEmpty;
  return SendAll(socket, m_buffer, static_cast<std::int32_t>(m_length), timeoutSeconds);
}

std::uint32_t CSonyMessage::ReadLength(int socket, std::uint32_t timeoutSeconds, const SbusLogSink& log,
                                       std::uint32_t* skippedPairs) {
  m_length = 0;
  std::uint32_t skipped = 0;
  const auto report = [&](std::uint32_t status) {
    if (skippedPairs != nullptr) *skippedPairs = skipped;
    return status;
  };
  std::uint8_t high = 0;
  if (const std::uint32_t status = ReadAll(socket, &high, 1, timeoutSeconds); status != kIoOk) {
    ++skipped;  // a failed read counts as one more pair, as the caller has always read it
    return report(status);
  }
  for (;;) {
    std::uint8_t low = 0;
    if (const std::uint32_t status = ReadAll(socket, &low, 1, timeoutSeconds); status != kIoOk) {
      ++skipped;
      return report(status);
    }
    // A total of 263 (01 07) is skipped and the next two bytes are tried as a pair, so the search
    // does not shift by a single byte. Totals of 0 to 5 pass here and are refused by Receive, as
    // no data length plus 6 can equal them.
    const std::uint32_t total = high * 256U + low;
    if (total <= kRot16MaxTotalLength) {
      m_buffer[0] = high;
      m_buffer[1] = low;
      m_length = 2;
      return report(kIoOk);
    }
    if (log) log(llmLxErrors, "Msglen (" + std::to_string(total) + ") greater than MAX of " + std::to_string(kRot16MaxTotalLength));
    ++skipped;
    if (const std::uint32_t status = ReadAll(socket, &high, 1, timeoutSeconds); status != kIoOk) {
      ++skipped;
      return report(status);
    }
  }
}

std::uint32_t CSonyMessage::ReadData(int socket, std::uint32_t count, std::uint32_t timeoutSeconds) {
  if (count == 0) return kIoOk;
  if (count > kRot16BufferSize - m_length) return kIoBufferTooSmall;
  const std::uint32_t status = ReadAll(socket, m_buffer + m_length, static_cast<std::int32_t>(count), timeoutSeconds);
  // A failed read leaves m_length as it was, so bytes that arrived before the failure do not count
  // as part of the message.
  if (status == kIoOk) m_length += count;
  return status;
}

std::uint32_t CSonyMessage::Receive(int socket, std::uint32_t timeoutSeconds, const SbusLogSink& log,
                                    std::uint32_t* skippedPairs) {
  if (const std::uint32_t status = ReadLength(socket, timeoutSeconds, log, skippedPairs); status != kIoOk) return status;
  // ReadLength has left 2 bytes in the buffer, so this reads the other 6 of the header.
  if (const std::uint32_t status = ReadData(socket, static_cast<std::uint32_t>(kRot16HeaderSize) - m_length, timeoutSeconds);
      status != kIoOk) {
    return status;
  }
  const std::uint16_t total = TotalLength();
  const std::uint16_t dataLength = DataLength();
  // This also bounds the data: with the total at most 262, equality means at most 256 data bytes,
  // which fit after the header. The sum is not cut to 16 bits, so a data length near 65535 cannot
  // wrap round to match a small total.
  if (total != dataLength + 6U) {
    if (log) {
      log(llmLxErrors, "WARNING: Message length (" + std::to_string(total) + ") != Datasize (" + std::to_string(dataLength) + ") + 6!");
    }
    return kIoBadHeader;
  }
  return ReadData(socket, dataLength, timeoutSeconds);
}

void Rot16Reader::Feed(std::span<const std::uint8_t> bytes, const Sink& sink) {
  for (const std::uint8_t byte : bytes) Take(byte, sink);
}

// The number of bytes held tells which step is due: the length word at 2, the header check at 8,
// delivery once the data is complete. The result of AppendData can be ignored because the checks
// at 2 and 8 keep a message within the buffer.
void Rot16Reader::Take(std::uint8_t byte, const Sink& sink) {
  m_message.AppendData(&byte, 1);
  const std::uint32_t length = m_message.Length();
  if (length == 2) {
    const std::uint32_t total = m_message.TotalLength();
    if (total > kRot16MaxTotalLength) {
      if (m_log) m_log(llmLxErrors, "Msglen (" + std::to_string(total) + ") greater than MAX of " + std::to_string(kRot16MaxTotalLength));
      ++m_skipped;
      m_message = CSonyMessage();
    }
    return;
  }
  // The data length is in bytes 2 and 3, so it is not used before the header is whole.
  if (length < kRot16HeaderSize) return;
  if (length == kRot16HeaderSize && m_message.TotalLength() != m_message.DataLength() + 6U) {
    if (m_log) {
      m_log(llmLxErrors, "WARNING: Message length (" + std::to_string(m_message.TotalLength()) + ") != Datasize (" +
                             std::to_string(m_message.DataLength()) + ") + 6!");
    }
    sink(kIoBadHeader, m_message);
    m_message = CSonyMessage();
    return;
  }
  // A message without data passes at its eighth byte and is delivered at once, without waiting for
  // another byte.
  if (length < kRot16HeaderSize + m_message.DataLength()) return;
  // The sink gets the reader's own message, which is cleared right after the call, so a sink that
  // needs it later must copy it.
  sink(kIoOk, m_message);
  m_message = CSonyMessage();
}

std::span<const std::uint8_t> CSonyMessage::Data() const {
  if (m_length <= kRot16HeaderSize) return {};
  // Holds to the smaller of what is present and what the header declares: 3 bytes read of 5
  // declared give 3.
  const std::size_t present = std::min<std::size_t>(m_length - kRot16HeaderSize, DataLength());
  return {m_buffer + kRot16HeaderSize, present};
}

void CSonyMessage::FormatHex(char* text, std::size_t size) const {
  if (text == nullptr || size < 1) return;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::size_t at = 0;
  std::size_t room = size;
  std::uint32_t shown = 0;
  // A byte is written only while 7 characters are left: 3 for itself, 3 for the dots and 1 for the
  // closing zero. A size of 10 and a long message give two bytes, the dots, and the zero at index
  // 9.
  for (; shown < m_length && room >= 7; ++shown, room -= 3) {
    text[at++] = ' ';
    text[at++] = kDigits[m_buffer[shown] >> 4];
    text[at++] = kDigits[m_buffer[shown] & 0x0F];
  }
  if (shown < m_length && room >= 4) {
    std::memcpy(text + at, "...", 3);
    at += 3;
  }
  text[at] = '\0';
}

std::optional<SbusFrame> ParseSbusFrame(std::span<const std::uint8_t> data) {
  if (data.size() < 3) return std::nullopt;
  // The command data is a view into the caller's bytes, not a copy, so those bytes must outlive
  // the frame.
  return SbusFrame{data[0], data[1], data[2], data.subspan(3)};
}

std::vector<CrosspointGroup> DecodeCrosspointGroups(std::span<const std::uint8_t> commandData) {
  std::vector<CrosspointGroup> groups;
  for (std::size_t at = 0; at + kCrosspointGroupSize <= commandData.size(); at += kCrosspointGroupSize) {
    const std::uint8_t* g = commandData.data() + at;
    // Byte 2 holds the top four bits of both numbers, the destination's in its high half. Bytes 34
    // 12 56 (hex) after the bitmap give destination 0x134 and source 0x256.
    groups.push_back({g[0], static_cast<std::uint16_t>((g[2] & 0xF0) << 4 | g[1]),
                      static_cast<std::uint16_t>((g[2] & 0x0F) << 8 | g[3])});
  }
  return groups;
}

void EncodeCrosspointGroup(const CrosspointGroup& group, std::uint8_t out[kCrosspointGroupSize]) {
  out[0] = group.levelBitmap;
  out[1] = static_cast<std::uint8_t>(group.destination);
  // The reverse packing: 0x134 and 0x256 give 0x12 here. Bits above the twelfth are dropped, so
  // 4096 would go out as 0; callers keep terminals to 4095 at most.
  out[2] = static_cast<std::uint8_t>((group.destination >> 4 & 0xF0) | (group.source >> 8 & 0x0F));
  out[3] = static_cast<std::uint8_t>(group.source);
}

namespace {

// A message of `type` whose data is `data`, which always fits: the builders below bound it.
CSonyMessage Build(std::uint8_t type, std::uint8_t stationId, std::span<const std::uint8_t> data) {
  CSonyMessage message;
  // The header has to come first: it sets the length to 8, and the data is appended from there.
  message.SetHeader(type, stationId, static_cast<std::uint16_t>(data.size()));
  message.AppendData(data.data(), data.size());
  return message;
}

// An S-Bus frame to the primary: the addresses, the command byte and the command data.
CSonyMessage BuildFrame(std::uint8_t stationId, std::uint8_t commandByte, std::span<const std::uint8_t> commandData) {
  // The command byte sits between the two addresses, the order in which ParseSbusFrame reads them.
  std::vector<std::uint8_t> data{kSbusToAddress, commandByte, stationId};
  data.insert(data.end(), commandData.begin(), commandData.end());
  return Build(kRot16SbusData, stationId, data);
}

CSonyMessage BuildGroupFrame(std::uint8_t stationId, std::uint8_t command, std::span<const CrosspointGroup> groups) {
  std::vector<std::uint8_t> commandData(groups.size() * kCrosspointGroupSize);
  for (std::size_t i = 0; i < groups.size(); ++i) EncodeCrosspointGroup(groups[i], commandData.data() + i * kCrosspointGroupSize);
  return BuildFrame(stationId, command, commandData);
}

}  // namespace

CSonyMessage BuildRot16Ack(std::uint8_t stationId) { return Build(kRot16Ack, stationId, {}); }

CSonyMessage BuildHeartbeat(std::uint8_t stationId, bool afterPrimaryStop) {
  const std::uint8_t data[] = {static_cast<std::uint8_t>(afterPrimaryStop ? 1 : 0)};
  return Build(kRot16Heartbeat, stationId, data);
}

CSonyMessage BuildEquipmentTypeResponse(std::uint8_t stationId) {
  const std::uint8_t commandData[] = {kBpasEquipmentTypeAddress >> 8, kBpasEquipmentTypeAddress & 0xFF, kEquipmentTypeId};
  return BuildFrame(stationId, kSbusBpasDataTransfer, commandData);
}

CSonyMessage BuildMatrixSwitch(std::uint8_t stationId, const CrosspointGroup& group) {
  // The group is viewed as a span of one; its bytes are encoded into the message, so nothing
  // refers to it afterwards.
  return BuildGroupFrame(stationId, kSbusMatrixSwitch, {&group, 1});
}

CSonyMessage BuildSbusNak(std::uint8_t stationId) { return BuildFrame(stationId, kSbusNak, {}); }

std::optional<CSonyMessage> BuildSwitchResult(std::uint8_t stationId, std::span<const CrosspointGroup> groups) {
  // At the limit, 56 groups of 4 bytes plus the 3 frame bytes make 227, within the 256 data bytes
  // of a message.
  if (groups.empty() || groups.size() > kMaxGroupsPerResult) return std::nullopt;
  return BuildGroupFrame(stationId, kSbusMatrixSwitchResult, groups);
}

CSonyMessage BuildPhysAssignRequest(std::uint8_t stationId, std::uint16_t virtualTerminal, std::uint8_t value,
                                    bool destination) {
  // The terminal goes out high byte first: 300 becomes 01 2C.
  const std::uint8_t commandData[] = {kMcodePhysAssignRequest, 0x00, value, static_cast<std::uint8_t>(destination ? 1 : 0),
                                      static_cast<std::uint8_t>(virtualTerminal >> 8), static_cast<std::uint8_t>(virtualTerminal)};
  return BuildFrame(stationId, kSbusMessageCode, commandData);
}

std::optional<CSonyMessage> BuildAliasTransfer(std::uint8_t stationId, std::span<const AliasEntry> entries) {
  constexpr std::size_t kNameSize = 16;
  std::vector<std::uint8_t> commandData{kMcodeAliasTransfer, 0xFF, 0xFF};
  for (const AliasEntry& entry : entries) {
    const std::uint8_t head[] = {0x00, 0x00, static_cast<std::uint8_t>(entry.destination ? 0x80 : 0x00), 0x01,
                                 static_cast<std::uint8_t>(entry.terminal >> 8), static_cast<std::uint8_t>(entry.terminal)};
    commandData.insert(commandData.end(), std::begin(head), std::end(head));
    if (entry.name) {
      // Zero-filled first, so a shorter name is padded with zeros; one of 16 characters or more
      // fills the field and has no closing zero.
      std::uint8_t name[kNameSize] = {};
      std::memcpy(name, entry.name->data(), std::min(entry.name->size(), kNameSize));
      commandData.insert(commandData.end(), std::begin(name), std::end(name));
    }
    // The three leading bytes are not counted. An entry takes 22 bytes with a name and 6 without,
    // so nine named entries (198) fit and a tenth (220) refuses the whole transfer rather than
    // sending part of it. The largest accepted transfer has 206 data bytes with the frame's own,
    // which keeps Build within its bound.
    if (commandData.size() - 3 > kAliasWorkArea) return std::nullopt;
  }
  // The value is 0x4C, which SbusFrame splits back into code 12 with Flag set.
  constexpr std::uint8_t kAliasCommandByte = 0x40 | kSbusMessageCode;  // the flag bit marks an alias transfer
  return BuildFrame(stationId, kAliasCommandByte, commandData);
}

}  // namespace lx::sbus
