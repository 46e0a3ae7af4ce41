#include "LxRouterEmulator/RtrXptEmulator.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::emulator {

namespace {

using Words = std::vector<std::uint32_t>;

// Router codes of the answers.
constexpr std::uint32_t kDone = 0;
constexpr std::uint32_t kInvalidData = 1;
constexpr std::uint32_t kInvalidSource = 3;
constexpr std::uint32_t kDestinationLocked = 12;
constexpr std::uint32_t kInvalidDestination = 4;
constexpr std::uint32_t kInvalidLevel = 5;
constexpr std::uint32_t kCountError = 7;
constexpr std::uint32_t kCommandNotSupported = 8;

constexpr std::uint32_t kDeviceId = 4172;
constexpr std::size_t kMaxTallyOutputs = 1020;    // what a reply of 8192 bytes holds
constexpr std::size_t kMaxPartitionRecords = 255;
constexpr std::size_t kMaxGateways = 510;  // what one reply of 8192 bytes holds
constexpr std::uint32_t kInitialGateway = 0xC0A80A01;  // 192.168.10.1
constexpr std::int32_t kInitialInput = 1;

enum Code : std::uint32_t {
  kTake = 80,
  kGetChanges = 83,
  kPartition = 89,
  kTally = 94,
  kTakeList = 144,
  kStandbyControl = 147,
  kSerialEEUpdate = 148,
  kCrosspointRange = 146,
  kParameterWrite = 0x0002,
  kParameterQuery = 0x0003,
  kGroupQuery = 0x0004,
  kIndexedQuery = 0x0006,
  kGatewayWrite = 0x0007,
  kGatewayRead = 0x0008,
  kBoardCommand = 0x0705,
  kLogRead = 0x0704,
  kVersionList = 0x500,
  kNetworkRead = 0x501,
  kNetworkWrite = 0x502,
  kSoftReset = 0x701,
  kFileToFlash = 0x700,
  kPortPresent = 16384,
  kSystemStatus = 20480,
};

// The card identity the values query with parameter 2 answers: product id, frame id,
// control card type, a further card word.
constexpr std::uint32_t kIdentityParameter = 2;
constexpr std::uint32_t kFrameId = 1;

// The frame's health after the identity: this card active in the primary slot and healthy,
// the other card healthy in standby; seven alarms (types 1 to 7), two power supplies
// (presence, temperature), two fans, two video and two AES references (presence), no TDM
// clock. A raised fault turns the major and power supply alarms on, power supply 2 missing
// and this card's health bad.
constexpr std::uint32_t kAlarmTypes = 7, kPowerSupplies = 2, kFans = 2, kReferences = 2;
constexpr std::uint32_t kPresent = 1, kMissing = 2, kOk = 1;
constexpr std::uint32_t kMajorAlarm = 1, kPowerSupplyAlarm = 3;

// The card's two text logs, and the board command that clears the running one.
constexpr std::uint32_t kStartupLog = 1, kRunningLog = 2;
constexpr std::uint32_t kClearLogCode = 4;
constexpr std::size_t kMaxLogBytes = 8152;  // what one text reply holds

// Monitor outputs: a monitor take (take list kind 1) sets a monitor's source, which the
// crosspoint range read with the monitor selector answers (0xF3F3 for none).
constexpr std::uint32_t kMaxMonitors = 256, kNoMonitorSource = 0xF3F3;

// The card's settings as they start: group, id, index, values. The indexed ones carry their
// index as first value.
constexpr std::uint32_t kCardGroup = 0x20FF, kNetworkGroup = 0x101, kLogGroup = 0x100;
constexpr std::uint32_t kSwitchPointId = 0x1004, kRouterNameId = 0x104;
// A level record written: its position (1 to 8) and level, signal type, physical input start
// and end, controller input start, physical output start and end, controller output start.
constexpr std::uint32_t kLevelId = 0x1000;
constexpr std::size_t kLevelValues = 9, kMaxLevelPositions = 8;
constexpr std::int32_t kUnusedLevel = 255;
struct InitialParameter {
  std::uint32_t group, id, index;
  std::vector<std::uint32_t> values;
};
const InitialParameter kInitialParameters[] = {
    {kCardGroup, 0x1001, 0, {0}},                         // dual reference off
    {kCardGroup, 0x1002, 0, {2, 0, 1, 16, 1, 16, 0}},     // expansion: main standalone
    {kCardGroup, kSwitchPointId, 1, {1, 0}},              // switch point of reference 1
    {kCardGroup, kSwitchPointId, 2, {2, 0}},              // and of reference 2
    {kCardGroup, 0x1005, 0, {0}},                         // bus type
    {kCardGroup, 0x1003, 0, {4}},                         // machine-control take delay
    {kNetworkGroup, 0x102, 0, {0, 0xC0A80A05, 0xFFFFFF00}},  // 192.168.10.5/24
    // The serial control ports 1 and 2 and the rear diagnostic port 3: enabled (0x1100),
    // baud index (0x1101), reply mode (0x1102), protocol (0x1103), port type (0x1104).
    {kCardGroup, 0x1100, 1, {1, 1}},
    {kCardGroup, 0x1100, 2, {2, 0}},
    {kCardGroup, 0x1101, 1, {1, 7}},
    {kCardGroup, 0x1101, 2, {2, 7}},
    {kCardGroup, 0x1101, 3, {3, 5}},
    {kCardGroup, 0x1102, 1, {1, 0}},
    {kCardGroup, 0x1102, 2, {2, 1}},
    {kCardGroup, 0x1103, 1, {1, 2}},
    {kCardGroup, 0x1104, 3, {3, 0}},
    // The serial EEPROMs 1 and 2 (0x1006): number, size, bytes written, status 0 (completed),
    // error value, address of the first error, the EE and RAM values there.
    {kCardGroup, 0x1006, 1, {1, 8192, 0x2000, 0, 0, 0, 0, 0}},
    {kCardGroup, 0x1006, 2, {2, 8192, 0x2000, 0, 0, 0, 0, 0}},
    {kNetworkGroup, kRouterNameId, 0, {4, 0x00520054, 0x00520000}},  // "RTR"
    // The log modes of the categories Ethernet 1, SerialComm 1 and System: index, level.
    {kLogGroup, 0, 1, {1, 1}},
    {kLogGroup, 11, 1, {1, 2}},
    {kLogGroup, 17, 0, {0, 3}},
};
// The Ethernet settings table as it starts: port 0 enabled at 192.168.10.5/24.
constexpr NetworkEntry kInitialNetworkEntry{0, 1, 0xC0A80A05, 0xFFFFFF00};
constexpr std::size_t kMaxNetworkEntries = 510;  // what one reply of 8192 bytes holds
// The card's tables: audio of mono inputs and outputs (0x2000 to 0x2003), switch points
// (0x2004); entries 1 to 2048, each 0 until written.
constexpr std::uint32_t kFirstTable = 0x2000, kLastTable = 0x2004, kTableEntries = 2048;
bool IsTableEntry(std::uint32_t group, std::uint32_t id, std::uint32_t index) {
  return group == kCardGroup && id >= kFirstTable && id <= kLastTable && index >= 1 &&
         index <= kTableEntries;
}
bool IsIndexed(std::uint32_t group, std::uint32_t id) {
  return group == kLogGroup || id == kSwitchPointId || (id >= 0x1100 && id <= 0x1104) ||
         (id >= kFirstTable && id <= kLastTable);
}
// The router name is written with the count of its character words, which follow the
// character count: one value more than the count says. Its length varies.
bool IsRouterName(std::uint32_t group, std::uint32_t id) {
  return group == kNetworkGroup && id == kRouterNameId;
}

// Take kinds of the take list; the emulator switches X-Y takes only and traces chops, whose
// records are four words (input 1, input 2, output, interval) in place of pairs.
constexpr std::uint32_t kXyTake = 0, kMonitorTake = 1, kStereoChop = 7, kMonoChop = 8;
constexpr std::uint32_t kTakeListFailure = 128;  // overall status when a take was refused
// Machine-control takes (5 take, 6 broadcast, 13 data X/Y) and output-follow takes (12): the
// emulator keeps no machine-control ports nor followed outputs, it takes and traces them.
bool IsTracedTakeKind(std::uint32_t kind) {
  return kind == 5 || kind == 6 || kind == 12 || kind == 13;
}
constexpr std::size_t kMaxTakeListPairs = 1020;

// Record formats of the crosspoint range read: words per record.
constexpr std::uint32_t kStandardFormat = 2, kExtendedFormat = 3;
constexpr std::size_t kMaxStandardRecords = 509, kMaxExtendedRecords = 407;
constexpr std::uint32_t kStandardSelector = 0, kMonitorSelector = 1;

// Results of the file command.
constexpr std::uint32_t kFileNotFound = 9;
constexpr std::uint32_t kFileNameInvalid = 10;
constexpr std::uint32_t kApplicationKind = 1, kLogicKind = 2;
constexpr std::uint32_t kMaxImageNumber = 9;
constexpr std::size_t kFileNameByte = 40;

// The components the version list reports: a boot program and the running application.
constexpr SoftwareComponent kComponents[] = {
    {0, 0, 0, {1, 0, 0, 3}, "SV0101-010003", "A", "Boot program"},
    {1, 0, 1, {2, 4, 1, 17}, "SV0201-020401", "C", "Router control application"},
};

struct RequestKind {
  std::uint32_t code;
  const char* name;
};

constexpr RequestKind kRequests[] = {
    {kTake, "Take"},
    {kPartition, "Router Partition Information"},
    {kTally, "Tally"},
    {kPortPresent, "Port Present"},
    {kSystemStatus, "System Status"},
    {kGetChanges, "Get Changes"},
    {kTakeList, "Take List"},
    {kStandbyControl, "Controller State"},
    {kSerialEEUpdate, "Serial EE Update"},
    {kCrosspointRange, "Crosspoint Range"},
    {kParameterWrite, "Parameter Write"},
    {kParameterQuery, "Parameter Query"},
    {kIndexedQuery, "Indexed Parameter Query"},
    {kGroupQuery, "Parameter Group Query"},
    {kNetworkRead, "Network Settings Read"},
    {kNetworkWrite, "Network Settings Write"},
    {kSoftReset, "Soft Reset"},
    {kGatewayWrite, "Gateway Write"},
    {kGatewayRead, "Gateway Read"},
    {kBoardCommand, "Board Command"},
    {kVersionList, "Software Versions"},
    {kFileToFlash, "File To Flash"},
};

// An answer that is the error reply with a router code.
struct Error {
  std::uint32_t code;
};

bool Within(std::int64_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

std::int32_t Signed(std::uint32_t w) { return static_cast<std::int32_t>(w); }

// A text as whole words: its bytes, a terminating zero and zero padding.
Words TextWords(const std::string& text) {
  Words words((text.size() + 4) / 4, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    words[i / 4] |= std::uint32_t{static_cast<std::uint8_t>(text[i])} << (24 - 8 * (i % 4));
  }
  return words;
}

}  // namespace

std::span<const SoftwareComponent> SoftwareComponents() { return kComponents; }

const char* RequestName(std::uint32_t code) {
  for (const RequestKind& k : kRequests) {
    if (k.code == code) return k.name;
  }
  return "Unknown";
}

std::optional<std::uint32_t> AnnouncedLength(std::span<const std::uint8_t> header) {
  if (header.size() < lx::lxep::kHeaderBytes) return std::nullopt;
  const std::uint32_t length = lx::lxep::WordAt(header, lx::lxep::kLength);
  if (length < lx::lxep::kHeaderBytes || length > lx::lxep::kMaxMessageBytes) return std::nullopt;
  return length;
}

CRtrXptEmulator::CRtrXptEmulator(std::vector<EmulatedLevel> levels, TraceSink trace)
    : m_levels(std::move(levels)), m_trace(std::move(trace)) {
  m_gateways.push_back(kInitialGateway);
  m_networkEntries.push_back(kInitialNetworkEntry);
  for (const EmulatedLevel& l : m_levels) m_models.try_emplace(l.level, Model{l, {}});
  for (const InitialParameter& p : kInitialParameters) {
    m_parameters[{p.group, p.id, p.index}] = p.values;
  }
}

namespace {

// Requests that only read the card: asked again with the same words (the sequence aside),
// they change nothing the trace has not shown yet.
bool IsPoll(std::uint32_t code) {
  switch (code) {
    case kPartition: case kTally: case kPortPresent: case kSystemStatus: case kGetChanges:
    case kCrosspointRange: case kParameterQuery: case kGroupQuery: case kIndexedQuery:
    case kGatewayRead: case kVersionList: case kNetworkRead: case kLogRead:
      return true;
    default:
      return false;
  }
}

}  // namespace

void CRtrXptEmulator::Trace(const std::string& line) const {
  if (!m_trace || m_inRepeatedPoll) return;
  // Anything else than a poll may change what the polls answer.
  if (!m_inPoll) m_pollsSeen.clear();
  WriteRepeatedPolls();
  m_trace(line);
}

void CRtrXptEmulator::WriteRepeatedPolls() const {
  if (m_repeatedPolls == 0) return;
  const std::uint64_t count = std::exchange(m_repeatedPolls, 0);
  m_trace(std::to_string(count) + (count == 1 ? " poll" : " polls") + " asked as before, not traced");
}

void CRtrXptEmulator::NotePoll(Words words) {
  words[lx::lxep::kSequence] = 0;
  m_inPoll = true;
  m_inRepeatedPoll = m_pollsSeen.contains(words);
  if (!m_inRepeatedPoll) {
    if (m_pollsSeen.size() >= kMaxPollsSeen) m_pollsSeen.clear();
    m_pollsSeen.insert(std::move(words));
  } else if (++m_repeatedPolls >= kRepeatedPollsPerLine && m_trace) {
    WriteRepeatedPolls();
  }
}

std::optional<std::int32_t> CRtrXptEmulator::InputOf(std::int32_t level,
                                                     std::int32_t output) const {
  const auto it = m_models.find(level);
  if (it == m_models.end() || !Within(output, it->second.record.outStart,
                                      it->second.record.outEnd)) {
    return std::nullopt;
  }
  const auto routed = it->second.routed.find(output);
  return routed == it->second.routed.end() ? kInitialInput : routed->second;
}

std::optional<Words> CRtrXptEmulator::Parameter(std::uint32_t group, std::uint32_t id,
                                                std::uint32_t index) const {
  const auto it = m_parameters.find({group, id, index});
  if (it == m_parameters.end()) return std::nullopt;
  return it->second;
}

bool CRtrXptEmulator::SetParameter(std::uint32_t group, std::uint32_t id, std::uint32_t index,
                                   Words values) {
  const auto it = m_parameters.find({group, id, index});
  if (it == m_parameters.end()) return false;
  it->second = std::move(values);
  return true;
}

void CRtrXptEmulator::SetControl1Protocol(std::uint32_t protocol) {
  constexpr std::uint32_t kProtocolId = 0x1103, kControl1 = 1;
  SetParameter(kCardGroup, kProtocolId, kControl1, {kControl1, protocol});
}

std::vector<std::uint8_t> CRtrXptEmulator::Reply(const Words& request, std::uint32_t code,
                                                 const Words& body) {
  Words words(lx::lxep::kMinReplyBytes / 4 + body.size());
  BuildLxepReplyHeader(words.data(), request[lx::lxep::kSource], ++m_replyCounter,
                       static_cast<std::uint32_t>(words.size() * 4), code,
                       request[lx::lxep::kSequence], false);
  std::copy(body.begin(), body.end(), words.begin() + 5);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * 4);
  for (std::uint32_t w : words) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  }
  return bytes;
}

