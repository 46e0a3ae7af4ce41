// The levels of a virtual router: in-memory matrices that keep a level's crosspoints and answer
// the protocol operations for it. VirtualRtrLvl is the common base; VirtualXYRtrLvl a plain
// crosspoint level (with signal type 1 its crosspoints live on in "XPT-<level ID>.dat" and
// its journal).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolVirtualCO/CrosspointStore.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"

class CLogFileManager2;

namespace lx::virtualrtr {

// Signal types that choose the kind of level.
inline constexpr std::int32_t kSignalPersistentXY = 1;
inline constexpr std::int32_t kSignalMachineControl = 2;
inline constexpr std::int32_t kSignalDeviceProfile = 3;

// The input of one output and its status.
struct XptState {
  std::int32_t input = -1;
  LxStatus status = sLxInvalidSrc;
};

// Whether a level's port ranges can be held: starts not negative, ends at most kMaxPort.
inline constexpr std::int32_t kMaxPort = 1 << 20;
bool HasUsableRanges(const LxPhysLvlInfo3& info);

}  // namespace lx::virtualrtr

class VirtualRtrLvl {
 public:
  // `log` gets the saves that fail (signal type 1).
  explicit VirtualRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log = nullptr);
  // A save still queued is written first.
  virtual ~VirtualRtrLvl();
  VirtualRtrLvl(const VirtualRtrLvl&) = delete;
  VirtualRtrLvl& operator=(const VirtualRtrLvl&) = delete;

  virtual LxStatus SetMCXPTAndReturnChanges(std::int32_t userID, const MCTakeRecord& take,
                                            std::vector<LxOutputXPT>& changed);
  virtual LxStatus SetLPR(std::int32_t userID, std::int32_t port, std::int32_t state);
  // sLxInvalidSrc for a start outside the outputs, sLxInvalidDst when the block passes the last
  // output; stops at the first output that reads sLxRouterOffline.
  virtual LxStatus GetOutputXPTs(std::int32_t startOutput, std::span<LxOutputXPT> xpts);
  virtual LxStatus GetOutputXPTsAndLPRs(std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries);
  virtual LxStatus GetPhysLvlInfoFromRtr(LxPhysLvlInfoFromRtr& info);
  virtual bool IsMCLevel() const { return false; }
  const LxPhysLvlInfo3& GetLvlInfo() const { return m_info; }

  virtual lx::virtualrtr::XptState GetXPT(std::int32_t output) = 0;
  virtual void InitPort(std::int32_t output, std::int32_t input, LxStatus status) = 0;
  virtual LxStatus GetPortStatus(std::int32_t output) = 0;
  virtual LxStatus SetXPT(std::int32_t userID, std::int32_t input, std::int32_t output, LxStatus status) = 0;

  // sLxInvalidSrc / sLxInvalidDst outside the level's ranges, else SetXPT's result.
  LxStatus ValidateAndSetXPT(std::int32_t userID, std::int32_t input, std::int32_t output);
  // Routes input 2 with status sLxSrcChop; the interval is not kept.
  LxStatus SetChop(std::int32_t userID, std::int32_t input1, std::int32_t input2, std::int32_t output,
                   std::int32_t interval);

  // Signal type 1 only: hands the outputs' current inputs to the level's journal as one batch
  // (written behind the caller, one disk wait for all). The batch's ticket, for WaitSaved (batch
  // 0 for a level that is not saved).
  lx::virtualrtr::CrosspointStore::Ticket JournalXPTs(std::span<const std::int32_t> outputs);
  // Signal type 1: whether a take of `input` to `output` is still to be saved (see
  // CrosspointStore::IsUnsettled); a take of the same input is then journaled again.
  bool IsSaveUnsettled(std::int32_t output, std::int32_t input);
  // The final save (signal type 1): the crosspoint file rewritten whole from every output's
  // input, the journal emptied. True when written (or nothing is saved).
  bool SaveXPTsToFile();
  // Waits (bounded) until batch `save` (and each before it) is on disk; true when it is, false
  // when the time ran out or a write of the level's journal that held it failed meanwhile.
  bool WaitSaved(std::uint64_t save);
  // The same, at most `wait`, failed by any write that held the batch after it was handed over.
  bool WaitSaved(const lx::virtualrtr::CrosspointStore::Ticket& save, std::chrono::milliseconds wait);
  // The same for everything handed over so far, the crosspoint file's rewrite among it.
  bool WaitSaved();
  // Signal type 1, under the plug-in's lock before the level is read or changed: each output whose
  // save failed, and that still holds the take that failed, goes back to the input on disk.
  void UndoUnsavedTakes();
  bool IsLoaded() const { return m_loaded; }
  // Signal type 1: the level had no crosspoint file yet (a new one), which is no failure.
  bool IsNew() const { return m_new; }

 protected:
  // At construction: the crosspoint file (signal type 1) with the journal replayed over it, or
  // else `setDefaults()`; true when the file held at least one line. A file that is there and
  // cannot be read or holds no line is written out on standard output; a missing one is not.
  // From then on the level's takes are journaled.
  bool RestoreSaved(const std::function<void()>& setDefaults);
  bool IsInputInRange(std::int32_t input) const { return input >= m_info.lInputStart && input <= m_info.lInputEnd; }
  bool IsOutputInRange(std::int32_t output) const {
    return output >= m_info.lOutputStart && output <= m_info.lOutputEnd;
  }

 private:
  // The input a stored input outside the range is replaced by, applied only when in range.
  std::int32_t ReplacementInput(std::int32_t output) const;
  // One stored crosspoint, as the file or the journal holds it.
  void ApplyStored(std::int32_t output, std::int32_t input);
  std::vector<std::int32_t> Inputs();

  const LxPhysLvlInfo3 m_info;
  bool m_loaded = false;
  bool m_new = false;
  std::unique_ptr<lx::virtualrtr::CrosspointStore> m_store;  // signal type 1
};

// One crosspoint of a VirtualXYRtrLvl.
struct VirtualRtrPort {
  std::int32_t input = -1;
  LxStatus status = sLxInvalidSrc;
  std::int32_t output = -1;
};

class VirtualXYRtrLvl : public VirtualRtrLvl {
 public:
  // Loads the crosspoint file and its journal (signal type 1); a level without a file gets the
  // default crosspoints (inputs in turn from the first) and is saved at once.
  explicit VirtualXYRtrLvl(const LxPhysLvlInfo3& info, CLogFileManager2* log = nullptr);

  lx::virtualrtr::XptState GetXPT(std::int32_t output) override;
  void InitPort(std::int32_t output, std::int32_t input, LxStatus status) override;
  LxStatus GetPortStatus(std::int32_t output) override;
  LxStatus SetXPT(std::int32_t userID, std::int32_t input, std::int32_t output, LxStatus status) override;

 private:
  VirtualRtrPort* Port(std::int32_t output);
  void SetDefaultCrosspoints();

  std::vector<VirtualRtrPort> m_ports;  // indexed by output number, lOutputEnd + 1 entries
};
