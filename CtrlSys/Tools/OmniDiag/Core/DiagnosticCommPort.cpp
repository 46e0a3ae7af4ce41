#include "OmniDiag/Core/DiagnosticCommPort.h"

#include <algorithm>
#include <cstdio>

#include "OmniDiag/Core/RouterTables.h"
#include "Platform/Serial/SerialPort.h"

namespace lx::omnidiag {

namespace {

using lx::lxsp::kInvalidData;
using lx::lxsp::kSuccess;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLength = 5, kData = 7;
constexpr std::uint32_t kReadTimeoutMs = 500;
constexpr std::uint32_t kHeadLength = 6, kLengthIndex = 5;
constexpr std::int32_t kAfterLength = 1;
constexpr std::uint8_t kTextLineFiller = 0;

void Put(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

std::uint16_t WordAt(const std::uint8_t* bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The reply's data bytes (N - 1 from offset 7); the link takes no frame of N = 0.
std::size_t DataCount(const std::uint8_t* reply) {
  return reply[kLength] == 0 ? 0 : reply[kLength] - 1u;
}

std::string FixedText(const std::uint8_t* bytes, std::size_t size) {
  const auto* end = std::find(bytes, bytes + size, std::uint8_t{0});
  return std::string(bytes, end);
}

}  // namespace

std::string VersionEntryText(const VersionEntry& entry) {
  char text[160];
  std::snprintf(text, sizeof text, "%9s:: Ver:%d.%d.%d, Part#:%s",
                ComponentName(entry.component, entry.image).c_str(), entry.major, entry.minor,
                entry.build, entry.part.c_str());
  std::string line = text;
  if (!entry.revision.empty()) line += ",Rev:" + entry.revision;
  return line;
}

std::vector<VersionEntry> ParseVersionRecords(std::span<const std::uint8_t> records) {
  constexpr std::size_t kFixed = 30;
  std::vector<VersionEntry> entries;
  std::size_t at = 0;
  while (records.size() - at >= kFixed) {
    const std::uint8_t* r = records.data() + at;
    VersionEntry entry{r[0], r[1], FixedText(r + 2, 16), FixedText(r + 18, 4),
                       WordAt(r, 22), WordAt(r, 24), WordAt(r, 26), WordAt(r, 28), {}};
    const std::size_t textStart = at + kFixed;
    const auto textEnd = std::find(records.begin() + textStart, records.end(), std::uint8_t{0});
    entry.text.assign(records.begin() + textStart, textEnd);
    entries.push_back(std::move(entry));
    at = textEnd == records.end() ? records.size()
                                  : static_cast<std::size_t>(textEnd - records.begin()) + 1;
  }
  return entries;
}

bool DiagnosticCommPort::OpenDevice(const std::string& path, int port, std::uint32_t baud) {
  m_devicePath = path;
  m_errors.Reset();
  return OpenFullDevice(path, port, baud, kReadTimeoutMs, 8, 0, 0, kHeadLength, kLengthIndex,
                        kAfterLength);
}

bool DiagnosticCommPort::OpenConsoleLine() {
  constexpr int kConsolePort = 1;
  constexpr std::uint32_t kConsoleBaud = 9600;
  m_devicePath = lx::SerialDeviceForPort(kConsolePort);
  m_errors.Reset();
  return OpenFullDevice(m_devicePath, kConsolePort, kConsoleBaud, 0, 8, 0, 0, kHeadLength,
                        kLengthIndex, kAfterLength);
}

int DiagnosticCommPort::Report(int result, bool show) { return m_errors.Report(result, show); }

int DiagnosticCommPort::Invalid(int result) {
  WaitIdle();
  return Report(result);
}

int DiagnosticCommPort::Request(std::uint8_t code, std::span<const std::uint8_t> data,
                                std::uint8_t expected, std::uint32_t timeoutMs, Reply& reply,
                                bool show, int retries, std::uint32_t delayMs) {
  if (data.size() + 1 > lx::lxsp::kMaxLength) return Report(lx::lxsp::kUnknownFailure, show);
  const Bytes frame = lx::lxsp::MakeFrame(kRouterAddress, code, data);
  return Report(TransactFrame(frame, reply.data(), reply.size(), expected, timeoutMs, retries,
                              delayMs),
                show);
}

int DiagnosticCommPort::Acknowledged(std::uint8_t code, std::span<const std::uint8_t> data,
                                     std::uint32_t timeoutMs, int retries,
                                     std::uint32_t delayMs) {
  Reply reply{};
  return Request(code, data, lx::lxsp::kAck, timeoutMs, reply, true, retries, delayMs);
}

template <typename OnReply>
int DiagnosticCommPort::ReadSeries(std::uint8_t code, std::uint8_t sub, std::uint8_t expected,
                                   OnReply onReply) {
  const std::uint8_t data[] = {sub};
  DiscardInput(0);
  const int result = SendFrame(lx::lxsp::MakeFrame(kRouterAddress, code, data));
  if (result != kSuccess) return result;
  return ReceiveSeries(expected, kReadTimeoutMs, onReply);
}

int DiagnosticCommPort::SetControllerState(std::uint8_t state) {
  const std::uint8_t data[] = {state};
  return Acknowledged(6, data, 200);
}

int DiagnosticCommPort::ReadProductId(std::uint8_t& makerCheck, std::uint8_t& routerType) {
  Reply r{};
  if (const int result = Request(16, {}, 144, 100, r); result != kSuccess) return result;
  if (DataCount(r.data()) < 2) return Invalid();
  makerCheck = r[7];
  routerType = r[8];
  return kSuccess;
}

int DiagnosticCommPort::ReadShortVersions(std::vector<VersionEntry>& entries) {
  Reply r{};
  if (const int result = Request(17, {}, 145, 500, r); result != kSuccess) return result;
  for (std::size_t i = 0, count = DataCount(r.data()) / 7; i < count; ++i) {
    const std::uint8_t* v = r.data() + kData + 7 * i;
    char part[32];
    std::snprintf(part, sizeof part, "SV%04d-%02d%02d%02d", WordAt(v, 2), v[4], v[5], v[6]);
    entries.push_back({v[0], v[1], part, {}, v[4], v[5], v[6], 0, {}});
  }
  return kSuccess;
}

int DiagnosticCommPort::ReadHealth(HealthRecord& health) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (const int result = Request(18, data, 146, 200, r); result != kSuccess) return result;
  if (r[kLength] < 10) return Invalid();
  health = {r[8], r[9], r[10], WordAt(r.data(), 11), r[13], WordAt(r.data(), 14),
            r[kLength] > 11, 0, 0};
  if (health.extended) {
    health.alarms = r[16];
    health.supplyTemperatures = r[17];
  }
  return kSuccess;
}

int DiagnosticCommPort::ReadFans(std::vector<bool>& faulty, std::uint32_t timeoutMs) {
  Reply r{};
  const std::uint8_t data[] = {7};
  if (const int result = Request(18, data, 146, timeoutMs, r); result != kSuccess) return result;
  if (r[kLength] < 3 || r[7] != 7 || DataCount(r.data()) < 2u + r[8]) return Invalid();
  faulty.clear();
  for (std::size_t i = 0; i < r[8]; ++i) faulty.push_back(r[9 + i] != 0);
  return kSuccess;
}

int DiagnosticCommPort::ReadCardInfo(CardRecord& card) {
  Reply r{};
  const int result = Request(19, {}, 147, 500, r, false);
  if (result != kSuccess) return result;
  if (r[kLength] < 3) {
    WaitIdle();
    return kInvalidData;
  }
  card.productNumber = WordAt(r.data(), 7);
  for (std::size_t i = 0; i < card.extra.size() && 3 + i < r[kLength]; ++i) {
    card.extra[i] = r[9 + i];
  }
  return kSuccess;
}

int DiagnosticCommPort::ReadFullVersions(std::vector<VersionEntry>& entries, bool show) {
  // Kept only when the whole list came.
  std::vector<VersionEntry> read;
  const int result = ReadSeries(21, 0, 149, [&](const std::uint8_t* r, bool& more) {
    if (r[kLength] < 3 || r[8] != 0) {
      WaitIdle();
      return static_cast<int>(kInvalidData);
    }
    more = r[7] != 0;
    const auto found = ParseVersionRecords({r + 9, r[kLength] - 3u});
    read.insert(read.end(), found.begin(), found.end());
    return static_cast<int>(kSuccess);
  });
  if (result == kSuccess) entries.insert(entries.end(), read.begin(), read.end());
  return Report(result, show);
}

int DiagnosticCommPort::ReadSoftwareVersions(std::vector<VersionEntry>& entries) {
  const int full = ReadFullVersions(entries, false);
  if (full != kSuccess && full != lx::lxsp::kResponseTimeout &&
      full != lx::lxsp::kErrorUnknownCommand && full != lx::lxsp::kErrorCommandNotSupported) {
    return Report(full);
  }
  std::vector<VersionEntry> shortList;
  if (const int result = ReadShortVersions(shortList); result != kSuccess) {
    return full == kSuccess ? kSuccess : result;
  }
  for (const VersionEntry& entry : shortList) {
    const bool listed = std::any_of(entries.begin(), entries.end(), [&](const VersionEntry& e) {
      return e.component == entry.component && e.image == entry.image;
    });
    if (!listed) entries.push_back(entry);
  }
  return kSuccess;
}

int DiagnosticCommPort::EnterFlashMode(std::uint8_t component) {
  const std::uint8_t data[] = {component};
  return Acknowledged(64, data, 5000);
}

int DiagnosticCommPort::LeaveFlashMode(std::uint8_t component) {
  const std::uint8_t data[] = {component};
  return Acknowledged(66, data, 30000);
}

std::vector<std::uint8_t> DiagnosticCommPort::BuildTextLine(const std::string& text,
                                                            std::uint8_t record) const {
  Bytes data;
  if (m_textLineFormat == 1) data.push_back(record);
  data.insert(data.end(), text.begin(), text.end());
  if (m_textLineFormat == 0) data.push_back(kTextLineFiller);
  return lx::lxsp::MakeFrame(kRouterAddress, 65, data);
}

int DiagnosticCommPort::SendTextLine(const std::string& text, std::uint8_t record) {
  if (text.size() + 2 > lx::lxsp::kMaxLength) return Report(lx::lxsp::kUnknownFailure);
  for (int attempt = 0;; ++attempt) {
    Reply reply{};
    const int result = TransactFrame(BuildTextLine(text, record), reply.data(), reply.size(),
                                     lx::lxsp::kAck, 2000, 15, 200);
    if (result == kSuccess || attempt == 1) return Report(result);
    m_textLineFormat = 1 - m_textLineFormat;
  }
}

int DiagnosticCommPort::SetRouterType(std::uint8_t type) {
  const std::uint8_t data[] = {type};
  return Acknowledged(67, data, 500);
}

int DiagnosticCommPort::ReadCardAddress(std::uint8_t& address) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (const int result = Request(68, data, 196, 100, r); result != kSuccess) return result;
  if (r[kLength] < 2) return Invalid();
  address = r[7];
  return kSuccess;
}

int DiagnosticCommPort::WriteCardAddress(std::uint8_t address) {
  const std::uint8_t data[] = {1, address};
  return Acknowledged(68, data, 100);
}

int DiagnosticCommPort::ReadSerialParameters(SerialParameters& p) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (const int result = Request(69, data, 197, 500, r); result != kSuccess) return result;
  if (r[kLength] < 11) return Invalid();  // the rear port's mode is data byte 10
  p = {r[7], r[8], r[9], r[10], (r[11] & 2) != 0, (r[11] & 1) != 0, r[16]};
  return kSuccess;
}