EmulatorAnswer CRtrXptEmulator::Handle(std::span<const std::uint8_t> request) {
  const auto length = AnnouncedLength(request);
  if (!length || *length != request.size()) return {{}, true};
  Words words(*length / 4);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = lx::lxep::WordAt(request, i);
  const std::uint32_t code = words[lx::lxep::kCode];
  if (IsPoll(code)) NotePoll(words);
  // Whatever ends the request, its polls' quiet ends with it.
  struct PollEnd {
    CRtrXptEmulator& router;
    ~PollEnd() { router.m_inPoll = router.m_inRepeatedPoll = false; }
  } pollEnd{*this};
  Trace(std::string("Recv'd ") + RequestName(code) + " (" + std::to_string(code) +
        "} command Byte Count = " + std::to_string(*length) +
        " Sequence Num = " + std::to_string(words[lx::lxep::kSequence]));

  std::uint32_t replyCode = lx::lxep::kReplyBit | code;
  Words body;
  try {
    switch (code) {
      case kTake: body = Take(words); break;
      case kPartition: body = Partition(); break;
      case kTally: body = Tally(words); break;
      case kPortPresent: body = {0}; break;
      case kSystemStatus: body = SystemStatus(words); break;
      case kTakeList:
        body = TakeList(words);
        replyCode = lx::lxep::kValuesReply;
        break;
      case kCrosspointRange: body = CrosspointRange(words); break;
      case kVersionList: body = VersionList(); break;
      case kStandbyControl:
        if (words.size() < 6) throw Error{kInvalidData};
        Trace("Controller state " + std::to_string(words[4]) + " " + std::to_string(words[5]));
        replyCode = lx::lxep::kAckReply;
        break;
      case kSerialEEUpdate:
        if (words.size() < 5) throw Error{kInvalidData};
        Trace("Serial EE update " + std::to_string(words[4]));
        replyCode = lx::lxep::kAckReply;
        break;
      case kParameterWrite:
        body = WriteParameters(words);
        replyCode = lx::lxep::kValuesReply;
        break;
      case kParameterQuery:
        body = QueryParameters(words);
        replyCode = lx::lxep::kRecordsReply;
        break;
      case kIndexedQuery:
        body = QueryIndexedParameters(words);
        replyCode = lx::lxep::kRecordsReply;
        break;
      case kGroupQuery:
        body = QueryParameterGroup(words);
        replyCode = lx::lxep::kRecordsReply;
        break;
      case kNetworkRead: body = NetworkTable(); break;
      case kNetworkWrite:
        WriteNetworkTable(words);
        replyCode = lx::lxep::kAckReply;
        break;
      case kSoftReset:
        if (words.size() < 6) throw Error{kInvalidData};
        Trace("Soft reset " + std::to_string(words[5]));
        replyCode = lx::lxep::kAckReply;
        break;
      case kFileToFlash: body = FileToFlash(request, words); break;
      case kGatewayRead: body = GatewayList(); break;
      case kGatewayWrite:
        body = WriteGateways(words);
        replyCode = lx::lxep::kValuesReply;
        break;
      case kBoardCommand:
        if (words.size() < 6) throw Error{kInvalidData};
        Trace("Board command " + std::to_string(words[4]) + " " + std::to_string(words[5]));
        if (words[4] == kClearLogCode && words[5] == kRunningLog) m_runningLog.clear();
        replyCode = lx::lxep::kAckReply;
        break;
      case kLogRead: body = LogText(words); break;
      case kGetChanges:
        // No changes are recorded: the list is always empty.
        body = {words.size() > 4 ? words[4] : 0, words.size() > 5 ? words[5] : 0, 0, 0};
        break;
      default: throw Error{kCommandNotSupported};
    }
  } catch (const Error& e) {
    replyCode = lx::lxep::kErrorReply;
    body = {e.code};
  }
  return {Reply(words, replyCode, body), false};
}

