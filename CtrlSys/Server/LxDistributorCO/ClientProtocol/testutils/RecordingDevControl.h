// An in-process distributor for the client protocol server's tests and fuzz target: its device
// control records the takes and lock/protect users it is asked for and answers every item with
// success; the queries are not served.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "Interfaces/LxDistributorCO.h"

struct TakeCall {
  std::int32_t user;
  std::int32_t dstDev;
  LxBoolean allowTielines;
  std::vector<LxDevTakeData2> takes;
};

class RecordingDevControl : public ComObject<ILxDevControl2Itf> {
 public:
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& poTakeData, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    takes.push_back({lUserID, lDstDevID, eAllowTielines, poTakeData});
    peTakeStatus->clear();
    for (const LxDevTakeData2& take : poTakeData)
      peTakeStatus->push_back(takeAnswer ? takeAnswer(lDstDevID, take) : sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                         std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    lprUsers.push_back(lUserID);
    peSetLPRStatus->assign(poLPRData.size(), sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>&, std::vector<LxLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTAndLPRInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>&, std::vector<LxDevDstXPTInfo>*, LxStatus*) override {
    return E_NOTIMPL;
  }
  HRESULT ExecuteSalvo(std::int32_t, LxBoolean, std::int32_t, IUnknown*, LxStatus*) override { return E_NOTIMPL; }

  std::mutex m_lock;
  std::vector<TakeCall> takes;
  // Each take's status (by destination device and take); success when not set.
  std::function<LxStatus(std::int32_t dstDev, const LxDevTakeData2& take)> takeAnswer;
  std::vector<std::int32_t> lprUsers;
};

