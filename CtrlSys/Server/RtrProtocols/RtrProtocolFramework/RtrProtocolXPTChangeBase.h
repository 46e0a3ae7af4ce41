// Base of the device class of routers (or control systems in front of them) that announce
// crosspoint changes themselves (ILxRtrProtocolXPTChangeItf).
#pragma once

#include <vector>

#include "RtrProtocolFramework/RtrProtocolBase.h"

class CRtrProtocolXPTChangeBase : public RtrProtocolBase {
 public:
  // Hands over the changes collected since the previous call and forgets them: one output in
  // `outputs` and its (level, new input) at the same position in `levels`. A device that
  // collects on a thread of its own guards its lists with a lock of its own.
  virtual LxStatus GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& levels) = 0;
};