Words CRtrXptEmulator::Take(const Words& request) {
  constexpr std::size_t kFirstRecord = 5, kRecordWords = 4;
  if (request.size() < kFirstRecord) throw Error{kInvalidData};
  const std::uint32_t n = request[4];
  if (n > (request.size() - kFirstRecord) / kRecordWords) throw Error{kCountError};
  Words body{n};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* r = request.data() + kFirstRecord + i * kRecordWords;
    const std::int32_t level = Signed(r[0]), input = Signed(r[2]), output = Signed(r[3]);
    const auto it = m_models.find(level);
    std::uint32_t status = kDone;
    if (it == m_models.end()) {
      status = kInvalidLevel;
    } else if (!Within(output, it->second.record.outStart, it->second.record.outEnd)) {
      status = kInvalidDestination;
    } else if (!Within(input, it->second.record.inStart, it->second.record.inEnd)) {
      status = kInvalidSource;
    } else if (m_outputsLocked) {
      status = kDestinationLocked;
    } else {
      it->second.routed[output] = input;
      TakeDone(level, input, output);
    }
    body.push_back(status);
  }
  return body;
}

Words CRtrXptEmulator::Partition() const {
  const std::size_t r = std::min(m_levels.size(), kMaxPartitionRecords);
  Words body{static_cast<std::uint32_t>(r)};
  for (std::size_t i = 0; i < r; ++i) {
    const EmulatedLevel& l = m_levels[i];
    for (std::int32_t v : {l.level, l.signalType, l.inStart, l.inEnd, l.controllerInStart,
                           l.outStart, l.outEnd, l.controllerOutStart}) {
      body.push_back(static_cast<std::uint32_t>(v));
    }
  }
  return body;
}

