// The diagnostic tool's serial link to one router frame: the shared LXSP framing with the
// tool's four address bytes (0xFC 0xFC 0xFD 0xFD) and one method per router command. Every
// method returns the link result (0 success) and, unless it says otherwise, shows a failure
// through the message sink first (never for 4, no reply), once per run of failures
// (CommErrorRun). A reply that does not echo its
// request is result 7 after the line has gone idle. Unless a command says otherwise: 3 busy
// retries 100 ms apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OmniDiag/Core/DiagResults.h"
#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::omnidiag {

inline constexpr lx::lxsp::Address kRouterAddress{0xFC, 0xFC, 0xFD, 0xFD};
// The maker check byte of the product identification that marks the maker's own router.
inline constexpr std::uint8_t kOwnRouterMarker = 0x51;
inline constexpr std::size_t kMaxCrosspointsPerRequest = 64;
inline constexpr std::size_t kPortTypeChunk = 128;
inline constexpr std::size_t kScrambleEntries = 256;
inline constexpr std::size_t kScrambleBlock = 32;

struct VersionEntry {
  int component = 0, image = 0;
  std::string part, revision;
  int major = 0, minor = 0, build = 0, fourth = 0;
  std::string text;
  bool operator==(const VersionEntry&) const = default;
};
// "%9s:: Ver:%d.%d.%d, Part#:%s", then ",Rev:" and the revision when there is one.
std::string VersionEntryText(const VersionEntry& entry);
// The records of one full-version reply's data (from its first record on); reading stops when
// fewer than 30 bytes remain, and a text without its terminating zero ends at the data's end.
std::vector<VersionEntry> ParseVersionRecords(std::span<const std::uint8_t> records);

struct HealthRecord {
  std::uint8_t flags = 0, reference = 0, card = 0;
  std::uint16_t lastTimestamp = 0;
  std::uint8_t powerSupplies = 0;
  std::uint16_t auxiliary = 0;
  bool extended = false;  // the two bytes below came
  std::uint8_t alarms = 0, supplyTemperatures = 0;
};

struct CardRecord {
  int productNumber = -1;
  std::array<int, 3> extra{-1, -1, -1};
};

struct SerialParameters {
  std::uint8_t protocol = 0, replyMode = 0, kept = 0, baudIndex = 0;
  bool mainPortDisabled = false, auxPortEnabled = false;
  std::uint8_t rearMode = 0;
  bool operator==(const SerialParameters&) const = default;
};

struct EthernetRecord {
  std::uint8_t number = 0;
  bool enabled = false;
  std::array<std::uint8_t, 4> address{}, mask{};
  bool operator==(const EthernetRecord&) const = default;
};

// The A1A2 and A3A4 values of the inputs and the outputs, 256 each.
struct ScrambleTables {
  std::array<std::uint16_t, kScrambleEntries> inputsA12{}, inputsA34{}, outputsA12{},
      outputsA34{};
  bool operator==(const ScrambleTables&) const = default;
};

struct PartitionRecord {
  std::uint8_t signalType = 0, level = 0;
  std::uint16_t inputStart = 0, inputEnd = 0, controllerInput = 0, defaultInput = 0,
                outputStart = 0, outputEnd = 0, controllerOutput = 0;
  bool operator==(const PartitionRecord&) const = default;
};
struct Partitions {
  std::uint8_t flag1 = 0, flag2 = 0;
  std::vector<PartitionRecord> records;
};

struct PortTypes {
  bool reverse = false;
  std::uint8_t takeDelay = 0;
  std::vector<std::uint8_t> types;  // sized by the caller before a read
};

struct Expansion {
  std::uint8_t mode = 0, index = 0;  // mode 0 master, 1 slave
};

class DiagnosticCommPort : public SerialCommLxsp {
 public:
  explicit DiagnosticCommPort(IMessageSink& sink) : m_sink(sink), m_errors(sink) {}

  // 8N1 with a 500 ms read time-out on a COM port's device or a pseudo-terminal.
  bool OpenDevice(const std::string& path, int port, std::uint32_t baud);
  // The console's own line when the link is closed: COM1 at 9600 baud, 8N1, reads returning at
  // once with what has arrived (every command still waits its own time-out).
  bool OpenConsoleLine();
  // The device of the last open, so that the same line can be opened again at another rate.
  const std::string& DevicePath() const { return m_devicePath; }

