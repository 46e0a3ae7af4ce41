/*
 * Leaves the verdict on a failed call to the bus layer's check.
 */
#include "Server/LxRtrServerCO/Notify/DeliveryFailure.h"

#include "Platform/Bus/Bus.h"

namespace lx::rtrnotify {

bool IsSubscriberGone(HRESULT hr, IUnknown* sink) { return lx::bus::IsGoneAfterCall(hr, sink); }

}  // namespace lx::rtrnotify
