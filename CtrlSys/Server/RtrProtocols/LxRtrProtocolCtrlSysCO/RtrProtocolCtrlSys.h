// RtrProtocolCtrlSys: the device class of the peer control-system plug-in. It drives the routers
// of another control system of the same family, as one router, through that system's client
// protocol port: physical takes, lock/protect/release, crosspoint and lock status and the
// physical levels, by port number or (option NAME) by device mnemonic and user name.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "LxRtrProtocolCtrlSysCO/CtrlSysNameMaps.h"
#include "LxRtrProtocolCtrlSysCO/CtrlSysWire.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "Utilities/Comm/EnetConnLxep.h"

class RtrProtocolCtrlSys : public CRtrProtocolExBase {
 public:
  static constexpr std::uint16_t kDefaultPort = 9193;
  static constexpr std::uint32_t kDefaultTimeoutMs = 5000;
  static constexpr std::uint32_t kMinTimeoutMs = 500;
  // Takes of one number-mode take request: 24 + 16n bytes must fit 8192.
  static constexpr std::size_t kMaxTakesPerRequest = 510;
  // Outputs of one number-mode status request: the reply (24 + 16n bytes) must fit 8192.
  static constexpr std::size_t kMaxOutputsPerRequest = 510;
  // Outputs of one name-mode status request.
  static constexpr std::size_t kMaxNamesPerRequest = 128;

  RtrProtocolCtrlSys();

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  bool IsCommChannelAvailable() override { return m_active; }
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override { return m_active ? sLxSuccess : sLxRouterOffline; }
  std::int32_t GetBackgroundStatusBlockSize() override { return 32; }
  LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                std::span<LxOutputXPTAndLPR> entries) override;
  LxStatus SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) override {
    return sLxFeatureNotSupported;
  }
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override;
  bool SupportsSetOutputChop() override { return false; }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;

  std::uint32_t TimeoutMs() const { return m_timeoutMs; }
  std::uint16_t Port() const { return m_port; }
  bool IsNameMode() const { return m_nameMode; }
  std::int32_t VirtualLevelID() const { return m_vlID; }

 private:
  // One request and its reply; the exchange status (0, an LXEP status, or the code of the
  // peer's error reply). A failed exchange closes the channel.
  std::int32_t Exchange(std::uint32_t code, const lx::ctrlsys::Body& body, lx::ctrlsys::ReplyFields& reply);
  // The exchange status as an LxStatus, logged and counted as the status table says.
  LxStatus Outcome(std::int32_t exchangeStatus);

  void NumberModeTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses);
  void NameModeTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses);
  void SendNamedTakes(const std::vector<std::size_t>& indexes, const std::string& text, std::span<LxStatus> statuses);
  LxStatus SetOneLPR(const LxShareRtrSetLPR& record);
  LxStatus ReadXPTsByNumber(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts);
  LxStatus ReadXPTsByName(std::int32_t startOutput, std::span<LxOutputXPT> xpts);
  LxStatus ReadLPRsByNumber(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries);
  LxStatus ReadLPRsByName(std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries);
  // The destination mnemonics of the outputs from `startOutput` on; outputs without one get
  // status sLxInvalidDst and are left out of `asked`.
  std::vector<std::string> AskedNames(std::int32_t startOutput, std::size_t count, std::vector<std::size_t>& asked,
                                      std::span<LxStatus> statuses);

  void NoteSocketState() { m_socketOpen = m_conn.IsOpen(); }
  std::string AddressText() const;
  std::string States(const char* socketLabel, const char* activeLabel) const;

  CEnetConnLxep m_conn;
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_socketOpen{false};
  std::uint32_t m_address = CEnetConnection::kNoAddress;
  std::uint32_t m_timeoutMs = kDefaultTimeoutMs;
  std::uint16_t m_port = kDefaultPort;
  std::int32_t m_attempts = 0;
  bool m_nameMode = false;
  std::int32_t m_vlID = 0;
  lx::ctrlsys::NameMaps m_names;
};