Words CRtrXptEmulator::Tally(const Words& request) {
  if (request.size() < 7) throw Error{kInvalidData};
  const std::int32_t level = Signed(request[4]), first = Signed(request[5]);
  const std::uint32_t count = request[6];
  const auto it = m_models.find(level);
  if (it == m_models.end()) throw Error{kInvalidLevel};
  if (count == 0 || count > kMaxTallyOutputs) throw Error{kCountError};
  const std::int64_t last = std::int64_t{first} + count - 1;
  const EmulatedLevel& l = it->second.record;
  if (!Within(first, l.outStart, l.outEnd) || !Within(last, l.outStart, l.outEnd)) {
    throw Error{kInvalidDestination};
  }
  Trace("Performing tally starting output = " + std::to_string(first) +
        " number of outputs = " + std::to_string(count) + " LEVEL = " + std::to_string(level));
  Words body{request[4], request[5], request[6]};
  for (std::int64_t output = first; output <= last; ++output) {
    body.push_back(0);  // tally value
    body.push_back(static_cast<std::uint32_t>(*InputOf(level, static_cast<std::int32_t>(output))));
  }
  return body;
}

Words CRtrXptEmulator::SystemStatus(const Words& request) {
  if (request.size() > 4 && request[4] == kIdentityParameter) {
    Words body{kIdentityParameter, m_productId.value_or(kDeviceId), kFrameId, m_controlCardType, 0};
    const Words health = Health();
    body.insert(body.end(), health.begin(), health.end());
    return body;
  }
  return {0, m_productId.value_or(kDeviceId), 0, 0, 0, 0};
}

