// ILxRtrProtocolImpl<T, Interfaces...>: turns a device class T (derived from RtrProtocolBase) into
// the plug-in COM object: ILxRtrProtocol4Itf and ILxComponent3Itf over T, the object lock that
// lets at most one exchange with the router run at a time, the plug-in's log, and no exception
// leaving a call (status sLxUnknownSWError instead). `Interfaces` are the further interfaces the
// object answers: its marker first, then those the extension templates or the plug-in class
// implement. T must declare LxStatus Initialize(std::int32_t controlPointID, const std::string&).
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Bus/Bus.h"
#include "RtrProtocolFramework/RtrProtocolBase.h"
#include "RtrProtocolFramework/RtrProtocolComSupport.h"
#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogCaught.h"

template <class T, class... Interfaces>
class ILxRtrProtocolImpl : public ILxComponent2Impl<T, ILxRtrProtocol4Itf, Interfaces...> {
 public:
  // ILxRtrProtocol4Itf
  HRESULT Initialize(const std::string& tbsInitString, const std::string& tbsLogName, LxLocalLogMode eLogMode,
                     std::int32_t lControlPointID, LxStatus* peStatus) override {
    if (peStatus == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    try {
      lx::rtrprotocol::OpenPluginLog(Log(), this->m_componentName, tbsLogName, eLogMode);
      *peStatus = m_device.Initialize(lControlPointID, tbsInitString);
      lx::rtrprotocol::LogInitializeResult(Log(), *peStatus);
    } catch (...) {
      Log().Log(llmLxErrors, lx::CaughtExceptionLine("Initialize() of the router protocol object"));
      *peStatus = sLxUnknownSWError;
    }
    return S_OK;
  }

  // Ends the device's use and cuts the object's remote connections; never fails.
  HRESULT Shutdown() override {
    try {
      m_device.RequestStop();
      {
        std::lock_guard lock(m_lock);
        m_device.Shutdown();
      }
      CoDisconnectObject(this->GetUnknown(), 0);
    } catch (...) {
      // Shutting down goes on whatever the device did.
      lx::LogCaught(Log(), "Shutdown() of the router protocol object");
    }
    return S_OK;
  }

  HRESULT GetInitString(std::string* ptbsInitString, LxStatus* peStatus) override {
    if (ptbsInitString == nullptr || peStatus == nullptr) return E_POINTER;
    return Unlocked({"GetInitString"}, peStatus, [&] { return m_device.GetInitString(*ptbsInitString); });
  }

  HRESULT IsCommChannelAvailable(LxBoolean* peAvailable) override {
    if (peAvailable == nullptr) return E_POINTER;
    LxStatus status = sLxSuccess;
    return Unlocked({"IsCommChannelAvailable"}, &status, [&] {
      *peAvailable = lx::rtrprotocol::ToLxBoolean(m_device.IsCommChannelAvailable());
      return sLxSuccess;
    });
  }

  HRESULT OpenCommChannel(LxBoolean bLogCommChannelOpenErrors, LxStatus* peStatus) override {
    return Locked({"OpenCommChannel"}, peStatus,
                  [&] { return m_device.OpenCommChannel(bLogCommChannelOpenErrors == lxbTrue); });
  }

  HRESULT CloseCommChannel(LxStatus* peStatus) override {
    return Locked({"CloseCommChannel"}, peStatus, [&] { return m_device.CloseCommChannel(); });
  }

  HRESULT PerformDetectRouter(LxStatus* peStatus) override {
    return Locked({"PerformDetectRouter"}, peStatus, [&] { return m_device.PerformDetectRouter(); });
  }

  HRESULT PerformInitializeRouter(LxStatus* peStatus) override {
    return Locked({"PerformInitializeRouter"}, peStatus, [&] { return m_device.PerformInitializeRouter(); });
  }

  HRESULT GetMinTimeBetweenBackgroundPolls(std::int32_t* plTimeInMsec, LxStatus* peStatus) override {
    return Value({"GetMinTimeBetweenBackgroundPolls"}, plTimeInMsec, peStatus,
                 [&] { return m_device.GetMinTimeBetweenBackgroundPolls(); });
  }

  HRESULT GetMinTimeBetweenStatusRequests(std::int32_t* plTimeInMsec, LxStatus* peStatus) override {
    return Value({"GetMinTimeBetweenStatusRequests"}, plTimeInMsec, peStatus,
                 [&] { return m_device.GetMinTimeBetweenStatusRequests(); });
  }

  HRESULT GetBackgroundStatusBlockSize(std::int32_t* plNumberOfOutputs, LxStatus* peStatus) override {
    return Value({"GetBackgroundStatusBlockSize"}, plNumberOfOutputs, peStatus,
                 [&] { return m_device.GetBackgroundStatusBlockSize(); });
  }

  HRESULT SetOutputXPT(LxTakeMode eTakeMode, std::int32_t lUserID, std::int32_t lLvlNum, std::int32_t lInput,
                       std::int32_t lOutput, LxStatus* peStatus) override {
    const HRESULT hr = Locked({"SetOutputXPT"}, peStatus,
                              [&] { return m_device.SetOutputXPT(eTakeMode, lUserID, lLvlNum, lInput, lOutput); });
    if (!m_device.WaitForTakesSaved() && peStatus != nullptr && *peStatus == sLxSuccess) *peStatus = sLxFailedFileIO;
    return hr;
  }

  // Fills lNumOutputs entries of the caller's block (grown when it holds fewer).
  HRESULT GetOutputXPTs(std::int32_t lLvlNum, std::int32_t lStartOutput, std::int32_t lNumOutputs,
                        std::vector<LxOutputXPT>* poXPTInfo, LxStatus* peStatus) override {
    if (poXPTInfo == nullptr) return E_POINTER;
    return Locked({"GetOutputXPTs"}, peStatus, [&] {
      if (!lx::rtrprotocol::IsBlockCountValid(lNumOutputs)) return sLxInvalidArgument;
      return m_device.GetOutputXPTs(lLvlNum, lStartOutput, lx::rtrprotocol::CallerBlock(*poXPTInfo, lNumOutputs));
    });
  }

  HRESULT GetProtocolHealth(std::int32_t* plCommLinkErrors, LxComponentHealthState* peHealth,
                            LxStatus* peStatus) override {
    if (plCommLinkErrors == nullptr || peHealth == nullptr) return E_POINTER;
    return Unlocked({"GetProtocolHealth"}, peStatus,
                    [&] { return m_device.GetProtocolHealth(*plCommLinkErrors, *peHealth); });
  }

  // ILxComponent3Itf: a plug-in's missing peer answers E_UNEXPECTED, the plug-ins' answer of
  // old (the component default is E_NOTIMPL); sub-components and standby are the defaults.
  HRESULT GetPeerComponent(ILxComponent3Itf** ppoPeer, LxStatus* peStatus) override {
    if (ppoPeer != nullptr) *ppoPeer = nullptr;
    if (peStatus != nullptr) *peStatus = sLxFeatureNotSupported;
    return E_UNEXPECTED;
  }

  // The device, for the plug-in's own interfaces; call it under ObjectLock().
  T& Device() { return m_device; }
  std::mutex& ObjectLock() { return m_lock; }

 protected:
  explicit ILxRtrProtocolImpl(std::string componentName)
      : ILxComponent2Impl<T, ILxRtrProtocol4Itf, Interfaces...>(nullptr, std::move(componentName)) {
    this->m_pLogFileManager = &m_device.Log();
  }

  CLogFileManager2& Log() { return m_device.Log(); }

  // A device call under the object lock: status = body().
  template <class Body>
  HRESULT Locked(lx::rtrprotocol::GuardText text, LxStatus* peStatus, Body&& body) {
    if (peStatus == nullptr) return E_POINTER;
    std::lock_guard lock(m_lock);
    return lx::rtrprotocol::GuardStatus(Log(), text, peStatus, std::forward<Body>(body));
  }

  // A device call that only reads settings, flags or the error counter: no lock.
  template <class Body>
  HRESULT Unlocked(lx::rtrprotocol::GuardText text, LxStatus* peStatus, Body&& body) {
    if (peStatus == nullptr) return E_POINTER;
    return lx::rtrprotocol::GuardStatus(Log(), text, peStatus, std::forward<Body>(body));
  }

 private:
  // A timing value of the device with status 0.
  template <class Body>
  HRESULT Value(lx::rtrprotocol::GuardText text, std::int32_t* pValue, LxStatus* peStatus, Body&& body) {
    if (pValue == nullptr) return E_POINTER;
    return Unlocked(text, peStatus, [&] {
      *pValue = body();
      return sLxSuccess;
    });
  }

  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override {
    *peConfiguredRole = crcLxNotApplicable;
    *peRunTimeRole = rtrLxNotApplicable;
    *plAppID = 0;
    return m_device.GetHealthState(*peHealthState);
  }

  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override {
    const LxStatus status = m_device.GetHealthState(*peHealthState);
    HealthStateToSeverity(*peHealthState, peSeverity, pDescription);
    return status;
  }

  // Declared in this order so that the lock goes first, then the device, then the mix-in.
  T m_device;
  std::mutex m_lock;
};
