// ILxRtrProtocolExImpl<T, Interfaces...>: ILxRtrProtocolImpl plus ILxRtrProtocolEx3Itf (chop,
// batches of takes and lock/protect, status with lock/protect, machine-control takes) over a
// device class derived from CRtrProtocolExBase. Every method runs under the object lock.
#pragma once

#include <algorithm>

#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"

// Passes each call on to the device inside Locked(), which takes the object lock, stores the
// device's status in *peStatus and keeps exceptions from leaving. Output pointers that the lambdas
// write through are checked before that and answered with E_POINTER. SetOutputChop() and
// SetOutputXPTs() have a second step after the lock is released: they wait until the takes are
// saved, and turn a success into a failure when the save did not work. The device class T must
// supply a method for each call forwarded here.
template <class T, class... Interfaces>
class ILxRtrProtocolExImpl : public ILxRtrProtocolImpl<T, ILxRtrProtocolEx3Itf, Interfaces...> {
  using Impl = ILxRtrProtocolImpl<T, ILxRtrProtocolEx3Itf, Interfaces...>;

 public:
  HRESULT SetOutputChop(std::int32_t lUserID, std::int32_t lLvlNum, std::int32_t lInput1, std::int32_t lInput2,
                        std::int32_t lOutput, std::int32_t lChopInterval, LxStatus* peStatus) override {
    const HRESULT hr = this->Locked({"SetOutputChop"}, peStatus, [&] {
      return this->Device().SetOutputChop(lUserID, lLvlNum, lInput1, lInput2, lOutput, lChopInterval);
    });
    // Outside Locked(), so other calls can reach the router during the wait. This also runs when
    // Locked() refused a null peStatus, hence the check. A status other than success stays, as it
    // already tells why the chop was not made.
    if (!this->Device().WaitForTakesSaved() && peStatus != nullptr && *peStatus == sLxSuccess) {
      *peStatus = sLxFailedFileIO;
    }
    return hr;
  }

  // One status per record, in the caller's array (grown to the record count when shorter).
  HRESULT SetOutputLPRs(const std::vector<LxShareRtrSetLPR>& poSetLPRs, std::vector<LxStatus>* peSetLPRStatus,
                        LxStatus* peStatus) override {
    if (peSetLPRStatus == nullptr) return E_POINTER;
    return this->Locked({"SetOutputLPRs"}, peStatus, [&] {
      // Sized inside the guarded body, so that an exception while the array grows does not leave
      // the call.
      auto statuses = lx::rtrprotocol::CallerBlock(*peSetLPRStatus, static_cast<std::int32_t>(poSetLPRs.size()));
      return this->Device().SetOutputLPRs(poSetLPRs, statuses);
    });
  }

  HRESULT SetOutputXPTs(const std::vector<LxShareRtrXPT>& poXPTs, std::vector<LxStatus>* peTakeStatus,
                        LxStatus* peStatus) override {
    if (peTakeStatus == nullptr) return E_POINTER;
    const HRESULT hr = this->Locked({"SetOutputXPTs"}, peStatus, [&] {
      auto statuses = lx::rtrprotocol::CallerBlock(*peTakeStatus, static_cast<std::int32_t>(poXPTs.size()));
      return this->Device().SetOutputXPTs(poXPTs, statuses);
    });
    // Gets the number of takes and not the array's size: with 3 takes in an array of 5, entries 3
    // and 4 are not part of this call and stay.
    if (!this->Device().WaitForTakesSaved()) FailUnsaved(*peTakeStatus, poXPTs.size(), peStatus);
    return hr;
  }

  HRESULT GetOutputXPTsAndLPRs(std::int32_t lLvlNum, std::int32_t lStartOutput, std::int32_t lNumOutputs,
                               std::vector<LxOutputXPTAndLPR>* poXPTAndLPRInfo, LxStatus* peStatus) override {
    if (poXPTAndLPRInfo == nullptr) return E_POINTER;
    return this->Locked({"GetOutputXPTsAndLPRs"}, peStatus, [&] {
      // Must come before CallerBlock(), which sizes the caller's array by this count.
      if (!lx::rtrprotocol::IsBlockCountValid(lNumOutputs)) return sLxInvalidArgument;
      return this->Device().GetOutputXPTsAndLPRs(lLvlNum, lStartOutput,
                                                 lx::rtrprotocol::CallerBlock(*poXPTAndLPRInfo, lNumOutputs));
    });
  }