Words CRtrXptEmulator::Health() {
  constexpr std::uint32_t kActive = 0, kStandby = 1;
  Words body{kActive, 1, m_fault ? 0u : 1u, 1, kStandby, NextStatusStamp(),
             kAlarmTypes, kPowerSupplies, kFans, kReferences, kReferences, 0};
  for (std::uint32_t type = 1; type <= kAlarmTypes; ++type) {
    body.insert(body.end(), {type, m_fault && (type == kMajorAlarm || type == kPowerSupplyAlarm)});
  }
  for (std::uint32_t ps = 1; ps <= kPowerSupplies; ++ps) {
    const bool missing = m_fault && ps == kPowerSupplies;
    body.insert(body.end(), {missing ? kMissing : kPresent, missing ? 0u : kOk});
  }
  body.insert(body.end(), kFans, kOk);
  body.insert(body.end(), 2 * kReferences, kPresent);
  return body;
}

void CRtrXptEmulator::SetFault(bool on) {
  m_fault = on;
  Trace(on ? "Fault raised" : "Fault cleared");
}

// Encoding 0 (bytes), the log's number, no further part, the byte count, the bytes.
Words CRtrXptEmulator::LogText(const Words& request) const {
  if (request.size() < 5) throw Error{kInvalidData};
  const std::uint32_t log = request[4];
  if (log != kStartupLog && log != kRunningLog) throw Error{kInvalidData};
  const std::string text = log == kStartupLog ? std::string(kStartupLogText) : m_runningLog;
  const auto count = static_cast<std::uint32_t>(std::min(text.size(), kMaxLogBytes));
  const Words bytes = TextWords(log == kStartupLog ? text.substr(0, count) : text.substr(text.size() - count));
  Words body{0, 0, log, 0, count};
  body.insert(body.end(), bytes.begin(), bytes.end());
  return body;
}