int DiagnosticCommPort::WriteSerialParameters(const SerialParameters& p) {
  const auto flags = static_cast<std::uint8_t>((p.mainPortDisabled ? 2 : 0) |
                                               (p.auxPortEnabled ? 1 : 0));
  const std::uint8_t data[] = {1, p.protocol,  p.replyMode, p.kept, p.baudIndex, flags,
                               9, p.replyMode, 0,           p.baudIndex, p.rearMode};
  return Acknowledged(69, data, 100);
}

int DiagnosticCommPort::ReadEthernet(std::vector<EthernetRecord>& records) {
  Reply r{};
  const std::uint8_t data[] = {2};
  if (const int result = Request(69, data, 197, 500, r); result != kSuccess) return result;
  if (r[kLength] < 17 || r[kLength] > 32) return Invalid(lx::lxsp::kErrorCountError);
  if (r[7] != 131) return Invalid();
  records.clear();
  for (std::size_t at = 8; at + 10 <= kData + DataCount(r.data()) && records.size() < 2;
       at += 10) {
    EthernetRecord e{r[at], r[at + 1] != 0, {}, {}};
    std::copy_n(r.begin() + at + 2, 4, e.address.begin());
    std::copy_n(r.begin() + at + 6, 4, e.mask.begin());
    records.push_back(e);
  }
  return kSuccess;
}

