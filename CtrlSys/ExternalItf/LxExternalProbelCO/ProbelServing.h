// The Probel interface process's word to the run that started it that it serves its outside
// controllers (Platform/Service/ServingMark.h): marked while it runs engines and every one of them
// serves (started on its router side, its line or port open, this controller active).
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "Platform/Service/ServingMark.h"

class CProbelProtocol;

class ProbelServingEngines {
 public:
  // `runFolder`: the mark's folder (the supervisor's when empty).
  explicit ProbelServingEngines(std::string runFolder = {});
  ProbelServingEngines(const ProbelServingEngines&) = delete;
  ProbelServingEngines& operator=(const ProbelServingEngines&) = delete;

  // An engine from the end of its construction to the start of its destruction; it tells
  // each change of its serving through the listener Add gives it.
  void Add(CProbelProtocol& engine);
  void Remove(CProbelProtocol& engine);

 private:
  void Look();

  std::mutex m_lock;
  std::set<CProbelProtocol*> m_engines;  // under m_lock
  lx::ServingMark m_mark;
};

// The process's engines, as the program's component objects make them.
ProbelServingEngines& ProcessServingEngines();