void CRtrXptEmulator::TakeDone(std::int32_t level, std::int32_t input, std::int32_t output) {
  // Both lines name the take the same way; a request of 510 takes builds them 510 times.
  const std::string take = "SRC=" + std::to_string(input) + " DST=" + std::to_string(output);
  m_runningLog.append("Take ").append(take).push_back('\n');
  // The card keeps its newest lines (LogText reads the newest kMaxLogBytes). The older ones go
  // once they are as many again, not at every take: a batch of 1,024 takes moved the whole log
  // forward 1,024 times.
  if (m_runningLog.size() > 2 * kMaxLogBytes) m_runningLog.erase(0, m_runningLog.size() - kMaxLogBytes);
  Trace("Executing take " + take + " LEVEL=" + std::to_string(level));
}

std::uint32_t CRtrXptEmulator::XyTake(std::int32_t input, std::int32_t output) {
  std::uint32_t status = kInvalidDestination;
  for (auto& [level, model] : m_models) {
    const EmulatedLevel& l = model.record;
    if (!Within(output, l.outStart, l.outEnd)) continue;
    if (!Within(input, l.inStart, l.inEnd)) {
      if (status != kDone) status = kInvalidSource;
      continue;
    }
    model.routed[output] = input;
    status = kDone;
    TakeDone(level, input, output);
  }
  return status;
}

Words CRtrXptEmulator::TakeList(const Words& request) {
  constexpr std::size_t kFirstPair = 6;
  if (request.size() < kFirstPair) throw Error{kInvalidData};
  const std::uint32_t kind = request[4], n = request[5];
  if (kind == kStereoChop || kind == kMonoChop) return Chops(request);
  if (n > kMaxTakeListPairs || n > (request.size() - kFirstPair) / 2) throw Error{kCountError};
  Words body{kDone, n};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* pair = request.data() + kFirstPair + 2 * i;
    std::uint32_t status = kCommandNotSupported;
    if (kind == kXyTake) {
      status = XyTake(Signed(pair[0]), Signed(pair[1]));
    } else if (kind == kMonitorTake) {
      status = MonitorTake(pair[0], pair[1]);
    } else if (IsTracedTakeKind(kind)) {
      status = kDone;
      Trace("Take kind " + std::to_string(kind) + " " + std::to_string(pair[0]) + " " +
            std::to_string(pair[1]));
    }
    if (status != kDone) body[0] = kTakeListFailure;
    body.push_back(status);
  }
  return body;
}

Words CRtrXptEmulator::Chops(const Words& request) {
  constexpr std::size_t kFirstRecord = 6, kRecordWords = 4;
  const std::uint32_t n = request[5];
  if (n > (request.size() - kFirstRecord) / kRecordWords) throw Error{kCountError};
  Words body{kDone, n};
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* r = request.data() + kFirstRecord + i * kRecordWords;
    std::uint32_t status = kInvalidDestination;
    for (const auto& [level, model] : m_models) {
      const EmulatedLevel& l = model.record;
      if (!Within(Signed(r[2]), l.outStart, l.outEnd)) continue;
      status = Within(Signed(r[0]), l.inStart, l.inEnd) && Within(Signed(r[1]), l.inStart, l.inEnd)
                   ? kDone
                   : kInvalidSource;
      if (status == kDone) break;
    }
    if (status != kDone) body[0] = kTakeListFailure;
    body.push_back(status);
    if (status == kDone) {
      Trace("Chop " + std::to_string(r[0]) + " " + std::to_string(r[1]) + " DST=" +
            std::to_string(r[2]) + " every " + std::to_string(r[3]));
    }
  }
  return body;
}

Words CRtrXptEmulator::CrosspointRange(const Words& request) const {
  if (request.size() < 8) throw Error{kInvalidData};
  const std::uint32_t format = request[4], selector = request[5], first = request[6], n = request[7];
  if (format != kStandardFormat && format != kExtendedFormat) throw Error{kInvalidData};
  if (selector != kStandardSelector && selector != kMonitorSelector) {
    throw Error{kCommandNotSupported};
  }
  const std::size_t limit = format == kStandardFormat ? kMaxStandardRecords : kMaxExtendedRecords;
  if (n == 0 || n > limit) throw Error{kCountError};
  if (selector == kMonitorSelector) return MonitorRange(format, first, n);
  if (m_levels.empty()) throw Error{kInvalidLevel};
  const std::int32_t level = m_levels.front().level;
  Words body{format, selector, first, n};
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto input = InputOf(level, Signed(first + i));
    body.insert(body.end(), {input ? kDone : kInvalidDestination,
                             static_cast<std::uint32_t>(input.value_or(0)), 0, 0});
    if (format == kExtendedFormat) body.push_back(0);  // follows no output
  }
  return body;
}

std::optional<std::int32_t> CRtrXptEmulator::MonitorSource(std::uint32_t monitor) const {
  if (monitor < 1 || monitor > kMaxMonitors) return std::nullopt;
  const auto it = m_monitorSources.find(monitor);
  return static_cast<std::int32_t>(it == m_monitorSources.end() ? kNoMonitorSource : it->second);
}