int DiagnosticCommPort::WriteEthernet(std::span<const EthernetRecord> records) {
  Bytes data{3};
  for (const EthernetRecord& e : records) {
    data.push_back(e.number);
    data.push_back(e.enabled ? 1 : 0);
    data.insert(data.end(), e.address.begin(), e.address.end());
    data.insert(data.end(), e.mask.begin(), e.mask.end());
  }
  return Acknowledged(69, data, 100);
}

int DiagnosticCommPort::ReadScramble(ScrambleTables& tables) {
  const int result = ReadSeries(70, 0, 198, [&](const std::uint8_t* r, bool& more) {
    const std::size_t count = r[kLength] >= 6 ? r[11] : 0;
    const std::uint16_t start = WordAt(r, 9);
    if (r[kLength] < 6 || (r[7] != 1 && r[7] != 2) || DataCount(r) < 5 + 4 * count ||
        start + count > kScrambleEntries) {
      WaitIdle();
      return static_cast<int>(kInvalidData);
    }
    more = r[8] != 0;
    auto& a12 = r[7] == 1 ? tables.inputsA12 : tables.outputsA12;
    auto& a34 = r[7] == 1 ? tables.inputsA34 : tables.outputsA34;
    for (std::size_t k = 0; k < count; ++k) {
      a12[start + k] = WordAt(r, 12 + 4 * k);
      a34[start + k] = WordAt(r, 14 + 4 * k);
    }
    return static_cast<int>(kSuccess);
  });
  return Report(result);
}

