// The master's own component object (LxMasterImpl: its health, its role, the components it
// manages) and the sink through which the host agent tells it of process changes. Both answer
// for the one master of the process (SetServedMaster).
#pragma once

#include "Interfaces/LXAGENTLib.h"
#include "Interfaces/LXMASTERCOLib.h"
#include "Utilities/Component/ILxComponent2Impl.h"

namespace lx::master {

class CLxMaster;

// The master the objects answer for; null while there is none (they then answer 82).
void SetServedMaster(CLxMaster* master);

class CLxMasterImpl : public ILxComponent2Impl<CLxMasterImpl> {
 public:
  CLxMasterImpl();

  HRESULT GetComponentPtrs(std::int32_t* plCount, std::vector<ComPtr<ILxComponent3Itf>>* ppoComponents,
                           LxStatus* peStatus) override;
  HRESULT GoStandby(LxStatus* peStatus) override;

 protected:
  LxStatus GetComponentState(LxComponentHealthState* peHealthState, LxComponentRoleInConfig* peConfiguredRole,
                             LxComponentRunTimeRole* peRunTimeRole, std::int32_t* plAppID) override;
  LxStatus GetErrorState(LxComponentHealthState* peHealthState, LxErrSeverity* peSeverity,
                         std::string* pDescription) override;
  LxStatus GetRoleTransitionTime(LxSystemTime* poTime) override;
};

// One object for the process's life: AddRef and Release count nothing.
class CLxSinkImpl final : public ILxProcessNotifySinkItf {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT NotifyProcessStateChange(std::int32_t lNumProcs, const std::vector<LxProcessData>& poProcessData) override;
};

}  // namespace lx::master
