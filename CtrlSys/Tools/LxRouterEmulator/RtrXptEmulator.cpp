#include "LxRouterEmulator/RtrXptEmulator.h"

#include <algorithm>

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
constexpr std::int32_t kInitialInput = 1;

enum Code : std::uint32_t {
  kTake = 80,
  kGetChanges = 83,
  kPartition = 89,
  kTally = 94,
  kPortPresent = 16384,
  kSystemStatus = 20480,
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
};

// An answer that is the error reply with a router code.
struct Error {
  std::uint32_t code;
};

bool Within(std::int64_t v, std::int32_t low, std::int32_t high) { return v >= low && v <= high; }

std::int32_t Signed(std::uint32_t w) { return static_cast<std::int32_t>(w); }

}  // namespace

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
  for (const EmulatedLevel& l : m_levels) m_models.try_emplace(l.level, Model{l, {}});
}

void CRtrXptEmulator::Trace(const std::string& line) const {
  if (m_trace) m_trace(line);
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
      case kSystemStatus: body = {0, kDeviceId, 0, 0, 0, 0}; break;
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
      Trace("Executing take SRC=" + std::to_string(input) + " DST=" + std::to_string(output) +
            " LEVEL=" + std::to_string(level));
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
    for (std::int32_t v : {l.level, l.signalType, l.inStart, l.inEnd, 1, l.outStart, l.outEnd, 1}) {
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

}  // namespace lx::emulator