int DiagnosticCommPort::WriteScramble(const ScrambleTables& tables) {
  constexpr std::size_t kBlocks = kScrambleEntries / kScrambleBlock;
  const std::pair<std::uint8_t, std::pair<const std::array<std::uint16_t, kScrambleEntries>*,
                                          const std::array<std::uint16_t, kScrambleEntries>*>>
      sides[] = {{1, {&tables.inputsA12, &tables.inputsA34}},
                 {2, {&tables.outputsA12, &tables.outputsA34}}};
  for (const auto& [table, arrays] : sides) {
    for (std::size_t block = 0; block < kBlocks; ++block) {
      const auto start = static_cast<std::uint16_t>(block * kScrambleBlock);
      Bytes data{table, static_cast<std::uint8_t>(kBlocks - 1 - block)};
      Put(data, start);
      data.push_back(static_cast<std::uint8_t>(kScrambleBlock));
      for (std::size_t k = start; k < start + kScrambleBlock; ++k) {
        Put(data, (*arrays.first)[k]);
        Put(data, (*arrays.second)[k]);
      }
      if (const int result = Acknowledged(70, data, 500); result != kSuccess) return result;
    }
  }
  return kSuccess;
}

int DiagnosticCommPort::ReadPartitions(Partitions& partitions) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (const int result = Request(71, data, 199, 500, r); result != kSuccess) return result;
  if (r[kLength] < 4 || DataCount(r.data()) < 3u + 16u * r[9]) return Invalid();
  partitions = {r[7], r[8], {}};
  for (std::size_t i = 0; i < r[9]; ++i) {
    const std::uint8_t* p = r.data() + 10 + 16 * i;
    partitions.records.push_back({p[0], p[1], WordAt(p, 2), WordAt(p, 4), WordAt(p, 6),
                                  WordAt(p, 8), WordAt(p, 10), WordAt(p, 12), WordAt(p, 14)});
  }
  return kSuccess;
}