Words CRtrXptEmulator::MonitorRange(std::uint32_t format, std::uint32_t first,
                                    std::uint32_t n) const {
  Words body{format, kMonitorSelector, first, n};
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto source = MonitorSource(first + i);
    body.insert(body.end(), {source ? kDone : kInvalidDestination,
                             static_cast<std::uint32_t>(source.value_or(kNoMonitorSource)), 0, 0});
    if (format == kExtendedFormat) body.push_back(0);
  }
  return body;
}

std::uint32_t CRtrXptEmulator::MonitorTake(std::uint32_t source, std::uint32_t monitor) {
  if (monitor < 1 || monitor > kMaxMonitors) return kInvalidDestination;
  m_monitorSources[monitor] = source;
  Trace("Monitor " + std::to_string(monitor) + " from " + std::to_string(source));
  return kDone;
}

Words CRtrXptEmulator::VersionList() const {
  Words body{0, static_cast<std::uint32_t>(std::size(kComponents))};  // echo of selector 0, count
  for (const SoftwareComponent& c : kComponents) {
    const Words texts[] = {TextWords(c.partNumber), TextWords(c.revision),
                           TextWords(c.description)};
    body.insert(body.end(), {c.kind, c.number, c.active, c.version[0], c.version[1],
                             c.version[2], c.version[3]});
    for (const Words& t : texts) body.push_back(static_cast<std::uint32_t>(t.size() * 4));
    for (const Words& t : texts) body.insert(body.end(), t.begin(), t.end());
  }
  return body;
}

Words CRtrXptEmulator::FileToFlash(std::span<const std::uint8_t> request,
                                   const Words& words) const {
  if (m_imageFolder.empty()) throw Error{kCommandNotSupported};
  if (words.size() < 10) throw Error{kInvalidData};
  const std::uint32_t kind = words[4], number = words[5], nameLength = words[9];
  if (nameLength > request.size() - kFileNameByte) throw Error{kCountError};
  const std::string name(request.begin() + kFileNameByte,
                         request.begin() + kFileNameByte + nameLength);
  if ((kind != kApplicationKind && kind != kLogicKind) || number > kMaxImageNumber) {
    throw Error{kInvalidData};
  }
  // The card's RAM disk holds plain files: a name that leaves it is refused.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return {kFileNameInvalid};
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(m_imageFolder) / name, error)) {
    return {kFileNotFound};
  }
  Trace("Writing " + name + " to " + (kind == kApplicationKind ? "APP" : "PLD") +
        std::to_string(number));
  return {kDone};
}