  int SetControllerState(std::uint8_t state);  // 6: 0 offline, 1 standby, 2 other offline
  int ReadProductId(std::uint8_t& makerCheck, std::uint8_t& routerType);  // 16
  int ReadShortVersions(std::vector<VersionEntry>& entries);              // 17
  int ReadHealth(HealthRecord& health);                                   // 18 sub 0
  int ReadFans(std::vector<bool>& faulty, std::uint32_t timeoutMs);       // 18 sub 7
  int ReadCardInfo(CardRecord& card);                                     // 19, shows nothing
  int ReadFullVersions(std::vector<VersionEntry>& entries, bool show = true);  // 21
  // 21, then 17 for the components and images 21 did not list; a router that does not know
  // 21, or does not answer it, is asked 17 without a message.
  int ReadSoftwareVersions(std::vector<VersionEntry>& entries);
  int EnterFlashMode(std::uint8_t component);  // 64
  int LeaveFlashMode(std::uint8_t component);  // 66
  // 65 in the current form; on failure the other form once more (which stays in force).
  int SendTextLine(const std::string& text, std::uint8_t record);
  std::vector<std::uint8_t> BuildTextLine(const std::string& text, std::uint8_t record) const;
  int SetRouterType(std::uint8_t type);  // 67
  int ReadCardAddress(std::uint8_t& address);  // 68
  int WriteCardAddress(std::uint8_t address);
  int ReadSerialParameters(SerialParameters& parameters);  // 69
  int WriteSerialParameters(const SerialParameters& parameters);
  int ReadEthernet(std::vector<EthernetRecord>& records);
  int WriteEthernet(std::span<const EthernetRecord> records);
  int ReadScramble(ScrambleTables& tables);  // 70
  int WriteScramble(const ScrambleTables& tables);
  int ReadPartitions(Partitions& partitions);  // 71
  int WritePartitions(const Partitions& partitions);
  // 72: reads into the caller's sized array; a position beyond it is refused with a message.
  int ReadPortTypes(PortTypes& ports);
  // At least one and at most 32768 ports; otherwise nothing is sent and the write fails.
  int WritePortTypes(const PortTypes& ports);
  // 73: a take of `source` to `destination` on `level` (monitors: the monitor as destination);
  // with a timestamp the three-value form.
  int Take(std::uint8_t level, std::uint16_t source, std::uint16_t destination);
  int TakeWithTimestamp(std::uint8_t level, std::uint16_t source, std::uint16_t destination,
                        std::uint16_t timestamp);
  // Level-0 takes in order until one fails ("Error: Unable to execute the take: ..."); small
  // matrices carry bit 14 on the source.
  int ExecuteTakeList(std::span<const std::pair<std::uint16_t, std::uint16_t>> pairs,
                      bool smallMatrix);
  // 74: sources of destinations first..last in requests of at most 64.
  int ReadCrosspoints(std::uint8_t level, std::uint16_t first, std::uint16_t last,
                      std::vector<int>& sources, std::uint32_t timeoutMs);
  int ResetController();  // 78
  int ReadExpansion(Expansion& expansion);  // 79
  int WriteExpansion(const Expansion& expansion);
  // 126: console text, sent without awaiting a reply; and the wait for what the card sends.
  int SendConsoleText(const std::string& text);
  int ReceiveConsoleText(std::string& text, std::uint32_t timeoutMs);

  bool TextLineFormat() const { return m_textLineFormat == 1; }

 private:
  using Reply = std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes>;
  int Request(std::uint8_t code, std::span<const std::uint8_t> data, std::uint8_t expected,
              std::uint32_t timeoutMs, Reply& reply, bool show = true, int retries = kRetries,
              std::uint32_t delayMs = kDelayMs);
  int Acknowledged(std::uint8_t code, std::span<const std::uint8_t> data, std::uint32_t timeoutMs,
                   int retries = kRetries, std::uint32_t delayMs = kDelayMs);
  // Sends once and reads replies of `expected` while `more(reply)` holds.
  template <typename OnReply>
  int ReadSeries(std::uint8_t code, std::uint8_t sub, std::uint8_t expected, OnReply onReply);
  int Report(int result, bool show = true);
  int Invalid(int result = lx::lxsp::kInvalidData);
  int TakeRequest(std::span<const std::uint8_t> data);

  IMessageSink& m_sink;
  CommErrorRun m_errors;  // the link's failures, told once per run
  int m_textLineFormat = 1;
  std::string m_devicePath;
};

}  // namespace lx::omnidiag