int DiagnosticCommPort::WritePartitions(const Partitions& partitions) {
  Bytes data{1, partitions.flag1, partitions.flag2,
             static_cast<std::uint8_t>(partitions.records.size())};
  for (const PartitionRecord& p : partitions.records) {
    data.push_back(p.signalType);
    data.push_back(p.level);
    for (const std::uint16_t value : {p.inputStart, p.inputEnd, p.controllerInput,
                                      p.defaultInput, p.outputStart, p.outputEnd,
                                      p.controllerOutput}) {
      Put(data, value);
    }
  }
  return Acknowledged(71, data, 500);
}

int DiagnosticCommPort::ReadPortTypes(PortTypes& ports) {
  bool overflow = false;
  const int result = ReadSeries(72, 0, 200, [&](const std::uint8_t* r, bool& more) {
    if (r[kLength] < 7 || DataCount(r) < 6u + r[12]) {
      WaitIdle();
      return static_cast<int>(kInvalidData);
    }
    more = r[7] != 0;
    ports.reverse = r[8] != 0;
    ports.takeDelay = r[9];
    const std::size_t start = WordAt(r, 10);
    for (std::size_t k = 0; k < r[12]; ++k) {
      if (start + k >= ports.types.size()) {
        overflow = true;
        return static_cast<int>(lx::lxsp::kUnknownFailure);
      }
      ports.types[start + k] = r[13 + k];
    }
    return static_cast<int>(kSuccess);
  });
  if (overflow) {
    m_sink.Show(kProductName, "ReadPortParameters - too many inputs received",
                MessageIcon::kExclamation);
    return result;
  }
  return Report(result);
}

int DiagnosticCommPort::WritePortTypes(const PortTypes& ports) {
  const std::size_t chunks = (ports.types.size() + kPortTypeChunk - 1) / kPortTypeChunk;
  // Nothing to send is no success; the chunk counter is one byte.
  if (chunks == 0 || chunks > 256) return Report(lx::lxsp::kUnknownFailure);
  int result = kSuccess;
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    const std::size_t start = chunk * kPortTypeChunk;
    const std::size_t count = std::min(kPortTypeChunk, ports.types.size() - start);
    Bytes data{1, static_cast<std::uint8_t>(chunks - 1 - chunk),
               static_cast<std::uint8_t>(ports.reverse ? 1 : 0), ports.takeDelay};
    Put(data, static_cast<std::uint16_t>(start));
    data.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t k = start; k < start + count; ++k) {
      data.push_back(ports.types[k] > 6 ? 0 : ports.types[k]);
    }
    result = Acknowledged(72, data, 500);
  }
  return result;
}

int DiagnosticCommPort::TakeRequest(std::span<const std::uint8_t> data) {
  Reply r{};
  if (const int result = Request(73, data, 201, 500, r); result != kSuccess) return result;
  if (r[kLength] < 6 || !std::equal(data.begin(), data.begin() + 5, r.begin() + kData)) {
    return Invalid();
  }
  return kSuccess;
}

int DiagnosticCommPort::Take(std::uint8_t level, std::uint16_t source, std::uint16_t destination) {
  Bytes data{level};
  Put(data, source);
  Put(data, destination);
  return TakeRequest(data);
}

