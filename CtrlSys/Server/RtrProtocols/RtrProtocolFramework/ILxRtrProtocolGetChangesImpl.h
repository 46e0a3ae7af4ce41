// ILxRtrProtocolGetChangesImpl<T, Interfaces...>: ILxRtrProtocolExImpl plus
// ILxRtrProtocolGetChangesItf, for routers that keep a list of the outputs changed since they
// were last asked. T derives from CRtrProtocolExBase and declares
//   LxStatus GetXPTAndLPRChanges(std::int32_t level, std::vector<RtrChangeRecord>& changes);
#pragma once

#include "RtrProtocolFramework/ILxRtrProtocolExImpl.h"

template <class T, class... Interfaces>
class ILxRtrProtocolGetChangesImpl : public ILxRtrProtocolExImpl<T, ILxRtrProtocolGetChangesItf, Interfaces...> {
  using Impl = ILxRtrProtocolExImpl<T, ILxRtrProtocolGetChangesItf, Interfaces...>;

 public:
  // On status 0 the count and, when there are changes, the outputs and what each now has at
  // the same positions; otherwise the caller's values stay.
  HRESULT GetXPTAndLPRChanges(std::int32_t lLevelNumber, std::int32_t* plNumChanges,
                              std::vector<std::int32_t>* plOutputs, std::vector<LxOutputXPTAndLPR>* ppoInputsAndStatus,
                              LxStatus* peStatus) override {
    if (plNumChanges == nullptr || plOutputs == nullptr || ppoInputsAndStatus == nullptr) return E_POINTER;
    const HRESULT hr = this->Locked({"GetXPTAndLPRChanges"}, peStatus, [&] {
      std::vector<RtrChangeRecord> changes;
      const LxStatus status = this->Device().GetXPTAndLPRChanges(lLevelNumber, changes);
      if (status != sLxSuccess) return status;
      *plNumChanges = static_cast<std::int32_t>(changes.size());
      if (changes.empty()) return status;
      std::vector<std::int32_t> outputs;
      std::vector<LxOutputXPTAndLPR> entries;
      for (const RtrChangeRecord& change : changes) {
        outputs.push_back(change.output);
        entries.push_back(ToOutputXPTAndLPR(change.status, change.input, change.lprCode, change.userID));
      }
      *plOutputs = std::move(outputs);
      *ppoInputsAndStatus = std::move(entries);
      return status;
    });
    if (hr == E_OUTOFMEMORY) lx::rtrprotocol::ClearHandOver(plNumChanges, plOutputs, ppoInputsAndStatus);
    return hr;
  }

 protected:
  explicit ILxRtrProtocolGetChangesImpl(std::string componentName) : Impl(std::move(componentName)) {}
};
