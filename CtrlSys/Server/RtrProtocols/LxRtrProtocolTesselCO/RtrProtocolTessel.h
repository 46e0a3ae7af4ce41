// The device class of the Tessel plug-in: drives the maker's other control-system family over
// its two-letter protocol on TCP, as a router with protects. Frames go out in the native form or,
// with "!RCL", in the RCL form with a session; status comes by polling blocks of outputs and by
// one change query that serves every level.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <condition_variable>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "LxRtrProtocolTesselCO/NPEnetConn.h"
#include "LxRtrProtocolTesselCO/NPMessage.h"
#include "LxRtrProtocolTesselCO/TesselMnemonics.h"
#include "LxRtrProtocolTesselCO/TesselPartnerLink.h"
#include "LxRtrProtocolTesselCO/TesselProtectTable.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"

namespace lx::tessel {

struct TesselOptions {
  bool rcl = false;      // "!RCL": RCL form with a session
  bool sgc = false;      // "!SGC": no change queries
  bool quadrel = false;  // "!QUADREL": status by index (QJ), takes by index (TJ)
  bool vtqx = false;     // "!VTQX": status by index (QJ/QI), takes by index (TI), blocks of 32
};

// The options, found anywhere in the init string, case-sensitive.
TesselOptions ParseOptions(const std::string& initString);
// The first capital T outside an option word ("!..."), followed by a decimal number up to the
// next blank; false when there is none. The caller raises the value to the minimum.
bool ParseTimeoutToken(const std::string& initString, std::uint32_t& timeoutMs);

// One destination and level as a status reply reports it.
struct CrosspointReport {
  std::int32_t level = 0;  // physical level number
  std::int32_t dst = 0;
  std::int32_t src = 0;
  std::int32_t lprState = 0;  // 2 protected, 0 not
  std::int32_t userID = 0;
};

class RtrProtocolTessel : public CRtrProtocolExBase {
 public:
  static constexpr std::uint16_t kControlSystemPort = 12345;
  static constexpr std::uint32_t kMinReceiveTimeoutMs = 500;

  RtrProtocolTessel();
  ~RtrProtocolTessel() override;

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);