// Group, record count, records (id, value count, values). Each record is answered with its
// own code: 0 when stored, "invalid data" for an unknown parameter or a count that differs
// from the one the card keeps.
Words CRtrXptEmulator::WriteParameters(const Words& request) {
  if (request.size() < 6) throw Error{kInvalidData};
  const std::uint32_t group = request[4], n = request[5];
  Words body{kDone, 0};
  std::size_t at = 6;
  for (std::uint32_t r = 0; r < n; ++r) {
    if (request.size() - at < 2) throw Error{kCountError};
    const std::uint32_t id = request[at];
    const bool name = IsRouterName(group, id);
    const std::uint64_t n = std::uint64_t{request[at + 1]} + (name ? 1 : 0);
    if (n > request.size() - at - 2) throw Error{kCountError};
    const Words values(request.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       request.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    at += 2 + n;
    if (group == kCardGroup && id == kLevelId) {
      body.push_back(WriteLevel(values) ? kDone : kInvalidData);
      continue;
    }
    const std::uint32_t index = IsIndexed(group, id) && !values.empty() ? values[0] : 0;
    auto it = m_parameters.find({group, id, index});
    if (it == m_parameters.end() && IsTableEntry(group, id, index) && values.size() == 2) {
      it = m_parameters.emplace(std::array{group, id, index}, Words{index, 0}).first;
    }
    std::uint32_t code = kInvalidData;
    if (it != m_parameters.end() && (name || it->second.size() == values.size())) {
      it->second = values;
      code = kDone;
      Trace("Parameter " + std::to_string(group) + "/" + std::to_string(id) + " written");
    }
    body.push_back(code);
  }
  body[1] = n;
  return body;
}

// Group, count, ids: one record per id.
Words CRtrXptEmulator::QueryParameters(const Words& request) const {
  if (request.size() < 6) throw Error{kInvalidData};
  const std::uint32_t group = request[4], n = request[5];
  if (n > request.size() - 6) throw Error{kCountError};
  Words body{n};
  for (std::uint32_t r = 0; r < n; ++r) {
    const auto it = m_parameters.find({group, request[6 + r], 0});
    if (it == m_parameters.end()) throw Error{kCommandNotSupported};
    body.insert(body.end(), {request[6 + r], static_cast<std::uint32_t>(it->second.size())});
    body.insert(body.end(), it->second.begin(), it->second.end());
  }
  return body;
}

// Group, count, (id, index) pairs: one record per pair.
Words CRtrXptEmulator::QueryIndexedParameters(const Words& request) const {
  if (request.size() < 6) throw Error{kInvalidData};
  const std::uint32_t group = request[4], n = request[5];
  if (n > (request.size() - 6) / 2) throw Error{kCountError};
  Words body{n};
  for (std::uint32_t r = 0; r < n; ++r) {
    const std::uint32_t id = request[6 + 2 * r], index = request[7 + 2 * r];
    const auto it = m_parameters.find({group, id, index});
    if (it != m_parameters.end()) {
      body.insert(body.end(), {id, static_cast<std::uint32_t>(it->second.size())});
      body.insert(body.end(), it->second.begin(), it->second.end());
    } else if (IsTableEntry(group, id, index)) {
      body.insert(body.end(), {id, 2, index, 0});
    } else {
      throw Error{kCommandNotSupported};
    }
  }
  return body;
}

// The group: every record the card keeps in it, in id and index order.
Words CRtrXptEmulator::QueryParameterGroup(const Words& request) const {
  if (request.size() < 5) throw Error{kInvalidData};
  const std::uint32_t group = request[4];
  Words body{0};
  for (const auto& [key, values] : m_parameters) {
    if (key[0] != group) continue;
    body.insert(body.end(), {key[1], static_cast<std::uint32_t>(values.size())});
    body.insert(body.end(), values.begin(), values.end());
    ++body[0];
  }
  if (body[0] == 0) throw Error{kCommandNotSupported};
  return body;
}

// The echo of the request's 0, a count, then four words per entry.
Words CRtrXptEmulator::NetworkTable() const {
  Words body{0, static_cast<std::uint32_t>(m_networkEntries.size())};
  for (const NetworkEntry& e : m_networkEntries) {
    body.insert(body.end(), {e.word, e.enabled, e.address, e.mask});
  }
  return body;
}

// 0, a count of 1 to 510, then four words per entry; the entries replace the card's.
void CRtrXptEmulator::WriteNetworkTable(const Words& request) {
  constexpr std::size_t kFirstEntry = 6, kEntryWords = 4;
  if (request.size() < kFirstEntry || request[4] != 0) throw Error{kInvalidData};
  const std::uint32_t n = request[5];
  if (n == 0 || n > kMaxNetworkEntries || n > (request.size() - kFirstEntry) / kEntryWords) {
    throw Error{kCountError};
  }
  std::vector<NetworkEntry> entries;
  for (std::size_t i = 0, at = kFirstEntry; i < n; ++i, at += kEntryWords) {
    entries.push_back({request[at], request[at + 1], request[at + 2], request[at + 3]});
  }
  m_networkEntries = std::move(entries);
  Trace("Network settings written, " + std::to_string(n) + " entries");
}

// A count, then four words per entry: two words, the gateway's address, one more word.
Words CRtrXptEmulator::GatewayList() const {
  Words body{static_cast<std::uint32_t>(m_gateways.size())};
  for (std::uint32_t address : m_gateways) body.insert(body.end(), {0, 0, address, 0});
  return body;
}

// A count, then five words per entry, the address third; the list replaces the card's.
Words CRtrXptEmulator::WriteGateways(const Words& request) {
  constexpr std::size_t kFirstEntry = 5, kEntryWords = 5, kAddressWord = 2;
  if (request.size() < kFirstEntry) throw Error{kInvalidData};
  const std::uint32_t n = request[4];
  if (n == 0 || n > kMaxGateways || n > (request.size() - kFirstEntry) / kEntryWords) {
    throw Error{kCountError};
  }
  m_gateways.clear();
  Words body{kDone, n};
  for (std::uint32_t i = 0; i < n; ++i) {
    m_gateways.push_back(request[kFirstEntry + i * kEntryWords + kAddressWord]);
    body.push_back(kDone);
  }
  Trace("Gateway list written, " + std::to_string(n) + " entries");
  return body;
}

// The level at an existing position is replaced, one past the last is added; an unused level
// (255) past the last changes nothing, a used one further on is refused. The crosspoints of a level number that stays are kept.
bool CRtrXptEmulator::WriteLevel(const Words& values) {
  if (values.size() != kLevelValues || values[0] < 1 || values[0] > kMaxLevelPositions) {
    return false;
  }
  const std::size_t position = values[0] - 1;
  const EmulatedLevel level{Signed(values[1]), Signed(values[3]), Signed(values[4]),
                            Signed(values[6]), Signed(values[7]), Signed(values[2]),
                            Signed(values[5]), Signed(values[8])};
  if (position >= m_levels.size() && level.level == kUnusedLevel) return true;
  if (position > m_levels.size()) return false;
  if (position == m_levels.size()) {
    m_levels.push_back(level);
  } else {
    m_levels[position] = level;
  }
  std::map<std::int32_t, Model> models;
  for (const EmulatedLevel& l : m_levels) {
    if (l.level == kUnusedLevel) continue;
    const auto old = m_models.find(l.level);
    models.try_emplace(l.level, Model{l, old == m_models.end() ? decltype(Model::routed){}
                                                                : old->second.routed});
  }
  m_models = std::move(models);
  Trace("Level " + std::to_string(values[0]) + " written: " + DescribeLevel(level).substr(1));
  return true;
}

}  // namespace lx::emulator