int DiagnosticCommPort::TakeWithTimestamp(std::uint8_t level, std::uint16_t source,
                                          std::uint16_t destination, std::uint16_t timestamp) {
  Bytes data{level};
  Put(data, source);
  Put(data, destination);
  Put(data, timestamp);
  return TakeRequest(data);
}

int DiagnosticCommPort::ExecuteTakeList(
    std::span<const std::pair<std::uint16_t, std::uint16_t>> pairs, bool smallMatrix) {
  constexpr std::uint16_t kSmallMatrixBit = 0x4000;
  for (const auto& [first, second] : pairs) {
    const auto source = static_cast<std::uint16_t>(smallMatrix ? first | kSmallMatrixBit : first);
    if (const int result = Take(0, source, second); result != kSuccess) {
      m_sink.Show(kProductName,
                  "Error: Unable to execute the take: " + std::to_string(first) + " --> " +
                      std::to_string(second),
                  MessageIcon::kExclamation);
      return result;
    }
  }
  return kSuccess;
}

int DiagnosticCommPort::ReadCrosspoints(std::uint8_t level, std::uint16_t first,
                                        std::uint16_t last, std::vector<int>& sources,
                                        std::uint32_t timeoutMs) {
  if (last < first) return Report(lx::lxsp::kUnknownFailure);
  sources.assign(static_cast<std::size_t>(last - first) + 1, -1);
  for (std::size_t done = 0; done < sources.size();) {
    const auto start = static_cast<std::uint16_t>(first + done);
    const auto count =
        static_cast<std::uint16_t>(std::min(kMaxCrosspointsPerRequest, sources.size() - done));
    Bytes data{level};
    Put(data, start);
    Put(data, count);
    Reply r{};
    if (const int result = Request(74, data, 202, timeoutMs, r); result != kSuccess) {
      return result;
    }
    if (r[kLength] < 5 || WordAt(r.data(), 8) != start || (r[kLength] - 5u) / 2 != count) {
      return Invalid();
    }
    for (std::size_t k = 0; k < count; ++k) sources[done + k] = WordAt(r.data(), 11 + 2 * k);
    done += count;
  }
  if (std::find(sources.begin(), sources.end(), -1) != sources.end()) return Invalid();
  return kSuccess;
}

int DiagnosticCommPort::ResetController() {
  const std::uint8_t data[] = {0};
  return Acknowledged(78, data, 200);
}

int DiagnosticCommPort::ReadExpansion(Expansion& expansion) {
  Reply r{};
  const std::uint8_t data[] = {16};
  if (const int result = Request(79, data, 207, 500, r); result != kSuccess) return result;
  if (r[kLength] != 6) return Invalid(lx::lxsp::kErrorCountError);
  if (r[7] != 16) return Invalid();
  expansion = {r[8], r[9]};
  return kSuccess;
}

int DiagnosticCommPort::WriteExpansion(const Expansion& expansion) {
  const std::uint8_t data[] = {17, expansion.mode, expansion.index, 0, 0};
  return Acknowledged(79, data, 100);
}

int DiagnosticCommPort::SendConsoleText(const std::string& text) {
  if (text.size() + 1 > lx::lxsp::kMaxLength) return Report(lx::lxsp::kUnknownFailure);
  const Bytes data(text.begin(), text.end());
  return Report(SendFrame(lx::lxsp::MakeFrame(kRouterAddress, lx::lxsp::kCode7E, data)));
}

int DiagnosticCommPort::ReceiveConsoleText(std::string& text, std::uint32_t timeoutMs) {
  Reply r{};
  const int result = ReceiveExpect(r.data(), r.size(), lx::lxsp::kCode7E, timeoutMs);
  if (result != kSuccess) return Report(result);
  text.assign(r.begin() + kData, r.begin() + kData + DataCount(r.data()));
  return kSuccess;
}

}  // namespace lx::omnidiag
