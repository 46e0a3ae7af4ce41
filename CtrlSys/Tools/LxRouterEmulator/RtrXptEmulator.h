// The emulated router: levels, a crosspoint table per level, and the answers to the LXEP
// router requests it serves (take, partition information, tally, port present, system
// status, get changes) and to the configuration tool's requests (take list, crosspoint range
// read, software versions, card identity, file to flash, gateway list, board commands, and
// the card's settings as parameters: record write, record query, indexed record query, the
// whole log-mode group; the Ethernet settings table; the soft reset); any other request gets
// the error reply "command not supported".
// Requests are outside input: a request whose length word differs from the bytes that came
// is refused, counts are checked against the request, and nothing is read past it. One
// thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "LxRouterEmulator/EmulatedLevels.h"

namespace lx::emulator {

// The card's startup log as the emulator starts.
inline constexpr const char* kStartupLogText =
    "Boot program 1.0.0.3\nApplication 4.3.0.12 started\nEthernet up\n";

// Receives each trace line, without its line end.
using TraceSink = std::function<void(const std::string&)>;

// What to do after a request: send `reply` (when not empty), and close the connection when
// `close` is set.
struct EmulatorAnswer {
  std::vector<std::uint8_t> reply;
  bool close = false;
};

// A software component of the card, as both sides report it.
struct SoftwareComponent {
  std::uint32_t kind, number, active;
  std::uint32_t version[4];
  const char* partNumber;
  const char* revision;
  const char* description;
};
// The card's components: a boot program and the running application.
std::span<const SoftwareComponent> SoftwareComponents();

// The trace name of a request code ("Take", "Tally", ..., "Unknown").
const char* RequestName(std::uint32_t code);

// The total length a request header (its first 16 bytes) announces, or nothing when it lies
// outside 16 to 8192 bytes.
std::optional<std::uint32_t> AnnouncedLength(std::span<const std::uint8_t> header);

// One entry of the card's Ethernet settings table: a word the card reports, the enabled
// state, the address and the mask (first byte most significant).
struct NetworkEntry {
  std::uint32_t word = 0, enabled = 0, address = 0, mask = 0;
  bool operator==(const NetworkEntry&) const = default;
};

class CRtrXptEmulator {
 public:
  explicit CRtrXptEmulator(std::vector<EmulatedLevel> levels, TraceSink trace = {});

  const std::vector<EmulatedLevel>& Levels() const { return m_levels; }
  // Every output locked at the router itself: each valid take is answered 12 (destination
  // locked) and changes nothing, a refusal the controller cannot foresee.
  void LockEveryOutput() { m_outputsLocked = true; }
  // The folder behind the card's "RAM0:": the file command writes the images it finds there
  // (a plain file name, no path). Without one the file command is not supported.
  void SetImageFolder(std::string folder) { m_imageFolder = std::move(folder); }
  // The router model's product id the card reports on either side (none: the emulator's own
  // device id over Ethernet, its serial side's own id on the serial line).
  void SetProductId(std::uint32_t id) { m_productId = id; }
  std::optional<std::uint32_t> ProductId() const { return m_productId; }
  // The control card type both sides report (529 unless given).
  void SetControlCardType(std::uint32_t type) { m_controlCardType = type; }
  std::uint32_t ControlCardType() const { return m_controlCardType; }
  // The serial control protocol of Control 1 (port 1's protocol setting, 2 at the start).
  void SetControl1Protocol(std::uint32_t protocol);
  // Raises or clears the frame's fault, which the status query reports.
  void SetFault(bool on);
  bool Fault() const { return m_fault; }
  // The card's time stamp of a new status: it counts the status reads of either side.
  std::uint32_t NextStatusStamp() { return ++m_statusReads; }
  // One whole request, bytes as on the wire.
  EmulatorAnswer Handle(std::span<const std::uint8_t> request);
  // An X-Y take on every level that holds the output; the status of the take (0 done, 3
  // input outside the level, 4 output on no level).
  std::uint32_t XyTake(std::int32_t input, std::int32_t output);
  // A setting of the card as kept (its values), by group, id and index (0 for a parameter
  // without entries); nothing for one the card does not have.
  std::optional<std::vector<std::uint32_t>> Parameter(std::uint32_t group, std::uint32_t id,
                                                      std::uint32_t index) const;
  // Replaces a setting the card has; false for one it does not have.
  bool SetParameter(std::uint32_t group, std::uint32_t id, std::uint32_t index,
                    std::vector<std::uint32_t> values);
  // The source of a monitor (0xF3F3 for none); nothing for a monitor the router lacks.
  std::optional<std::int32_t> MonitorSource(std::uint32_t monitor) const;
  // The Ethernet settings table, which the serial side reads and writes too.
  const std::vector<NetworkEntry>& NetworkEntries() const { return m_networkEntries; }
  void SetNetworkEntries(std::vector<NetworkEntry> entries) {
    m_networkEntries = std::move(entries);
  }
  // The input routed to an output; nothing for an unknown level or output.
  std::optional<std::int32_t> InputOf(std::int32_t level, std::int32_t output) const;

