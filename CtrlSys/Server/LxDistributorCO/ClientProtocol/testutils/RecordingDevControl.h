// An in-process distributor for the client protocol server's tests and fuzz target: its device
// control records the takes (by one destination and by many) and lock/protect users it is asked
// for and answers every item with success (or `lprAnswer`); the queries are not served, but for
// the lock/protect states when `heldState` is set. With `refusal` set to a failure, every list call by device
// or by router port answers that status alone and leaves the item list as it found it, as a
// distributor that is not ready or cannot reach the router server once did.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Interfaces/LxDistributorCODoubles.h"
#include "Interfaces/LxRoutingDoubles.h"

struct TakeCall {
  std::int32_t user;
  std::int32_t dstDev;
  LxBoolean allowTielines;
  std::vector<LxDevTakeData2> takes;
};

struct MultiTakeCall {
  std::int32_t user;
  LxBoolean allowTielines;
  std::vector<LxDstDevTakeData2> takes;
};

class RecordingDevControl
    : public ComObject<lx::testing::ILxDevControl2ItfNotImpl, ILxDevMultiTakeItf, lx::testing::ILxRtrControl4ItfNotImpl,
                       ILxDevNotifySource2Itf> {
 public:
  HRESULT TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID, LxBoolean eAllowTielines,
                     const std::vector<LxDevTakeData2>& poTakeData, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    takes.push_back({lUserID, lDstDevID, eAllowTielines, poTakeData});
    if (Refused(peStatus)) return S_OK;
    peTakeStatus->clear();
    for (const LxDevTakeData2& take : poTakeData)
      peTakeStatus->push_back(takeAnswer ? takeAnswer(lDstDevID, take) : sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT TakeByModeForDsts(std::int32_t lUserID, LxBoolean eAllowTielines, const std::vector<LxDstDevTakeData2>& poTakeData,
                            std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    multiTakes.push_back({lUserID, eAllowTielines, poTakeData});
    if (Refused(peStatus)) return S_OK;
    peTakeStatus->clear();
    for (const LxDstDevTakeData2& take : poTakeData)
      peTakeStatus->push_back(takeAnswer ? takeAnswer(take.lDstDevID, take.oTakeData) : sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT SetLockProtect(std::int32_t lUserID, const std::vector<LxLPRSetData>& poLPRData,
                         std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    lprUsers.push_back(lUserID);
    if (Refused(peStatus)) return S_OK;
    peSetLPRStatus->assign(poLPRData.size(), lprAnswer ? lprAnswer(lUserID) : sLxSuccess);
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests, std::vector<LxLPRInfo>* poInfo,
                             LxStatus* peStatus) override {
    return AnswerHeld(poRequests.size(), poInfo, peStatus);
  }

  HRESULT TakeByMode(std::int32_t, const std::vector<LxRtrTakeData2>& poTakeData, std::vector<LxStatus>* peTakeStatus,
                     LxStatus* peStatus) override {
    return AnswerList(poTakeData.size(), peTakeStatus, peStatus);
  }
  HRESULT SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData, std::vector<LxStatus>* peSetLPRStatus,
                 LxStatus* peStatus) override {
    const HRESULT hr = AnswerList(poLPRData.size(), peSetLPRStatus, peStatus);
    if (lprAnswer && *peStatus == sLxSuccess) peSetLPRStatus->assign(poLPRData.size(), lprAnswer(lUserID));
    return hr;
  }
  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData, std::vector<LxStatus>* peInputStatus,
                                 LxStatus* peStatus) override {
    return AnswerList(poData.size(), peInputStatus, peStatus);
  }
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests, std::vector<LxLPRInfo>* poInfo,
                     LxStatus* peStatus) override {
    return AnswerHeld(poRequests.size(), poInfo, peStatus);
  }

  // The device sink last registered, for a test to call as the router server would.
  HRESULT DevRegisterNotify(ILxDevNotifySink2Itf* poSink, const std::vector<DevNotifyRequest>&, LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    devSink = poSink;
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevUnregisterNotify(ILxDevNotifySink2Itf*, const std::vector<DevNotifyRequest>&, LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevCancelNotify(ILxDevNotifySink2Itf*, LxStatus* peStatus) override {
    std::lock_guard guard(m_lock);
    devSink = nullptr;
    *peStatus = sLxSuccess;
    return S_OK;
  }
  ComPtr<ILxDevNotifySink2Itf> DevSink() {
    std::lock_guard guard(m_lock);
    return devSink;
  }

  // What the connections are given as their distributor.
  ComPtr<IUnknown> AsUnknown() { return ComPtr<IUnknown>(static_cast<ILxDevControl2Itf*>(this)); }

  std::mutex m_lock;
  LxStatus refusal = sLxSuccess;
  std::vector<TakeCall> takes;
  std::vector<MultiTakeCall> multiTakes;
  // Each take's status (by destination device and take); success when not set.
  std::function<LxStatus(std::int32_t dstDev, const LxDevTakeData2& take)> takeAnswer;
  std::vector<std::int32_t> lprUsers;
  // Each lock/protect item's status (by user); success when not set.
  std::function<LxStatus(std::int32_t user)> lprAnswer;
  // The state every lock/protect query answers; without it the queries are not served.
  std::optional<LxLPR> heldState;
  ComPtr<ILxDevNotifySink2Itf> devSink;

 private:
  bool Refused(LxStatus* peStatus) const {
    *peStatus = refusal;
    return refusal != sLxSuccess;
  }
  HRESULT AnswerHeld(std::size_t count, std::vector<LxLPRInfo>* info, LxStatus* peStatus) {
    if (!heldState) return E_NOTIMPL;
    info->assign(count, LxLPRInfo{*heldState, sLxSuccess});
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT AnswerList(std::size_t count, std::vector<LxStatus>* items, LxStatus* peStatus) {
    std::lock_guard guard(m_lock);
    if (!Refused(peStatus)) items->assign(count, sLxSuccess);
    return S_OK;
  }
};