  bool IsCommChannelAvailable() override;
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  LxStatus PerformInitializeRouter() override;
  void RequestStop() override;
  LxStatus StartCommLog(const std::string&) override { return sLxSuccess; }
  LxStatus StopCommLog() override { return sLxSuccess; }
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return 300; }
  std::int32_t GetBackgroundStatusBlockSize() override { return m_options.vtqx ? 32 : 2; }

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  LxStatus ReadStatusBlock(std::int32_t level, std::int32_t startOutput, std::int32_t count,
                           std::vector<RtrStatusBlockEntry>& block) override;
  LxStatus GetXPTAndLPRChanges(std::int32_t level, std::vector<RtrChangeRecord>& changes);

  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) override;
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return sLxFeatureNotSupported;
  }
  bool SupportsSetOutputChop() override { return false; }
  bool SupportsSetOutputLock() override { return false; }
  bool SupportsSetOutputProtect() override { return true; }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord&,
                                    std::vector<LxOutputXPT>&) override {
    return sLxFeatureNotSupported;
  }
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t, LxPhysLvlInfoFromRtr&) override { return sLxFeatureNotSupported; }

  // Returns the time-out it replaces.
  std::uint32_t SetReceiveTimeout(std::uint32_t timeoutMs);

  // Reply processing, for the tests and the fuzz target.
  std::size_t ProcessDQMsg(CNPMessage& reply, std::vector<CrosspointReport>& reports);
  std::size_t ProcessNPJQMsg(CNPMessage& reply, std::vector<CrosspointReport>& reports);
  const CMnemonicLookup& Mnemonics() const { return m_mnemonics; }
  CDestinationTable& Destinations() { return m_destinations; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Tx { Sent, Socket, NotSealed };
  enum class Rx { Frame, Timeout, Socket, FrameError };

  // The message layer. Every exchange holds m_commandLock.
  Clock::time_point ReplyDeadline() const;
  Tx SendMessage(CNPMessage& message);
  Tx SendCommandText(const std::string& text);
  // sLxSuccess when sent; else the line of the failure and sLxRouterOffline or sLxFailed.
  LxStatus SendOutcome(Tx tx, LxLocalLogMode level, const char* socketLine, const char* otherLine);
  Rx ReceiveMessage(CNPMessage& message, Clock::time_point deadline);
  // Frame: the expected reply is in `message`. Never waits past `deadline`.
  Rx GetResponse(CNPMessage& message, const char* expected, Clock::time_point deadline);
  Rx GetResponse(CNPMessage& message, const char* expected) { return GetResponse(message, expected, ReplyDeadline()); }
  // RC, RA, BK D: a new session after the control system forgot ours. Frame when acknowledged.
  struct SessionTexts {
    const char* rcFailed;
    const char* raTimeout;
  };
  // Never waits past `deadline`; a session lost again meanwhile is not renewed within it.
  Rx ReEstablishSession(const SessionTexts& texts, Clock::time_point deadline);
  Rx ReEstablishSession(const SessionTexts& texts) { return ReEstablishSession(texts, ReplyDeadline()); }
  Rx RenewSession(const SessionTexts& texts, Clock::time_point deadline);
  CNPMessage NewMessage() const { return CNPMessage(m_options.rcl); }

  // Router set-up.
  LxStatus ParseSettings(const std::string& initString);
  LxStatus InitializeRclRouter();
  LxStatus InitializeNativeRouter();
  // 0 reply, else the status the dialogue ends with.
  LxStatus Exchange(const std::string& command, const char* expected, LxStatus onTimeout);

  // Status.
  bool BuildStatusQuery(std::int32_t level, std::int32_t output, CNPMessage& query, std::string& dstName) const;
  bool IsStatusReplyFor(CNPMessage& reply, std::int32_t output, const std::string& dstName) const;
  std::size_t ProcessStatusReply(CNPMessage& reply, std::vector<CrosspointReport>& reports);
  bool CheckForReset();
  LxStatus QueryChanges(std::vector<CrosspointReport>& reports);
  void Pend(const std::vector<CrosspointReport>& reports);
  void ApplyRequestedUser(std::int32_t level, RtrChangeRecord& change);

  // Takes and protects.
  // The area names of a take; the level number becomes the control system's.
  bool TakeNames(std::int32_t level, std::int32_t input, std::int32_t output, std::string& dstName,
                 std::string& srcName, std::int32_t& levelNumber) const;
  LxStatus SetNPOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output);
  LxStatus SetRCLOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output);
  // A protect the control system accepted adds its destination to `handOvers`, for the partner.
  LxStatus SetOutputLPR(const LxShareRtrSetLPR& record, std::vector<LevelPort>& handOvers);
  // The partner controller's news of a destination (its listener's thread).
  void ReceiveLPRData(const LprData& data);
  void HandToPartner(LevelPort key);

  CNPEnetConn m_conn;
  std::mutex m_commandLock;  // one request and its replies on m_conn at a time
  // A set-up's pause between tries waits here, without m_commandLock; a stop ends it.
  std::mutex m_stopLock;
  std::condition_variable m_stopSignal;
  bool m_stopping = false;  // under m_stopLock
  // False when a stop came before `pause` ended.
  bool PauseUnlessStopped(std::chrono::steady_clock::duration pause);
  TesselOptions m_options;
  CMnemonicLookup m_mnemonics;
  CDestinationTable m_destinations;
  char m_rclSession[2] = {'0', '0'};
  std::int32_t m_rclSequence = 0;
  bool m_renewingSession = false;  // under m_commandLock
  std::uint32_t m_routerIP = 0xFFFFFFFFu;
  std::uint16_t m_port = kControlSystemPort;
  std::uint32_t m_receiveTimeoutMs = kMinReceiveTimeoutMs;
  std::int32_t m_controlPointID = 0;
  std::int32_t m_routerID = 0;
  std::int32_t m_changesPollLevel = -1;
  std::int32_t m_changesCallCount = 0;
  // Changes the poll level's query found, per level and output, until that level asks.
  std::map<std::int32_t, std::map<std::int32_t, RtrChangeRecord>> m_pendingChanges;
  // Last, so that its listener stops before the table it writes goes.
  CTesselPartnerLink m_partner{Log(), [this](const LprData& data) { ReceiveLPRData(data); }};
};

}  // namespace lx::tessel
