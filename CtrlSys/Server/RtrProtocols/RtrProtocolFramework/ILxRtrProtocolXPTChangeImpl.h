// ILxRtrProtocolXPTChangeImpl<T, Interfaces...>: ILxRtrProtocolImpl plus ILxRtrProtocolXPTChangeItf
// over a device class derived from CRtrProtocolXPTChangeBase.
#pragma once

#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolXPTChangeBase.h"

template <class T, class... Interfaces>
class ILxRtrProtocolXPTChangeImpl : public ILxRtrProtocolImpl<T, ILxRtrProtocolXPTChangeItf, Interfaces...> {
  using Impl = ILxRtrProtocolImpl<T, ILxRtrProtocolXPTChangeItf, Interfaces...>;

 public:
  // On status 0 the count and, when there are changes, the outputs and their (level, input)
  // at the same positions; otherwise the caller's values stay. A device that hands over lists
  // of different lengths answers sLxUnknownSWError and nothing is written.
  HRESULT GetXPTChanges(std::int32_t* plNumChanges, std::vector<std::int32_t>* plOutputs,
                        std::vector<LxLvlNumAndPortNum>* ppoLvlsAndInputs, LxStatus* peStatus) override {
    if (plNumChanges == nullptr || plOutputs == nullptr || ppoLvlsAndInputs == nullptr) return E_POINTER;
    const HRESULT hr = this->Locked({"GetXPTChanges"}, peStatus, [&] {
      std::vector<std::int32_t> outputs;
      std::vector<LxLvlNumAndPortNum> levels;
      const LxStatus status = this->Device().GetXPTChanges(outputs, levels);
      if (status != sLxSuccess) return status;
      if (outputs.size() != levels.size()) return sLxUnknownSWError;
      *plNumChanges = static_cast<std::int32_t>(outputs.size());
      if (!outputs.empty()) {
        *plOutputs = std::move(outputs);
        *ppoLvlsAndInputs = std::move(levels);
      }
      return status;
    });
    if (hr == E_OUTOFMEMORY) {
      *plNumChanges = 0;
      plOutputs->clear();
      ppoLvlsAndInputs->clear();
    }
    return hr;
  }

 protected:
  explicit ILxRtrProtocolXPTChangeImpl(std::string componentName) : Impl(std::move(componentName)) {}
};
