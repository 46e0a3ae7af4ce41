// What the router model hands the notification registry: each change of a port as a
// router-port record and, for ports that carry devices, as device records. Called on whatever
// thread made the change; never blocks on a subscriber. 0, or sLxNotInitialized (82) before the
// registry runs and after its shut-down.
#pragma once

#include "Interfaces/LxRouting.h"

class CRtrChangeSink {
 public:
  virtual ~CRtrChangeSink() = default;
  // May rewrite the record's source virtual level: a source on a member level of the
  // destination's group level is reported on the group level.
  virtual LxStatus AddNotify(LxDevNotifyData& record) = 0;
  virtual LxStatus AddNotify(const LxRtrNotifyData3& record) = 0;
};
