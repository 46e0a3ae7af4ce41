// The registry the steps read and write: the one of the install tree under the root.
#pragma once

#include "SetupContext.h"

namespace lx::setup {

// Points this process's registry at <root><install root>/etc.
void UseRootRegistry(const SetupContext& c);

}  // namespace lx::setup
