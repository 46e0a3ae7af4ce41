#include "ProbelServing.h"

#include "ProbelProtocol.h"

namespace {
constexpr const char* kProgram = "LxExternalProbelCO";
}  // namespace

ProbelServingEngines::ProbelServingEngines(std::string runFolder) : m_mark(kProgram, std::move(runFolder)) {}

// The listener is set and cleared without the lock, which its calls take.
void ProbelServingEngines::Add(CProbelProtocol& engine) {
  engine.SetServingListener([this] { Look(); });
  {
    const std::lock_guard held(m_lock);
    m_engines.insert(&engine);
  }
  Look();
}

void ProbelServingEngines::Remove(CProbelProtocol& engine) {
  engine.SetServingListener(nullptr);
  {
    const std::lock_guard held(m_lock);
    m_engines.erase(&engine);
  }
  Look();
}

void ProbelServingEngines::Look() {
  const std::lock_guard held(m_lock);
  m_mark.SetFrom([this] {
    for (CProbelProtocol* engine : m_engines) {
      if (!engine->Serving()) return false;
    }
    return !m_engines.empty();
  });
}

ProbelServingEngines& ProcessServingEngines() {
  static ProbelServingEngines engines;
  return engines;
}
