// An in-process distributor for the route builder's table tests: takes are answered by a
// script per entry (success by default), a call can be made to fail, and the builder's factory
// can be told that the distributor is away.
#pragma once

#include <functional>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"

namespace lx::panel::testing {

class FakeDistributor : public ComObject<::lx::testing::ILxDevControl2ItfNotImpl, ILxDevNotifySource2Itf> {
 public:
  struct Take {
    std::int32_t user;
    std::int32_t destination;
    std::vector<LxDevTakeData2> entries;
  };

  HRESULT TakeByMode(std::int32_t user, std::int32_t destination, LxBoolean, const std::vector<LxDevTakeData2>& entries,
                     std::vector<LxStatus>* statuses, LxStatus* overall) override {
    takes.push_back({user, destination, entries});
    if (duringTake) duringTake(destination, entries);
    if (FAILED(callResult)) return callResult;
    statuses->clear();
    for (const LxDevTakeData2& entry : entries) statuses->push_back(answer ? answer(entry) : sLxSuccess);
    *overall = sLxSuccess;
    return S_OK;
  }
  HRESULT SetLockProtect(std::int32_t, const std::vector<LxLPRSetData>& requests, std::vector<LxStatus>* statuses,
                         LxStatus* overall) override {
    lockProtects.push_back(requests);
    if (FAILED(callResult)) return callResult;
    statuses->clear();
    for (const LxLPRSetData& request : requests) statuses->push_back(lprAnswer ? lprAnswer(request) : sLxSuccess);
    *overall = sLxSuccess;
    return S_OK;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* infos,
                             LxStatus* status) override {
    lprQueries.push_back(requests);
    infos->assign(requests.size(), LxLPRInfo{lockInfo, sLxSuccess});
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& destinations,
                              std::vector<LxDevDstXPTAndLPRInfo>* infos, LxStatus* status) override {
    ++xptQueries;
    if (FAILED(xptResult)) return xptResult;
    infos->clear();
    for (const LxDevIDAndVLID& destination : destinations) {
      infos->push_back(crosspoint ? crosspoint(destination) : LxDevDstXPTAndLPRInfo{});
    }
    *status = xptStatus;
    return S_OK;
  }
  // Every destination level answers with `previous`, else with no previous source.
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& destinations, std::vector<LxDevDstXPTInfo>* infos,
                             LxStatus* status) override {
    previousQueries.push_back(destinations);
    infos->clear();
    for (const LxDevIDAndVLID& destination : destinations) {
      infos->push_back(previous ? previous(destination) : LxDevDstXPTInfo{});
    }
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t salvo, IUnknown* client, LxStatus* status) override {
    salvos.push_back(salvo);
    salvoClient = client;
    if (FAILED(callResult)) return callResult;
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                            LxStatus* status) override {
    registers.push_back(requests);
    *status = registerStatus;
    return S_OK;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>& requests,
                              LxStatus* status) override {
    unregisters.push_back(requests);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* status) override {
    ++cancels;
    *status = sLxSuccess;
    return S_OK;
  }

  // The builder's factory: this object while reachable, else a failed creation.
  std::function<HRESULT(ComPtr<ILxDevControl2Itf>*)> Factory() {
    return [this](ComPtr<ILxDevControl2Itf>* control) {
      ++creations;
      if (!reachable) return E_FAIL;
      *control = ComPtr<ILxDevControl2Itf>(this);
      return S_OK;
    };
  }

  std::function<LxStatus(const LxDevTakeData2&)> answer;
  // Runs inside every take before it answers, as a distributor that acts on the take meanwhile.
  std::function<void(std::int32_t destination, const std::vector<LxDevTakeData2>&)> duringTake;
  std::function<LxStatus(const LxLPRSetData&)> lprAnswer;
  std::vector<std::vector<LxLPRSetData>> lockProtects;
  std::function<LxDevDstXPTAndLPRInfo(const LxDevIDAndVLID&)> crosspoint;
  LxLPR lockInfo{lprLxLock, 1};  // what every lock and protect query answers
  LxStatus xptStatus = sLxSuccess;
  HRESULT xptResult = S_OK;
  int xptQueries = 0;
  std::function<LxDevDstXPTInfo(const LxDevIDAndVLID&)> previous;
  std::vector<std::vector<LxDevIDAndVLID>> previousQueries;
  std::vector<std::vector<LxLockProtectRequest>> lprQueries;
  LxStatus registerStatus = sLxSuccess;
  std::vector<std::vector<DevNotifyRequest>> registers;
  std::vector<std::vector<DevNotifyRequest>> unregisters;
  int cancels = 0;
  std::vector<std::int32_t> salvos;
  IUnknown* salvoClient = nullptr;  // the last salvo's, not held: valid while its panel is
  HRESULT callResult = S_OK;
  bool reachable = true;
  int creations = 0;
  std::vector<Take> takes;
};

// The panel's sink, which these tests never call.
class IdleSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus*) override { return S_OK; }
  HRESULT DevNotifyDisconnect(LxStatus*) override { return S_OK; }
};

}  // namespace lx::panel::testing
