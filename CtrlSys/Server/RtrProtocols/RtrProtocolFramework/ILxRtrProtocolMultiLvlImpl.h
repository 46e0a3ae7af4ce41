// ILxRtrProtocolMultiLvlImpl<T, Interfaces...>: ILxRtrProtocolImpl plus ILxRtrProtocolMultiLvlItf
// over a device class derived from CRtrProtocolMultiLvlBase.
#pragma once

#include "RtrProtocolFramework/ILxRtrProtocolImpl.h"
#include "RtrProtocolFramework/RtrProtocolMultiLvlBase.h"

template <class T, class... Interfaces>
class ILxRtrProtocolMultiLvlImpl : public ILxRtrProtocolImpl<T, ILxRtrProtocolMultiLvlItf, Interfaces...> {
  using Impl = ILxRtrProtocolImpl<T, ILxRtrProtocolMultiLvlItf, Interfaces...>;

 public:
  // On status 0 the count and the levels with their inputs; with another status, or no level,
  // the caller's values stay as they were.
  HRESULT GetMultiLevelOutputXPT(std::int32_t lOutput, std::int32_t* plNumLvls,
                                 std::vector<LxLvlNumAndPortNum>* ppoLvlsAndInputs, LxStatus* peStatus) override {
    if (plNumLvls == nullptr || ppoLvlsAndInputs == nullptr) return E_POINTER;
    const HRESULT hr = this->Locked({"GetMultiLevelOutputXPT"}, peStatus, [&] {
      std::vector<LxLvlNumAndPortNum> levels;
      const LxStatus status = this->Device().GetMultiLevelOutputXPT(lOutput, levels);
      if (status != sLxSuccess) return status;
      *plNumLvls = static_cast<std::int32_t>(levels.size());
      if (!levels.empty()) *ppoLvlsAndInputs = std::move(levels);
      return status;
    });
    if (hr == E_OUTOFMEMORY) *plNumLvls = 0;
    return hr;
  }

 protected:
  explicit ILxRtrProtocolMultiLvlImpl(std::string componentName) : Impl(std::move(componentName)) {}
};
