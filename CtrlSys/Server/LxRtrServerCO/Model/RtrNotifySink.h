// The hand-over of the model's changes to the rest of the router server: every port change
// becomes one router-port record and one device record per device wired to the port. The
// notification registry implements the sink; the model never waits for delivery.
#pragma once

#include "Interfaces/LxRouting.h"

class IRtrPortChangeSink {
 public:
  virtual ~IRtrPortChangeSink() = default;
  // False when the record could not be taken.
  virtual bool AddRtrNotify(const LxRtrNotifyData3& record) = 0;
  virtual bool AddDevNotify(const LxDevNotifyData& record) = 0;
};

class CRtrPhysLvl;

// Where the levels enter the devices wired to their ports, so that a request by device finds
// its level and port.
class IRtrDeviceLookup {
 public:
  virtual ~IRtrDeviceLookup() = default;
  virtual void AddSrc(const LxDevIDAndVLID& device, CRtrPhysLvl* level, std::int32_t port) = 0;
  virtual void AddDst(const LxDevIDAndVLID& device, CRtrPhysLvl* level, std::int32_t port) = 0;
};
