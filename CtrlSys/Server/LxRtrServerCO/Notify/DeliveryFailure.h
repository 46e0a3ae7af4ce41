// How a failed delivery to a subscriber's sink is judged: a subscriber whose process has left
// the bus, or whose object was disconnected, is gone for good and its registrations are
// cancelled; a time-out or any other failure loses that one batch and the subscriber stays.
#pragma once

#include "Platform/Com/Unknown.h"
#include "Platform/Com/WinTypes.h"

namespace lx::rtrnotify {

bool IsSubscriberGone(HRESULT hr, IUnknown* sink);

}  // namespace lx::rtrnotify
