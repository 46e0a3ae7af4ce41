// The device class of the Probel plug-in: a router that speaks SW-P-02 or SW-P-08 over a serial
// line or TCP. Nothing here waits for a reply in the call that asked: the transport's receive
// thread stores whatever the router reports in the status table, and a take, interrogation or
// protect sends its request and then waits for the destination's next report. The background
// poll first has every destination of the polled range reported once, then keeps the table
// fresh with a heartbeat interrogation and, where the router offers them, periodic tally
// dumps; unanswered heartbeats take the router offline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "LxRtrProtocolProBelCO/ProBelAddressing.h"
#include "LxRtrProtocolProBelCO/ProBelReceiver.h"
#include "LxRtrProtocolProBelCO/ProBelStatusTable.h"
#include "LxRtrProtocolProBelCO/ProBelTransport.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"

class LxControllerStateReaderWriter;

namespace lx::probel {

// What the init string sets beside the line.
struct ProBelOptions {
  bool swp08 = false;          // "!P8" / "!p8"
  bool zmx2400 = false;        // "!ZMX"
  bool rs485 = false;          // "!485", serial lines only
  std::uint32_t timeoutFactor = 0;
  std::uint32_t responseTimeoutMs = 1000;  // "T=", 4 digits, at least 1000
  std::uint32_t heartbeatMs = 500;         // "HB=", 4 digits
  std::uint32_t tallyDumpMinutes = 5;      // "TD=", 2 digits, 0 off
  AddressingMode mode = AddressingMode::LevelOnly;
};
ProBelOptions ParseProBelOptions(const std::string& initString);

}  // namespace lx::probel

class RtrProtocolProBel : public CRtrProtocolExBase, public CRtrProtocolBaseSerial, private lx::probel::ProBelReportSink {
 public:
  static constexpr std::int32_t kOfflineThreshold = 15;
  static constexpr std::int32_t kTakeAttempts = 3;
  static constexpr std::int32_t kHeartbeatAttempts = 3;
  static constexpr std::int32_t kHeartbeatFailureWeight = 5;
  static constexpr std::int32_t kFullBlock = 32;
  static constexpr std::int32_t kPolls = 100;      // ms between polls
  static constexpr std::int32_t kZmxPolls = 2000;  // ms between polls in ZMX2400 mode
  static constexpr std::uint32_t kOfflineLogIntervalMs = 10000;

  RtrProtocolProBel();
  ~RtrProtocolProBel() override;

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  bool IsCommChannelAvailable() override { return m_transport.IsOpen(); }
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return m_options.zmx2400 ? kZmxPolls : kPolls; }
  std::int32_t GetMinTimeBetweenStatusRequests() override { return 0; }
  std::int32_t GetBackgroundStatusBlockSize() override { return m_blockSize; }

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                std::span<LxOutputXPTAndLPR> entries) override;
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) override;
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return sLxFeatureNotSupported;
  }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord&,
                                    std::vector<LxOutputXPT>&) override {
    return sLxFeatureNotSupported;
  }
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr&) override { return sLxFeatureNotSupported; }
  bool SupportsSetOutputChop() override { return false; }
  bool SupportsSetOutputLock() override { return true; }
  bool SupportsSetOutputProtect() override { return false; }

  const lx::probel::ProBelOptions& Options() const { return m_options; }
  const lx::probel::ProBelStatusTable& Table() const { return m_table; }
  std::int32_t FailureCount() const { return m_failures; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class PollKind { Crosspoints, WithProtects };

  // Reports from the receive thread.
  void OnCrosspoint(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t source) override;
  void OnProtect(std::uint32_t matrix, std::uint32_t level, std::int32_t destination, std::int32_t device,
                 std::uint32_t state) override;
  void OnTallyDump(std::uint32_t matrix, std::uint32_t level, lx::probel::DumpKind kind) override;
  bool IsInactiveWith485Control();

  // Sends (each answers whether the bytes went out; none waits for a reply).
  bool SendWithRetries(const std::optional<lx::swp::Bytes>& message, int attempts, std::chrono::milliseconds pause);
  bool SendCrosspointRequest(bool connect, std::int32_t level, std::int32_t destination, std::int32_t source);
  bool SendCrosspointTallyDumpRequest();
  bool SendProtectTallyDumpRequest(std::int32_t firstDestination);
  std::chrono::milliseconds ReplyWait() const { return std::chrono::milliseconds(2 * m_options.responseTimeoutMs); }

  // Takes and protects.
  LxStatus TakeOnce(std::int32_t level, std::int32_t input, std::int32_t output);
  LxStatus SetProtect(std::int32_t level, std::int32_t output, bool lock, std::int32_t owner);
  void CountFailure(std::int32_t weight = 1) { m_failures += weight; }
  bool Offline() const { return m_failures >= kOfflineThreshold; }

  // The background poll.
  LxStatus PollLevel(std::int32_t level, std::int32_t first, std::int32_t count, PollKind kind);
  bool PrepareLevel(std::int32_t level, std::int32_t first, std::int32_t last, PollKind kind);
  LxStatus PollBlock(std::int32_t level, std::int32_t first, std::int32_t count, PollKind kind);
  bool InterrogateDestination(std::int32_t level, std::int32_t destination);
  bool InterrogateProtect(std::int32_t level, std::int32_t destination);
  void DiscoverTallyDumps(PollKind kind);
  LxStatus Heartbeat(PollKind kind);
  void RefreshTallyDumps(PollKind kind);
  void ResetScanMarks(PollKind kind);
  void StandBy(PollKind kind);
  void LogScanDone(const lx::probel::LevelScan& scan);
  void LogOffline(const std::string& text);
  void UpdateBlockSize();

  // ZMX2400 direct mode.
  LxStatus SetOutputXPT_ZMX2400(std::int32_t level, std::int32_t input, std::int32_t output);
  LxStatus GetOutputXPTs_ZMX2400(std::int32_t level, std::int32_t first, std::span<LxOutputXPT> xpts);
  // Sends the request 3 times a round, up to 5 rounds, until a reply that `matches` (at its
  // start byte, with a valid checksum) arrives; the reply's bytes.
  std::optional<lx::swp::Bytes> ZmxExchange(const lx::swp::Bytes& request,
                                            const std::function<bool(std::span<const std::uint8_t>)>& matches);
  void ZmxProbe();

  lx::probel::ProBelOptions m_options;
  lx::probel::Addressing m_addressing;
  lx::probel::ProBelStatusTable m_table;
  lx::probel::RtrProBelTransport m_transport;
  std::unique_ptr<LxControllerStateReaderWriter> m_controllerState;
  std::int32_t m_controlPointID = 0;

  // Scan state of the level being polled.
  std::int32_t m_levelKey = -1;
  lx::probel::LevelScan m_scan;
  bool m_protectPoll = false;
  std::optional<Clock::time_point> m_scanStart;
  std::set<std::int32_t> m_levelsScanned;  // levels whose scan is done (and logged) since the last reset
  std::optional<Clock::time_point> m_lastHeartbeat;
  std::optional<Clock::time_point> m_lastTallyDump;
  std::atomic<std::int32_t> m_failures{0};
  std::optional<Clock::time_point> m_lastOfflineLog;
  // One output a poll while the table is filled by interrogation, 32 once it is known or dumped;
  // asked without the plug-in's lock.
  std::atomic<std::int32_t> m_blockSize{1};
};
