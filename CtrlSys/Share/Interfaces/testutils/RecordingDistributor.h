// An in-process distributor for tests of its callers: records every control call with its
// arguments, answers each take and lock/protect entry by a script (success by default) and each
// crosspoint query from a table the test fills; a failing HRESULT can stand for a distributor
// that is away. Safe to call from any thread while the test reads it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"

namespace lx::testing {

class RecordingDistributor : public ComObject<ILxDevControl2ItfNotImpl> {
 public:
  struct Take {
    std::int32_t user = 0;
    std::int32_t destination = 0;
    LxBoolean allowTielines = lxbFalse;
    std::vector<LxDevTakeData2> entries;
  };
  struct LockProtect {
    std::int32_t user = 0;
    std::vector<LxLPRSetData> entries;
  };
  struct Salvo {
    std::int32_t user = 0;
    LxBoolean allowTielines = lxbFalse;
    std::int32_t salvo = 0;
  };
  using Destination = std::pair<std::int32_t, std::int32_t>;  // device, virtual level

  HRESULT TakeByMode(std::int32_t user, std::int32_t destination, LxBoolean allowTielines,
                     const std::vector<LxDevTakeData2>& entries, std::vector<LxStatus>* statuses,
                     LxStatus* overall) override;
  HRESULT SetLockProtect(std::int32_t user, const std::vector<LxLPRSetData>& entries, std::vector<LxStatus>* statuses,
                         LxStatus* overall) override;
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>& destinations, std::vector<LxDevDstXPTInfo>* answers,
                        LxStatus* overall) override;
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& destinations,
                              std::vector<LxDevDstXPTAndLPRInfo>* answers, LxStatus* overall) override;
  HRESULT ExecuteSalvo(std::int32_t user, LxBoolean allowTielines, std::int32_t salvo, IUnknown* client,
                       LxStatus* status) override;

  // The script. Every call answers `callResult` when that is a failure (the call is still
  // recorded); else each take and lock/protect entry answers what the function says.
  void SetCallResult(HRESULT result);
  void SetTakeAnswer(std::function<LxStatus(const LxDevTakeData2&)> answer);
  void SetLockProtectAnswer(std::function<LxStatus(const LxLPRSetData&)> answer);
  // The crosspoint of a destination; one not in the table answers sLxInvalidDst.
  void SetCrosspoint(Destination destination, const LxDevDstXPTAndLPRInfo& crosspoint);

  std::vector<Take> Takes() const;
  std::vector<LockProtect> LockProtects() const;
  std::vector<Salvo> Salvos() const;
  std::vector<std::vector<LxDevIDAndVLID>> CrosspointQueries() const;
  // Waits until `count` calls have arrived in all; false when the time ran out.
  bool WaitForCalls(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  template <class Entry>
  LxStatus AnswerEntries(const std::vector<Entry>& entries, const std::function<LxStatus(const Entry&)>& answer,
                         std::vector<LxStatus>* statuses) const;
  LxDevDstXPTAndLPRInfo CrosspointOf(const LxDevIDAndVLID& destination) const;
  void Arrived();

  mutable std::mutex m_lock;
  mutable std::condition_variable m_arrived;
  std::size_t m_calls = 0;
  HRESULT m_callResult = S_OK;
  std::function<LxStatus(const LxDevTakeData2&)> m_takeAnswer;
  std::function<LxStatus(const LxLPRSetData&)> m_lockProtectAnswer;
  std::map<Destination, LxDevDstXPTAndLPRInfo> m_crosspoints;
  std::vector<Take> m_takes;
  std::vector<LockProtect> m_lockProtects;
  std::vector<Salvo> m_salvos;
  std::vector<std::vector<LxDevIDAndVLID>> m_crosspointQueries;
};

}  // namespace lx::testing
