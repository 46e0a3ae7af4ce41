// RtrProtocolVirt: the device class of the virtual router, a router that exists only in the
// control system. It owns the virtual levels (by level number for the protocol, by physical
// level ID for saving) and, on a standby controller, keeps them in step with the active one.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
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
  // Applies the takes as SetOutputXPTs does and hands their saves over without waiting for them
  // (nor does WaitForTakesSaved): `call` is the number WaitCallSaved waits for. The router server
  // goes on with its next commands meanwhile and answers these takes once their saves are on disk.
  LxStatus SetOutputXPTsUnsaved(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                                std::int32_t& call);
  // Waits (at most `wait`) until the saves of call `call` are on disk; false when one of them did
  // not reach it (a write that held it failed after the call, or the time ran out) or the call is
  // not kept (older than the last kCallsKept calls, or waited for already). With `statuses` (the
  // call's, by take): each success whose save did not reach the disk becomes sLxFailedFileIO, every
  // success when the call is not kept; a take saved, or with nothing to save, keeps its success.
  bool WaitCallSaved(std::int32_t call, std::chrono::milliseconds wait, std::vector<LxStatus>* statuses = nullptr);
  static constexpr std::size_t kCallsKept = 16384;
  // Waits for the saves of the calls this thread made since its last wait, and logs them; false
  // when one of them did not reach the disk (its takes were undone).
  bool WaitForTakesSaved() override;
  LxStatus SetMCXPTAndReturnChanges(LxTakeMode takeMode, std::int32_t userID, std::int32_t level,
                                    const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) override;
  LxStatus GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) override;

 private:
  VirtualRtrLvl* FindLevel(std::uint32_t levelNumber);
  // The line of a crosspoint level just added: loaded from its file, new (no file yet), or failed
  // (an error for a level kept on disk whose file could not be read).
  void LogRestored(const VirtualRtrLvl& level);
  // At the start of every call that reads or changes crosspoints, under the plug-in's lock: the
  // takes whose saves failed since the last call are undone on every level (a failure is found
  // outside that lock, by a wait or the store's thread), so no read shows them and no take of
  // the call is undone halfway through it.
  void UndoFailedSaves();
  std::unique_ptr<VirtualRtrLvl> MakeLevel(const LxPhysLvlInfo3& info);
  // The outputs a batch changed on one persistent level, and the call's takes (by index) that changed them.
  struct ChangedOutputs {
    VirtualRtrLvl* level = nullptr;
    std::vector<std::int32_t> outputs;
    std::vector<std::size_t> takes;
  };
  // One level's batch of a call, handed to its journal, and the takes whose records it holds.
  struct LevelSave {
    std::int32_t levelID = 0;
    VirtualRtrLvl* level = nullptr;
    lx::virtualrtr::CrosspointStore::Ticket ticket;
    std::vector<std::size_t> takes;
  };
  // Applies the takes and hands the outputs changed on persistent levels to their journals, one
  // batch a level (`saves`); `changes` counts the takes that changed a crosspoint.
  LxStatus ApplyTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                      std::vector<LevelSave>& saves, int& changes);
  // ApplyTakes, with an exception (but a failed allocation) logged under `context`: the takes it
  // reached are handed over all the same, the call fails.
  LxStatus ApplyTakesLogged(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses,
                            std::vector<LevelSave>& saves, int& changes, const char* context);
  // Hands each level's changes to its journal as one batch.
  std::vector<LevelSave> SaveLevels(const std::map<std::int32_t, ChangedOutputs>& toSave);
  // The saves the calling thread's WaitForTakesSaved waits for.
  void NoteUnsaved(const std::vector<LevelSave>& saves, int changes);
  // The log line of a call's saves (or of those WaitForTakesSaved waited for).
  void LogSaves(int changes, const std::vector<std::pair<std::int32_t, bool>>& saved);
  // Adds the output of the call's take `take` to `toSave` when its level is kept on disk.
  void NoteChanged(VirtualRtrLvl& level, std::int32_t output, std::size_t take,
                   std::map<std::int32_t, ChangedOutputs>& toSave);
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
  // A thread's calls not yet waited for: a failed save fails only the calls whose takes it held.
  struct ThreadSaves {
    std::map<std::int32_t, QueuedSave> byLevelID;
    int changes = 0;  // the changes since the thread's last wait
  };

  std::mutex m_savesLock;
  std::map<std::thread::id, ThreadSaves> m_unsaved;
  // The calls of SetOutputXPTsUnsaved not yet waited for, oldest first (at most kCallsKept).
  struct CallSaves {
    std::int32_t call = 0;
    int changes = 0;
    std::vector<LevelSave> saves;
  };
  std::deque<CallSaves> m_calls;  // under m_savesLock
  std::int32_t m_lastCall = 0;
  std::uint64_t m_callsDropped = 0;  // calls let go unwaited for when the list was full
};
