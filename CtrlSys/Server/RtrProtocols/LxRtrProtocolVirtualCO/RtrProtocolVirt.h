// RtrProtocolVirt: the device class of the virtual router, a router that exists only in the
// control system. It owns the virtual levels (by level number for the protocol, by physical
// level ID for saving) and, on a standby controller, keeps them in step with the active one.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <vector>

#include "LxRtrProtocolVirtualCO/VirtualPartnerCopy.h"
#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "Utilities/CtrlState/ControllerStateReaderWriter.h"

class RtrProtocolVirt : public CRtrProtocolExBase {
 public:
  static constexpr std::int32_t kBackgroundStatusBlockSize = 64;

  RtrProtocolVirt();
  // Saves every persistent level.
  ~RtrProtocolVirt() override;

  // Names the controller-state client after the control point and stores the init string
  // (which the virtual router does not read).
  LxStatus Initialize(std::int32_t controlPointID, const std::string& initString);
  // Adds a level of the kind its signal type names; a second level with the same level number,
  // or one whose port ranges cannot be held, is refused with an error line.
  void AddLvl(const LxPhysLvlInfo3& info);

  LxStatus GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) override;
  bool IsCommChannelAvailable() override { return true; }
  LxStatus OpenCommChannel(bool) override { return sLxSuccess; }
  LxStatus CloseCommChannel() override { return sLxSuccess; }
  std::int32_t GetBackgroundStatusBlockSize() override { return kBackgroundStatusBlockSize; }
  LxStatus GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                std::span<LxOutputXPTAndLPR> entries) override;
  LxStatus SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1, std::int32_t input2,
                         std::int32_t output, std::int32_t chopInterval) override;
  LxStatus SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) override;
  LxStatus SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) override;
  // Waits for every save queued and not yet on disk (a take's own among them, whichever call
  // queued it), and logs the saves of the takes since the last call; false when one of them
  // did not reach the disk.
  bool WaitForTakesSaved() override;
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;

 private:
  VirtualRtrLvl* FindLevel(std::uint32_t levelNumber) const;
  std::unique_ptr<VirtualRtrLvl> MakeLevel(const LxPhysLvlInfo3& info);
  // The outputs a batch changed on one persistent level.
  struct ChangedOutputs {
    VirtualRtrLvl* level = nullptr;
    std::vector<std::int32_t> outputs;
  };
  // Applies the takes; the outputs changed on persistent levels are added to `toSave` by level ID.
  LxStatus ApplyTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                      std::map<std::int32_t, ChangedOutputs>& toSave);
  // Hands each level's changes to its journal as one batch; WaitForTakesSaved waits for them.
  void SaveLevels(const std::map<std::int32_t, ChangedOutputs>& toSave, int changes);
  // Adds the output to `toSave` when its level is kept on disk.
  void NoteChanged(VirtualRtrLvl& level, std::int32_t output, std::map<std::int32_t, ChangedOutputs>& toSave);
  // The partner copy, when this controller is not the active one.
  void FollowPartner();
  // A status read of one level after the partner copy; an exception is logged and reads as 0.
  template <class Read>
  LxStatus ReadLevel(std::int32_t level, const char* context, Read&& read);

  std::vector<std::unique_ptr<VirtualRtrLvl>> m_levels;  // in the order they were added
  std::map<std::int32_t, VirtualRtrLvl*> m_byNumber;
  std::map<std::int32_t, VirtualRtrLvl*> m_byID;
  // Asks for the role at once, as the router server's routers do: a level that takes the router's
  // takes must not follow the partner meanwhile for want of an answer.
  LxControllerStateReaderWriter m_controllerState;
  VirtualPartnerCopy m_partner;
  // A level's latest queued save.
  struct QueuedSave {
    VirtualRtrLvl* level = nullptr;
    std::uint64_t save = 0;
  };
  // Forgets the level's save once `save` is on disk, unless a later one was queued meanwhile.
  void ForgetSaved(std::int32_t levelID, std::uint64_t save);

  std::mutex m_savesLock;  // the saves not yet known to be on disk, by level ID
  std::map<std::int32_t, QueuedSave> m_unsaved;
  int m_unsavedChanges = 0;  // the changes since the last log line
};
