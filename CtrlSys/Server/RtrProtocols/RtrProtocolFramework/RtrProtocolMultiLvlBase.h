// Base of the device class of routers that switch all levels of an output together and report,
// for one output, the input of every level (ILxRtrProtocolMultiLvlItf).
#pragma once

#include <vector>

#include "RtrProtocolFramework/RtrProtocolBase.h"

class CRtrProtocolMultiLvlBase : public RtrProtocolBase {
 public:
  // One entry per level of `output`: level number and the input routed on it.
  virtual LxStatus GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) = 0;
};
