// An in-process distributor for the route builder's table tests: takes are answered by a
// script per entry (success by default), a call can be made to fail, and the builder's factory
// can be told that the distributor is away.
#pragma once

#include <functional>
#include <vector>

#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRouting.h"

namespace lx::panel::testing {

class FakeDistributor : public ComObject<ILxDevControl2Itf, ILxDevNotifySource2Itf> {
 public:
  struct Take {
    std::int32_t user;
    std::int32_t destination;
    std::vector<LxDevTakeData2> entries;
  };

  HRESULT TakeByMode(std::int32_t user, std::int32_t destination, LxBoolean, const std::vector<LxDevTakeData2>& entries,
                     std::vector<LxStatus>* statuses, LxStatus* overall) override {
    takes.push_back({user, destination, entries});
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
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTAndLPRInfo>*,
                              LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t, IUnknown*, LxStatus*) override { return E_NOTIMPL; }
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>&, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>&, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus*) override { return E_NOTIMPL; }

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
  std::function<LxStatus(const LxLPRSetData&)> lprAnswer;
  std::vector<std::vector<LxLPRSetData>> lockProtects;
  HRESULT callResult = S_OK;
  bool reachable = true;
  int creations = 0;
  std::vector<Take> takes;
};

}  // namespace lx::panel::testing
