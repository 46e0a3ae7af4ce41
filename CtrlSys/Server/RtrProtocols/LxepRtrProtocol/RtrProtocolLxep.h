// The device class of the Ethernet router plug-ins: one LXEP router connection (TCP, or UDP
// for the compact router), the init string, detection, the standby request, the mapping of
// LXEP codes to LxStatus, the status reads and the takes, lock/protect records, chops and
// machine-control takes. The node-router plug-in derives from it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

class RtrProtocolLxep : public CRtrProtocolExBase {
 public:
  static constexpr std::uint32_t kDefaultTimeoutMs = 1000;
  static constexpr std::uint32_t kMinTimeoutMs = 500;
  static constexpr std::uint32_t kStandbyTimeoutMs = 500;
  static constexpr std::int32_t kStatusBlockSize = 64;
  static constexpr int kAttempts = 3;
  static constexpr std::uint32_t kAttemptPauseMs = 10;
  static constexpr std::size_t kMaxChangedPorts = 1019;
  static constexpr std::int32_t kSignalTypeEmbedded = 15;

  // `className` names the class in every log text ("RtrProtocolLxep").
  explicit RtrProtocolLxep(const char* className = "RtrProtocolLxep");
  ~RtrProtocolLxep() override;

  // The compact router: UDP instead of TCP, and no chop, lock or protect.
  void UseUdp();

  virtual LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  virtual LxStatus GoStandby();
  LxStatus GetXPTAndLPRChanges(std::int32_t level, std::vector<RtrChangeRecord>& changes);

  bool IsCommChannelAvailable() override;
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  LxStatus StartCommLog(const std::string& fileName) override;
  LxStatus StopCommLog() override;
  std::int32_t GetBackgroundStatusBlockSize() override { return kStatusBlockSize; }

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput,
                         std::span<LxOutputXPT> xpts) override;
  LxStatus ReadStatusBlock(std::int32_t level, std::int32_t startOutput, std::int32_t count,
                           std::vector<RtrStatusBlockEntry>& block) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                         std::span<LxStatus> statuses) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records,
                         std::span<LxStatus> statuses) override;
  LxStatus SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1,
                         std::int32_t input2, std::int32_t output,
                         std::int32_t chopInterval) override;
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take,
                                    std::vector<LxOutputXPT>& changed) override;
  bool SupportsSetOutputChop() override { return m_tcpMode; }
  bool SupportsSetOutputLock() override { return m_tcpMode; }
  bool SupportsSetOutputProtect() override { return m_tcpMode; }

  // An LXEP code as an LxStatus, logged and counted as its table row says.
  LxStatus MapStatus(std::int32_t level, std::int32_t code);
  // A request's outcome: a whole-message error reply stands for the status its error ID names
  // (an error reply "destination locked" to a take is that refusal, not an offline router).
  LxStatus MapRequestStatus(std::int32_t level, const CEnetConnLxepStatus& status);

  std::uint32_t TimeoutMs() const { return m_timeoutMs; }
  std::uint32_t Address() const { return m_address; }
  bool UsesOldStatusForm() const { return m_oldStatusForm; }

 protected:
  // The parts of the outcome of a batch (takes or lock/protect records).
  struct BatchOutcome {
    std::optional<std::string> exception;  // the line for an exception the batch raised
    bool sent = false;                   // every request was answered
    std::uint32_t overall = 0;           // 0, or 0x80 when some entry failed
    std::vector<std::uint32_t> results;  // codes of the entries answered, in order
    CEnetConnLxepStatus status;
  };

  // `what` is logged with the class name; the time-out is the control point's.
  const std::string& ClassName() const { return m_className; }
  CEnetConnLxepRtr& Connection() { return m_conn; }
  bool IsActive() const { return m_conn.GetConnected(); }
  bool IsTcpMode() const { return m_tcpMode; }
  void LogAt(LxLocalLogMode level, const std::string& text);
  void LogFailure(const std::string& text, LxStatus status, const CEnetConnLxepStatus& conn);
  // Whether another attempt follows a failed one (busy, or any failure over UDP).
  bool RetryAfter(const CEnetConnLxepStatus& status, int attemptsMade) const;
  static void PauseBeforeAttempt(int attempt);
  // Which failed attempts of a request are tried again.
  enum class RetryRule { busyOrUdp, busyOnly };
  // One request to the router, tried up to kAttempts times kAttemptPauseMs apart: `send` makes
  // one attempt and says whether the router answered. Without a connection it stops at once with
  // kStatusNoSocket; `callText` is logged before each attempt with its number.
  bool SendWithAttempts(const std::string& method, const std::string& callText,
                        CEnetConnLxepStatus& status,
                        const std::function<bool(CEnetConnLxepStatus&)>& send,
                        RetryRule rule = RetryRule::busyOrUdp);
  // The takes as one attempt loop; the pause before later attempts is kAttemptPauseMs.
  BatchOutcome SendTakes(std::span<const LxShareRtrXPT> takes);
  LxStatus EvaluateSetResult(const BatchOutcome& outcome, std::size_t count,
                             const std::string& operation, std::span<LxStatus> statuses);
  // The status of one entry of a batch from its router code.
  virtual LxStatus EntryStatus(std::uint32_t code);
  virtual void LogPartialSuccess(const std::string& operation, std::span<const LxStatus> statuses);
  // Sends standby-control form 2, pauses, sends form 3.
  LxStatus PulseStandby(std::uint32_t pauseMs);
  // The options and address of an init string; the part shared with the node router.
  LxStatus ParseAddressAndOptions(const std::string& initString);

 private:
  std::string ConnectionState() const;
  std::string AddressText() const;
  std::string PortSuffix() const;
  bool ReadXpts(std::int32_t level, std::int32_t start, std::size_t count,
                std::vector<lx::lxeprtr::XptStatus>& xpts, std::vector<std::uint32_t>& old,
                CEnetConnLxepStatus& status);

  std::string m_className;
  std::uint32_t m_address;
  CEnetConnLxepRtr m_conn;
  bool m_oldStatusForm = false;
  std::uint32_t m_timeoutMs = kDefaultTimeoutMs;
  std::uint32_t m_openAttempts = 0;
  bool m_tcpMode = true;
  bool m_customPortGiven = false;
  std::uint16_t m_customPort = 0;
  std::map<std::int32_t, std::int32_t> m_signalTypes;  // by level number
};
