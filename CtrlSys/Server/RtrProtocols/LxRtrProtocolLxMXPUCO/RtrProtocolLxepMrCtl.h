// RtrProtocolLxepMrCtl: the device class of the master-control plug-in. It shows the switcher
// status of a master-control processor as a read-only level 1: 128 outputs on a processor with
// the extended blocks, 4 on a basic one, each output's input a value the processor reports.
// Takes, chops and locks change nothing on the processor and answer "not supported".
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "LxRtrProtocolLxMXPUCO/EnetConnLxepMrCtl.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"

class RtrProtocolLxepMrCtl : public CRtrProtocolExBase {
 public:
  static constexpr std::int32_t kLevel = 1;
  static constexpr std::int32_t kFullOutputs = 128;
  static constexpr std::int32_t kBasicOutputs = 4;
  static constexpr std::uint32_t kMinTimeoutMs = 500;
  static constexpr std::uint32_t kItemQueryTimeoutMs = 500;

  explicit RtrProtocolLxepMrCtl(std::uint16_t port = CEnetConnLxepMrCtl::kDefaultPort) : m_link(port) {}

  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  bool IsCommChannelAvailable() override;
  LxStatus OpenCommChannel(bool logOpenErrors) override;
  LxStatus CloseCommChannel() override;
  LxStatus PerformDetectRouter() override;
  LxStatus PerformInitializeRouter() override { return sLxSuccess; }
  LxStatus StartCommLog(const std::string& fileName) override;
  LxStatus StopCommLog() override;
  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return 300; }
  std::int32_t GetMinTimeBetweenStatusRequests() override { return 0; }
  std::int32_t GetBackgroundStatusBlockSize() override { return kFullOutputs; }

  LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                std::span<LxOutputXPTAndLPR> entries) override;
  LxStatus SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1, std::int32_t input2,
                         std::int32_t output, std::int32_t chopInterval) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override;
  bool SupportsSetOutputChop() override { return false; }
  bool SupportsSetOutputLock() override { return false; }
  bool SupportsSetOutputProtect() override { return false; }
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;

  std::uint32_t TimeoutMs() const { return m_timeoutMs; }
  bool IsExtendedModel() const { return m_extended; }

 private:
  // A status block through the link, its status mapped; `refused` tells a processor that
  // answered the query with an error from a link that failed.
  LxStatus QueryBlock(std::uint32_t blockId, lx::mrctl::MrCtlItemList& list, bool* refused = nullptr);
  LxStatus QueryItemsBlock(std::uint32_t blockId, std::span<const CEnetConnLxepMrCtl::ItemPair> items,
                           lx::mrctl::MrCtlItemList& list);
  LxStatus MapStatus(const MrCtlQueryResult& result, bool* refused);
  // Steps of a poll: the block queries, then the table built from them.
  LxStatus QueryBlocks(std::int32_t count);
  LxStatus BuildTable(std::span<LxOutputXPT> xpts);
  void ClearModel() { m_extended = m_want1009 = m_want100A = false; }
  LxStatus NotSupported(const char* method);
  std::string AddressText() const;
  std::string LinkStates(const char* socketLabel, const char* activeLabel) const;
  void LogOpenFailure(bool logOpenErrors, const std::string& lastError);

  // The link is used under the plug-in's object lock; what IsCommChannelAvailable reads without
  // it is mirrored here after every use.
  void NoteSocketState() { m_socketOpen = m_link.IsOpen(); }

  CEnetConnLxepMrCtl m_link;
  std::atomic<bool> m_socketOpen{false};
  std::atomic<bool> m_active{false};
  std::uint32_t m_address = CEnetConnection::kNoAddress;
  std::uint32_t m_timeoutMs = kMinTimeoutMs;
  std::int32_t m_attempts = 0;
  bool m_extended = true;
  bool m_want1009 = true;
  bool m_want100A = true;

  // The item lists of the poll in progress.
  lx::mrctl::MrCtlItemList m_routing, m_main, m_second, m_extendedBlock, m_previewA, m_previewB;
};
