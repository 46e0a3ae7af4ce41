#include "Server/LxRtrServerCO/Notify/DeliveryFailure.h"

#include "Platform/Bus/Bus.h"
#include "Platform/Com/HResult.h"

namespace lx::rtrnotify {

bool IsSubscriberGone(HRESULT hr, IUnknown* sink) {
  if (SUCCEEDED(hr)) return false;
  if (hr == RPC_E_DISCONNECTED) return true;
  // The bus answers a dead server and a call that timed out alike; only the bus daemon knows
  // whether the subscriber's process still holds its name.
  if (hr == RPC_S_SERVER_UNAVAILABLE) return lx::bus::IsRemoteObjectGone(sink);
  return false;
}

}  // namespace lx::rtrnotify
