// The COM classes of the Ethernet router plug-ins over a device class derived from
// RtrProtocolLxep: the TCP class (with the change list) and the compact-router class over UDP
// (without it). Both answer GoStandby with the device's standby request.
#pragma once

#include <new>
#include <string>

#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"
#include "Utilities/EECP/EECPStatus.h"

namespace lx::lxepprotocol {

template <class Device, class... Interfaces>
class CLxepProtocolImpl : public ILxRtrProtocolExImpl<Device, Interfaces...> {
 public:
  HRESULT GoStandby(LxStatus* peStatus) override {
    return this->Locked({"GoStandby"}, peStatus, [&] { return this->Device().GoStandby(); });
  }

 protected:
  explicit CLxepProtocolImpl(std::string componentName)
      : ILxRtrProtocolExImpl<Device, Interfaces...>(std::move(componentName)) {}
};

// The TCP class: also the change list of a level.
template <class Device, class Marker>
class CLxepTcpProtocolImpl : public CLxepProtocolImpl<Device, Marker, ILxRtrProtocolGetChangesItf> {
 public:
  HRESULT GetXPTAndLPRChanges(std::int32_t lLevelNumber, std::int32_t* plNumChanges,
                              std::vector<std::int32_t>* plOutputs,
                              std::vector<LxOutputXPTAndLPR>* ppoInputsAndStatus,
                              LxStatus* peStatus) override {
    if (plNumChanges == nullptr || plOutputs == nullptr || ppoInputsAndStatus == nullptr) {
      return E_POINTER;
    }
    HRESULT hr = S_OK;
    const HRESULT called = this->Locked({"GetXPTAndLPRChanges"}, peStatus, [&] {
      std::vector<lx::lxeprtr::ChangeRecord> changes;
      const LxStatus status = this->Device().GetXPTAndLPRChanges(lLevelNumber, changes);
      if (status != sLxSuccess) return status;
      try {
        Deliver(changes, *plNumChanges, *plOutputs, *ppoInputsAndStatus);
      } catch (const std::bad_alloc&) {
        *plNumChanges = 0;
        plOutputs->clear();
        ppoInputsAndStatus->clear();
        hr = E_OUTOFMEMORY;
      }
      return status;
    });
    return called == S_OK ? hr : called;
  }

 protected:
  explicit CLxepTcpProtocolImpl(std::string componentName)
      : CLxepProtocolImpl<Device, Marker, ILxRtrProtocolGetChangesItf>(std::move(componentName)) {}

 private:
  static void Deliver(const std::vector<lx::lxeprtr::ChangeRecord>& changes, std::int32_t& count,
                      std::vector<std::int32_t>& outputs, std::vector<LxOutputXPTAndLPR>& entries) {
    count = static_cast<std::int32_t>(changes.size());
    if (changes.empty()) return;
    std::vector<std::int32_t> outs;
    std::vector<LxOutputXPTAndLPR> ins;
    for (const auto& c : changes) {
      outs.push_back(static_cast<std::int32_t>(c.output));
      LxOutputXPTAndLPR e{};
      e.lInput = static_cast<std::int32_t>(c.input);
      e.oLPR.lUserID = static_cast<std::int32_t>(c.userId);
      e.oLPR.eState = LprStateFromRouterCode(static_cast<std::int32_t>(c.lockCode));
      e.eOutputStatus = EECPStatusToLxStatus(c.status);
      ins.push_back(e);
    }
    outputs = std::move(outs);
    entries = std::move(ins);
  }
};

// The compact router: UDP, no change list.
template <class Device, class Marker>
class CLxepUdpProtocolImpl : public CLxepProtocolImpl<Device, Marker> {
 protected:
  explicit CLxepUdpProtocolImpl(std::string componentName)
      : CLxepProtocolImpl<Device, Marker>(std::move(componentName)) {
    this->Device().UseUdp();
  }
};

}  // namespace lx::lxepprotocol
