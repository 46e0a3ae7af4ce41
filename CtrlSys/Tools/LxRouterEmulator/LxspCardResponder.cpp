#include "LxRouterEmulator/LxspCardResponder.h"

#include <algorithm>
#include <numeric>

namespace lx::emulator {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kStart = 0xFF;
constexpr std::size_t kHead = 6;  // start, four address bytes, length
constexpr std::uint8_t kReplyBit = 0x80;
constexpr std::uint8_t kErrorReply = 0x80;
constexpr std::size_t kMaxSources = 64;

// Error numbers of the error reply.
constexpr std::uint8_t kErrInvalidData = 1;
constexpr std::uint8_t kErrCannotExecute = 2;
constexpr std::uint8_t kErrChecksum = 3;
constexpr std::uint8_t kErrUnknownCommand = 4;
constexpr std::uint8_t kErrNotSupported = 9;

enum Command : std::uint8_t {
  kControllerState = 0x06,
  kProductId = 0x10,
  kCardType = 0x13,
  kTake = 0x49,
  kSources = 0x4A,
  kConfiguration = 0x4F,
  kSettings = 0x45,
  kSoftReset = 0x4E,
  kStatus = 0x12,
  kVersions = 0x15,
  kRouterType = 0x43,
  kEnterFlash = 0x40,
  kFlashRecord = 0x41,
  kLeaveFlash = 0x42,
  kConsole = 0x7E,
};
constexpr std::uint8_t kAck = 0x04;
// Sub-commands of the configuration command and its parameters.
constexpr std::uint8_t kBoardCommand = 20, kReadParameter = 21, kWriteParameter = 22;
constexpr std::uint8_t kDualReference = 1, kFrameId = 2, kRearBaud = 3;
constexpr std::uint8_t kFrameIdValue = 1;
constexpr std::uint32_t kCardGroup = 0x20FF, kDualReferenceId = 0x1001, kBaudId = 0x1101;
constexpr std::uint32_t kRearPort = 3;
// Sub-commands of the settings command for the Ethernet settings, the mark of their reply, and
// the entries one reply carries (its length byte 2 + 14 per entry, at most 30).
constexpr std::uint8_t kReadEthernet = 2, kWriteEthernet = 3, kEthernetMark = 131;
constexpr std::size_t kEthernetEntryBytes = 14, kMaxSerialEthernetEntries = 2;

void PutWord(Bytes& bytes, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t WordOf(std::span<const std::uint8_t> bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// One value of a card setting the router keeps, as a byte.
std::uint8_t SettingByte(const CRtrXptEmulator& router, std::uint32_t id, std::uint32_t index,
                         std::size_t position) {
  const auto values = router.Parameter(kCardGroup, id, index);
  return values && position < values->size() ? static_cast<std::uint8_t>((*values)[position]) : 0;
}

std::uint8_t Checksum(std::span<const std::uint8_t> frame) {
  return static_cast<std::uint8_t>(std::accumulate(frame.begin() + 1, frame.end() - 1, 0u));
}

Bytes Frame(std::span<const std::uint8_t> request, std::uint8_t code, const Bytes& data) {
  Bytes frame(request.begin(), request.begin() + 5);
  frame.push_back(static_cast<std::uint8_t>(data.size() + 1));
  frame.push_back(code);
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(0);
  frame.back() = Checksum(frame);
  return frame;
}

Bytes Error(std::span<const std::uint8_t> request, std::uint8_t number) {
  return Frame(request, kErrorReply, {number});
}

std::uint16_t Word(std::span<const std::uint8_t> frame, std::size_t at) {
  return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void Put(Bytes& bytes, std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

CLxspCardResponder::CLxspCardResponder(CRtrXptEmulator& router, TraceSink trace)
    : m_router(router), m_trace(std::move(trace)) {}

Bytes CLxspCardResponder::Feed(std::span<const std::uint8_t> bytes) {
  m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
  Bytes answers;
  for (;;) {
    const auto start = std::find(m_pending.begin(), m_pending.end(), kStart);
    m_pending.erase(m_pending.begin(), start);
    if (m_pending.size() < kHead) break;
    const std::size_t length = m_pending[5];
    if (length == 0) {  // no command: not a frame start after all
      m_pending.erase(m_pending.begin());
      continue;
    }
    const std::size_t total = kHead + length + 1;
    if (m_pending.size() < total) break;
    const Bytes frame(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(total));
    const Bytes answer = Checksum(frame) == frame.back() ? Answer(frame) : Error(frame, kErrChecksum);
    answers.insert(answers.end(), answer.begin(), answer.end());
  }
  return answers;
}

Bytes CLxspCardResponder::Answer(std::span<const std::uint8_t> frame) {
  const std::uint8_t command = frame[6];
  if (m_trace) m_trace("Recv'd serial command " + std::to_string(command));
  switch (command) {
    case kProductId:
      return Frame(frame, kProductId | kReplyBit, {kOwnProductMarker, static_cast<std::uint8_t>(m_router.ProductId().value_or(kSerialProductId))});
    case kCardType:
      return Frame(frame, kCardType | kReplyBit,
                   {static_cast<std::uint8_t>(m_router.ControlCardType() >> 8),
                    static_cast<std::uint8_t>(m_router.ControlCardType() & 0xFF), 0});
    case kTake: return Take(frame);
    case kSources: return ReadSources(frame);
    case kConfiguration: return Configuration(frame);
    case kControllerState:
      if (frame[5] != 2) return Error(frame, kErrInvalidData);
      return Acknowledge(frame, "Controller state " + std::to_string(frame[7]));
    case kSoftReset: return SoftReset(frame);
    case kSettings:  // sub-commands 0 and 1 are the serial settings the diagnostic tool keeps
      return frame[5] >= 2 && frame[7] <= 1 ? Diagnostic(frame) : EthernetSettings(frame);
    case kStatus: return Status(frame);
    case kVersions: return Versions(frame);
    case kRouterType: return RouterType(frame);
    case kConsole: return Console(frame);
    case kEnterFlash: return EnterFlash(frame);
    case kFlashRecord: return FlashRecord(frame);
    case kLeaveFlash: return LeaveFlash(frame);
    default: return Diagnostic(frame);
  }
}

Bytes CLxspCardResponder::Take(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7, kLength = 6;
  constexpr std::uint8_t kStereoChop = 7, kMonoChop = 8;
  if (frame[5] >= 2 && (frame[kData] == kStereoChop || frame[kData] == kMonoChop)) {
    return Chop(frame);
  }
  if (frame[5] != kLength) return Error(frame, kErrInvalidData);
  if (frame[kData] != 0) return Error(frame, kErrNotSupported);  // X-Y takes only
  const std::uint16_t input = Word(frame, kData + 1), output = Word(frame, kData + 3);
  if (m_router.XyTake(input, output) != 0) return Error(frame, kErrCannotExecute);
  return Frame(frame, kTake | kReplyBit, Bytes(frame.begin() + kData, frame.begin() + kData + 5));
}

// Sub-command 7: input 1, input 2, output, interval; 8: input 1 and its channel, input 2 and
// its channel, output and its channel, interval; all 16-bit. Traced as the Ethernet side
// traces chops, the channels after the inputs.
Bytes CLxspCardResponder::Chop(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7;
  const bool mono = frame[kData] == 8;
  if (frame[5] != (mono ? 16 : 10)) return Error(frame, kErrInvalidData);
  std::vector<std::uint16_t> v;
  for (std::size_t at = kData + 1; at + 1 < frame.size() - 1; at += 2) v.push_back(Word(frame, at));
  const std::string trace =
      mono ? "Chop " + std::to_string(v[0]) + "/" + std::to_string(v[1]) + " " +
                 std::to_string(v[2]) + "/" + std::to_string(v[3]) + " DST=" +
                 std::to_string(v[4]) + "/" + std::to_string(v[5]) + " every " + std::to_string(v[6])
           : "Chop " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " DST=" +
                 std::to_string(v[2]) + " every " + std::to_string(v[3]);
  return Acknowledge(frame, trace);
}

// Sub-command 3: first output, level, count (at most 32); per output the port and the
// channel on that level: the first level's input and the level as the channel, so that
// channel 1 and 2 of an output follow its X-Y take.
Bytes CLxspCardResponder::ReadMonoSources(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7, kLength = 8, kMaxMono = 32;
  if (frame[5] != kLength || m_router.Levels().empty()) return Error(frame, kErrInvalidData);
  const std::uint16_t first = Word(frame, kData + 1), level = Word(frame, kData + 3);
  const std::uint16_t count = Word(frame, kData + 5);
  if (count == 0 || count > kMaxMono || (level != 1 && level != 2)) {
    return Error(frame, kErrInvalidData);
  }
  Bytes data{3};
  Put(data, first);
  Put(data, level);
  data.push_back(static_cast<std::uint8_t>(count));
  const std::int32_t stereo = m_router.Levels().front().level;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto input = m_router.InputOf(stereo, static_cast<std::int32_t>(first + i));
    if (!input) return Error(frame, kErrInvalidData);
    Put(data, static_cast<std::uint16_t>(*input));
    Put(data, level);
  }
  return Frame(frame, kSources | kReplyBit, data);
}

Bytes CLxspCardResponder::ReadSources(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7, kLength = 6;
  constexpr std::uint8_t kOutputs = 0, kMonitors = 1, kMonoSources = 3;
  if (frame[5] >= 2 && frame[kData] == kMonoSources) return ReadMonoSources(frame);
  const std::uint8_t sub = frame[kData];
  if (frame[5] != kLength || (sub != kOutputs && sub != kMonitors)) {
    return Error(frame, kErrInvalidData);
  }
  const std::uint16_t first = Word(frame, kData + 1), count = Word(frame, kData + 3);
  if (count == 0 || count > kMaxSources || m_router.Levels().empty()) {
    return Error(frame, kErrInvalidData);
  }
  Bytes data{sub};
  Put(data, first);
  data.push_back(static_cast<std::uint8_t>(count));
  const std::int32_t level = m_router.Levels().front().level;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto input = sub == kMonitors
                           ? m_router.MonitorSource(first + i)
                           : m_router.InputOf(level, static_cast<std::int32_t>(first + i));
    if (!input) return Error(frame, kErrInvalidData);
    Put(data, static_cast<std::uint16_t>(*input));
  }
  return Frame(frame, kSources | kReplyBit, data);
}

Bytes CLxspCardResponder::Reply(std::span<const std::uint8_t> request, std::uint8_t code,
                                const Bytes& data) {
  return Frame(request, code, data);
}

Bytes CLxspCardResponder::Refuse(std::span<const std::uint8_t> request, std::uint8_t errorNumber) {
  return Error(request, errorNumber);
}

// Sub-command 0, the frame's health as the Ethernet side reports it: no CPU reset, both video
// and AES references present, this card active in the primary slot and healthy (not with a
// fault), the other healthy in standby, the time stamp, power supplies 1 and 2 fitted and
// present with their temperature ok (supply 2 missing with a fault), the alarms (major and
// power supply on with a fault). Sub-command 7: two fans that work.
Bytes CLxspCardResponder::Status(std::span<const std::uint8_t> frame) {
  constexpr std::uint8_t kHealth = 0, kFans = 7;
  if (frame[5] != 2 || (frame[7] != kHealth && frame[7] != kFans)) return Error(frame, kErrInvalidData);
  if (frame[7] == kFans) return Frame(frame, kStatus | kReplyBit, {kFans, 2, 0, 0});
  const bool fault = m_router.Fault();
  const std::uint16_t stamp = m_router.NextStatusStamp();
  const std::uint8_t state = static_cast<std::uint8_t>((fault ? 0 : 0x08) | 0x20 | 0x40);
  return Frame(frame, kStatus | kReplyBit,
               {kHealth, 0, 0x33, state, static_cast<std::uint8_t>(stamp >> 8), static_cast<std::uint8_t>(stamp),
                static_cast<std::uint8_t>(fault ? 0x01 : 0x03), 0, 0x03,
                static_cast<std::uint8_t>(fault ? 0x05 : 0x00), static_cast<std::uint8_t>(fault ? 0x01 : 0x03)});
}

Bytes CLxspCardResponder::Acknowledge(std::span<const std::uint8_t> frame,
                                      const std::string& trace) {
  if (m_trace) m_trace(trace);
  return Frame(frame, kAck, {});
}

// 'C' and the product id byte: the card reports the router model given from now on, on both
// sides.
Bytes CLxspCardResponder::RouterType(std::span<const std::uint8_t> frame) {
  if (frame[5] != 2) return Error(frame, kErrInvalidData);
  m_router.SetProductId(frame[7]);
  return Acknowledge(frame, "Router type " + std::to_string(frame[7]));
}

Bytes CLxspCardResponder::Configuration(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7;
  if (frame[5] < 2) return Error(frame, kErrInvalidData);
  switch (frame[kData]) {
    case kBoardCommand:
      if (frame[5] == 3) return Acknowledge(frame, "Board command " + std::to_string(frame[kData + 1]));
      if (frame[5] == 4) {
        return Acknowledge(frame, "Board command " + std::to_string(frame[kData + 1]) + " " +
                                      std::to_string(frame[kData + 2]));
      }
      return Error(frame, kErrInvalidData);
    case kReadParameter: return ReadParameter(frame);
    case kWriteParameter: return WriteParameter(frame);
    default: return Error(frame, kErrNotSupported);
  }
}

// Sub-command, parameter number: answered with both and the value byte.
Bytes CLxspCardResponder::ReadParameter(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kNumber = 8;
  if (frame[5] != 3) return Error(frame, kErrInvalidData);
  std::uint8_t value = 0;
  switch (frame[kNumber]) {
    case kDualReference: value = SettingByte(m_router, kDualReferenceId, 0, 0); break;
    case kFrameId: value = kFrameIdValue; break;
    case kRearBaud: value = SettingByte(m_router, kBaudId, kRearPort, 1); break;
    default: return Error(frame, kErrInvalidData);
  }
  return Frame(frame, kConfiguration | kReplyBit, {kReadParameter, frame[kNumber], value});
}

// Sub-command, parameter number and, for the dual reference and the rear baud index, the value.
Bytes CLxspCardResponder::WriteParameter(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kNumber = 8, kValue = 9;
  if (frame[5] != 4) return Error(frame, kErrInvalidData);
  const std::uint8_t number = frame[kNumber], value = frame[kValue];
  if (number == kDualReference) {
    m_router.SetParameter(kCardGroup, kDualReferenceId, 0, {value});
  } else if (number == kRearBaud) {
    m_router.SetParameter(kCardGroup, kBaudId, kRearPort, {kRearPort, value});
  } else {
    return Error(frame, kErrInvalidData);
  }
  return Acknowledge(frame, "Config parameter " + std::to_string(number) + " = " +
                                std::to_string(value));
}

// Sub-command 2: the mark and 14 bytes per entry (port index, state, address, mask, four
// unused bytes); sub-command 3: as many such entries, which replace the table.
Bytes CLxspCardResponder::EthernetSettings(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7;
  if (frame[5] < 2) return Error(frame, kErrInvalidData);
  if (frame[kData] == kReadEthernet) {
    if (frame[5] != 2) return Error(frame, kErrInvalidData);
    Bytes data{kEthernetMark};
    const auto& entries = m_router.NetworkEntries();
    for (std::size_t i = 0; i < std::min(entries.size(), kMaxSerialEthernetEntries); ++i) {
      data.push_back(static_cast<std::uint8_t>(entries[i].word));
      data.push_back(static_cast<std::uint8_t>(entries[i].enabled));
      PutWord(data, entries[i].address);
      PutWord(data, entries[i].mask);
      data.insert(data.end(), 4, 0);
    }
    return Frame(frame, kSettings | kReplyBit, data);
  }
  if (frame[kData] != kWriteEthernet) return Error(frame, kErrNotSupported);
  const std::size_t bytes = frame[5] - 2u;
  if (bytes == 0 || bytes % kEthernetEntryBytes != 0) return Error(frame, kErrInvalidData);
  std::vector<NetworkEntry> entries;
  for (std::size_t at = kData + 1; at < kData + 1 + bytes; at += kEthernetEntryBytes) {
    entries.push_back({frame[at], frame[at + 1], WordOf(frame.subspan(at + 2, 4)),
                       WordOf(frame.subspan(at + 6, 4))});
  }
  m_router.SetNetworkEntries(std::move(entries));
  return Acknowledge(frame, "Ethernet settings written, " +
                                std::to_string(bytes / kEthernetEntryBytes) + " entries");
}

// Flag 1 (the long form, with the in-use byte) or 0: one reply, nothing more to follow, the
// flag, then per component its device code (the number, plus 16 for the logic devices) and
// application flag (set for applications and PLDs), [in use,] part number (16 characters),
// revision (4), four 16-bit version numbers and the description ended by a zero byte.
Bytes CLxspCardResponder::Versions(std::span<const std::uint8_t> frame) {
  constexpr std::size_t kData = 7, kNameBytes = 16, kRevisionBytes = 4;
  if (frame[5] != 2 || frame[kData] > 1) return Error(frame, kErrInvalidData);
  const bool inUse = frame[kData] == 1;
  Bytes data{0, frame[kData]};
  const auto text = [&data](const char* t, std::size_t width) {
    std::string field(t);
    field.resize(width, '\0');
    data.insert(data.end(), field.begin(), field.end());
  };
  for (const SoftwareComponent& c : SoftwareComponents()) {
    constexpr std::uint32_t kApp = 1, kPld = 2, kCpld = 3, kLogicCodes = 16;
    const bool logic = c.kind == kPld || c.kind == kCpld;
    data.insert(data.end(), {static_cast<std::uint8_t>(c.number + (logic ? kLogicCodes : 0)),
                             static_cast<std::uint8_t>(c.kind == kApp || c.kind == kPld)});
    if (inUse) data.push_back(static_cast<std::uint8_t>(c.active));
    text(c.partNumber, kNameBytes);
    text(c.revision, kRevisionBytes);
    for (std::uint32_t v : c.version) Put(data, static_cast<std::uint16_t>(v));
    const std::string description(c.description);
    data.insert(data.end(), description.begin(), description.end());
    data.push_back(0);
  }
  return Frame(frame, kVersions | kReplyBit, data);
}

}  // namespace lx::emulator
