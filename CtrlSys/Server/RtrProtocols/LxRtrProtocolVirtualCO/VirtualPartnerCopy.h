// The standby copy of a virtual router: while this controller is not the active one, each status
// poll copies one block of at most 128 outputs of one persistent level from the active
// controller (client protocol, GetXPTForOutputs), walking the persistent levels block by block.
// A block the partner does not answer is logged and passed over until the next round, so that
// the blocks and levels after it are still copied.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Utilities/EECP/EECPProtocolClient.h"

class CLogFileManager2;
class VirtualRtrLvl;

// What every virtual router of a process shares about the copy.
struct VirtualPartnerCopyFlags {
  std::once_flag redundancyRead;
  std::atomic<bool> redundant{false};      // PartnerControllerNumber is not 0
  std::atomic<bool> firstCopy{true};       // no copy step has got past the level check yet
  std::atomic<bool> suppressConnectMessages{false};

  static VirtualPartnerCopyFlags& Process();
};

class VirtualPartnerCopy {
 public:
  static constexpr std::int32_t kBlockSize = 128;
  // Applies one block of takes to this router (unchanged outputs and input 0 change nothing).
  using ApplyTakes = std::function<void(std::span<const LxShareRtrXPT>)>;

  VirtualPartnerCopy(CLogFileManager2& log, VirtualPartnerCopyFlags& flags,
                     std::uint16_t partnerPort = CEECPProtocolClient::kDefaultPort);
  ~VirtualPartnerCopy();

  void Step(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, const ApplyTakes& apply);

 private:
  // Moves the cursor to a persistent level with outputs (the current one when it is); false
  // when none.
  bool SettleOnPersistentLevel(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels);
  void MakeLink();
  void CopyBlock(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, const ApplyTakes& apply);
  // Moves the cursor past `count` outputs of the current level, to the next level after its last
  // output.
  void Advance(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, std::size_t count);
  // Logged at Warnings the first time after a block was copied, then at Debug.
  void ReportUnanswered(const std::string& where, LxStatus status);
  void WarnNotRedundant();

  CLogFileManager2& m_log;
  VirtualPartnerCopyFlags& m_flags;
  const std::uint16_t m_partnerPort;
  std::unique_ptr<CEECPProtocolClient> m_link;
  std::string m_address;
  std::size_t m_levelIndex = 0;
  std::int32_t m_nextOutput = -1;  // -1: not set
  bool m_unansweredReported = false;
};
