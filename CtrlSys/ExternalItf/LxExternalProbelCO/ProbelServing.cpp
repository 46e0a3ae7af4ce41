/*
 * Connects each engine to the list of served applications: a change in an engine makes the list
 * look again, and looking asks the engines' Serving().
 */
#include "ProbelServing.h"

#include "ProbelProtocol.h"

namespace {
constexpr const char* kProgram = "LxExternalProbelCO";
}  // namespace

ProbelServingEngines::ProbelServingEngines(std::string runFolder) : m_applications(kProgram, std::move(runFolder)) {}

// The listener is set and cleared without the lock, which its calls take.
void ProbelServingEngines::Add(CProbelProtocol& engine, std::int32_t appId) {
  engine.SetServingListener([this] { m_applications.Look(); });
  m_applications.Add(&engine, appId, [&engine] { return engine.Serving(); });
}

void ProbelServingEngines::Remove(CProbelProtocol& engine) {
  // Cleared first, which waits for a call under way, so no Look started by this engine is running
  // when its entry goes.
  engine.SetServingListener(nullptr);
  m_applications.Remove(&engine);
}

ProbelServingEngines& ProcessServingEngines() {
  static ProbelServingEngines engines;
  return engines;
}
