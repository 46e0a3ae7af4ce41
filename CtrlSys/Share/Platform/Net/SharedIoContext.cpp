#include "Platform/Net/SharedIoContext.h"

namespace lx::net {

IoContext& SharedIoContext() {
  // Never destroyed: a link held by a static object may close at exit, after every other
  // static is gone, and its close waits on this loop.
  static IoContext* const context = [] {
    auto* made = new IoContext;
    made->Start();
    return made;
  }();
  return *context;
}

}  // namespace lx::net
