// The standby copy of a virtual router: while this controller is not the active one, each status
// poll copies one block of at most 128 outputs of one persistent level from the active
// controller (client protocol, GetXPTForOutputs), walking the persistent levels block by block.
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
  // Moves the cursor to a persistent level (the current one when it is); false when none.
  bool SettleOnPersistentLevel(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels);
  void MakeLink();
  void CopyBlock(const std::vector<std::unique_ptr<VirtualRtrLvl>>& levels, const ApplyTakes& apply);
  void WarnNotRedundant();

  CLogFileManager2& m_log;
  VirtualPartnerCopyFlags& m_flags;
  const std::uint16_t m_partnerPort;
  std::unique_ptr<CEECPProtocolClient> m_link;
  std::string m_address;
  std::size_t m_levelIndex = 0;
  std::int32_t m_nextOutput = -1;  // -1: not set
};