  HRESULT SupportsSetOutputChop(LxBoolean* peSupported) override {
    return Supports("SupportsSetOutputChop", peSupported, [&] { return this->Device().SupportsSetOutputChop(); });
  }

  HRESULT SupportsSetOutputLock(LxBoolean* peSupported) override {
    return Supports("SupportsSetOutputLock", peSupported, [&] { return this->Device().SupportsSetOutputLock(); });
  }

  HRESULT SupportsSetOutputProtect(LxBoolean* peSupported) override {
    return Supports("SupportsSetOutputProtect", peSupported,
                    [&] { return this->Device().SupportsSetOutputProtect(); });
  }

  // lMCRouterFlag 0 takes (output, input); any other value (input, output), broadcast with 2.
  // Every changed port comes back as (port in lInput, port status).
  HRESULT SetMCXPTAndReturnChanges(LxTakeMode eTakeMode, std::int32_t lUserID, std::int32_t lLvlNum,
                                   std::int32_t lInput, std::int32_t lOutput, std::int32_t lMCRouterFlag,
                                   std::int32_t* plNumChangedPorts, std::vector<LxOutputXPT>* ppoPortInfo,
                                   LxStatus* peStatus) override {
    // peStatus is checked here as well, although Locked() does it, so that a refused call leaves
    // the caller's count and list alone.
    if (plNumChangedPorts == nullptr || ppoPortInfo == nullptr || peStatus == nullptr) return E_POINTER;
    *plNumChangedPorts = 0;
    ppoPortInfo->clear();
    const MCTakeRecord take = MakeMCTakeRecord(lInput, lOutput, lMCRouterFlag);
    const HRESULT hr = this->Locked({"SetMCXPTAndReturnChanges"}, peStatus, [&] {
      // Collected apart and moved over on success, so ports gathered by a take that then failed
      // never reach the caller.
      std::vector<LxOutputXPT> changed;
      const LxStatus status = this->Device().SetMCXPTAndReturnChanges(eTakeMode, lUserID, lLvlNum, take, changed);
      if (status == sLxSuccess) *ppoPortInfo = std::move(changed);
      return status;
    });
    // Leaves the list empty when memory ran out; the count below is taken from the list, so the
    // two agree on each path.
    if (hr == E_OUTOFMEMORY) ppoPortInfo->clear();
    *plNumChangedPorts = static_cast<std::int32_t>(ppoPortInfo->size());
    return hr;
  }

  HRESULT GetPhysLvlInfoFromRtr(std::int32_t lLvlNum, LxPhysLvlInfoFromRtr* poPhysLvlInfo,
                                LxStatus* peStatus) override {
    if (poPhysLvlInfo == nullptr) return E_POINTER;
    // The device writes straight into the caller's structure, so what it filled in before a
    // failure stays there.
    return this->Locked({"GetPhysLvlInfoFromRtr"}, peStatus,
                        [&] { return this->Device().GetPhysLvlInfoFromRtr(lLvlNum, *poPhysLvlInfo); });
  }

 protected:
  explicit ILxRtrProtocolExImpl(std::string componentName) : Impl(std::move(componentName)) {}

 private:
  // A call whose saves did not reach the disk: none of its `count` takes is told made.
  static void FailUnsaved(std::vector<LxStatus>& statuses, std::size_t count, LxStatus* peStatus) {
    // The array can be shorter than `count`: with a null peStatus, Locked() returns before the
    // array is grown, and 3 takes may meet an empty array.
    for (std::size_t i = 0; i < std::min(count, statuses.size()); ++i) {
      if (statuses[i] == sLxSuccess) statuses[i] = sLxFailedFileIO;
    }
    // With no take left as made, a partial success is a failure too: {success, sLxInvalidSrc} with
    // sLxPartialSuccess becomes {sLxFailedFileIO, sLxInvalidSrc} with sLxFailed. A call that had
    // failed already keeps its own reason.
    if (peStatus != nullptr && (*peStatus == sLxSuccess || *peStatus == sLxPartialSuccess)) *peStatus = sLxFailed;
  }

  template <class Body>
  HRESULT Supports(const char* method, LxBoolean* peSupported, Body&& body) {
    if (peSupported == nullptr) return E_POINTER;
    // These methods have no status parameter, so this local one satisfies Locked() and is dropped;
    // the caller sees the HRESULT alone. If body() throws, *peSupported keeps its old value.
    LxStatus status = sLxSuccess;
    return this->Locked({method}, &status, [&] {
      *peSupported = lx::rtrprotocol::ToLxBoolean(body());
      return sLxSuccess;
    });
  }
};
