// The device class of the Stagetec Nexus plug-in: one level of a Nexus audio router on a serial
// port. The Nexus reports its crosspoints by itself; takes are queued and sent by the next poll,
// which then collects what the Nexus reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LxRtrProtocolStagetecCO/StageTecNexusUtils.h"
#include "RtrProtocolFramework/RtrProtocolSerialDevice.h"
#include "RtrProtocolFramework/RtrProtocolXPTChangeBase.h"

class CRtrProtocolStagetec : public CRtrProtocolSerialDevice<CRtrProtocolXPTChangeBase> {
 public:
  static constexpr int kIdlePollsOffline = 4;
  static constexpr std::size_t kMaxPendingTakes = 1024;
  static constexpr std::size_t kMaxChanges = 65536;
  // However busy the Nexus is, a poll stops reading after this.
  static constexpr std::chrono::milliseconds kLongestPoll{3000};

  CRtrProtocolStagetec() : m_link(Port(), Log()) {}

  std::int32_t GetMinTimeBetweenBackgroundPolls() override { return 0; }
  // Waits for the Nexus's node information, then reads all its crosspoints.
  LxStatus PerformDetectRouter() override;
  // Queues the take for the next poll.
  LxStatus SetOutputXPT(LxTakeMode takeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                        std::int32_t output) override;
  // Sends the queued takes, then hands out what the Nexus reported.
  LxStatus GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& levels) override;

  bool IsNexusOnline() const { return m_nexusOnline; }
  std::size_t PendingTakes() const { return m_pendingTakes.size(); }

 private:
  void SendPendingTakes();
  // Reads what the Nexus sent by itself; whether it took a frame.
  bool CheckForUpdateFromNexus();
  bool ParseNexusXptMsg(const std::string& frame);
  void OnAsyncXptUpdate(const nexus::CrosspointPair& pair);
  void OnAsyncXptUpdates(const std::vector<nexus::CrosspointPair>& pairs) {
    for (const nexus::CrosspointPair& pair : pairs) OnAsyncXptUpdate(pair);
  }
  // One more poll that brought nothing; too many in a row and the Nexus is offline.
  void CountIdlePoll();

  CStageTecNexusUtils m_link;
  bool m_nexusOnline = false;
  std::vector<nexus::CrosspointPair> m_xptChanges;
  std::vector<nexus::CrosspointPair> m_pendingTakes;  // (input, output), oldest first
  std::size_t m_lostChanges = 0;
  std::int32_t m_levelNumber = 1;
  int m_idlePollCount = 0;
};
