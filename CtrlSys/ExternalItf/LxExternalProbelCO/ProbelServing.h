// The Probel interface process's word to the run that started it which of its applications serve
// their outside controllers (Platform/Service/ServingMark.h): the mark lists the App_ID of every
// engine that serves (started on its router side, its line or port open, this controller active),
// and apart each whose serial line does not open.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/Service/ServingMark.h"

class CProbelProtocol;

class ProbelServingEngines {
 public:
  // `runFolder`: the mark's folder (the supervisor's when empty).
  explicit ProbelServingEngines(std::string runFolder = {});
  ProbelServingEngines(const ProbelServingEngines&) = delete;
  ProbelServingEngines& operator=(const ProbelServingEngines&) = delete;

  // An engine of the application `appId` from the end of its construction to the start of its
  // destruction; it tells each change of its serving through the listener Add gives it.
  void Add(CProbelProtocol& engine, std::int32_t appId);
  void Remove(CProbelProtocol& engine);

 private:
  lx::ServedApplications m_applications;
};

// The process's engines, as the program's component objects make them.
ProbelServingEngines& ProcessServingEngines();