 private:
  struct Model {
    EmulatedLevel record;
    std::map<std::int32_t, std::int32_t> routed;  // outputs taken since the start
  };
  using Words = std::vector<std::uint32_t>;

  Words Take(const Words& request);
  Words Partition() const;
  Words Tally(const Words& request);
  Words SystemStatus(const Words& request);
  Words Health();
  Words LogText(const Words& request) const;
  // The running log's line and the trace of a take done on `level`.
  void TakeDone(std::int32_t level, std::int32_t input, std::int32_t output);
  Words MonitorRange(std::uint32_t format, std::uint32_t first, std::uint32_t n) const;
  std::uint32_t MonitorTake(std::uint32_t source, std::uint32_t monitor);
  Words TakeList(const Words& request);
  Words Chops(const Words& request);
  Words CrosspointRange(const Words& request) const;
  Words VersionList() const;
  Words FileToFlash(std::span<const std::uint8_t> request, const Words& words) const;
  Words WriteParameters(const Words& request);
  Words QueryParameters(const Words& request) const;
  Words QueryIndexedParameters(const Words& request) const;
  Words QueryParameterGroup(const Words& request) const;
  Words NetworkTable() const;
  void WriteNetworkTable(const Words& request);
  Words GatewayList() const;
  bool WriteLevel(const Words& values);
  Words WriteGateways(const Words& request);
  std::vector<std::uint8_t> Reply(const Words& request, std::uint32_t code, const Words& body);
  // A trace line; none for a repeated poll, whose count is written before the next line.
  void Trace(const std::string& line) const;
  void WriteRepeatedPolls() const;
  // A reading request: whether it repeats one asked since the card last changed.
  void NotePoll(Words words);

  std::vector<EmulatedLevel> m_levels;
  std::map<std::int32_t, Model> m_models;  // by level number; the first record of a number
  // The card's settings by group, id and index (0 for a parameter without entries); an
  // indexed parameter keeps its index as its first value.
  std::map<std::array<std::uint32_t, 3>, Words> m_parameters;
  std::vector<std::uint32_t> m_gateways;  // addresses, first byte most significant
  std::vector<NetworkEntry> m_networkEntries;
  TraceSink m_trace;
  // An idle controller polls the same requests again and again: those asked since anything else
  // happened are only counted, and the count written before the next line or every
  // kRepeatedPollsPerLine polls, so that an idle log grows by a line per that many.
  static constexpr std::size_t kMaxPollsSeen = 256;
  static constexpr std::uint64_t kRepeatedPollsPerLine = 1000;
  mutable std::set<Words> m_pollsSeen;
  mutable std::uint64_t m_repeatedPolls = 0;
  bool m_inPoll = false, m_inRepeatedPoll = false;
  std::string m_imageFolder;
  std::optional<std::uint32_t> m_productId;
  std::uint32_t m_controlCardType = 529;
  std::uint32_t m_replyCounter = 0;
  bool m_outputsLocked = false;
  bool m_fault = false;
  std::uint32_t m_statusReads = 0;  // the card's last time stamp
  std::string m_runningLog;  // one line per take done, the newest 8152 bytes and up to as many older
  std::map<std::uint32_t, std::uint32_t> m_monitorSources;  // by monitor
};

}  // namespace lx::emulator
