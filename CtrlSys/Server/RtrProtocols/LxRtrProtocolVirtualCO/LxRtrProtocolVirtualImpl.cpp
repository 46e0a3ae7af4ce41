#include "LxRtrProtocolVirtualCO/LxRtrProtocolVirtualImpl.h"

HRESULT CLxRtrProtocolVirtualImpl::AddLvl(const LxPhysLvlInfo3& oLxPhysLvlInfo) {
  // Under the object lock although the router server adds its levels before it polls: a level
  // is never half made while a poll runs.
  LxStatus status = sLxSuccess;
  return Locked({"AddLvl"}, &status, [&] {
           Device().AddLvl(oLxPhysLvlInfo);
           return sLxSuccess;
         }) == E_OUTOFMEMORY
             ? E_OUTOFMEMORY
             : S_OK;
}
