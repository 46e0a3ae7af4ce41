// A plug-in that hands out an object of its own, built like the system's plug-ins (hidden
// symbols, its static libraries kept to itself): what it sees of the bus must be its host's.
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/RuntimeState.h"
#include "TestObjects.h"

#define LX_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The runtime the plug-in's code reaches.
LX_PLUGIN_EXPORT void* LxBusTestPluginRuntime() { return lx::bus::Runtime::Get().get(); }

// The owner's bus name in the reference to an object made here, as it leaves for `recipient`.
// The object is disconnected again before the answer.
LX_PLUGIN_EXPORT bool LxBusTestPluginHandOut(const char* recipient, std::string* owner) {
  auto runtime = lx::bus::Runtime::Get();
  ComPtr<ILxBusTestSinkItf> sink = MakeComObject<lx::bus::testing::CTestSink>();
  try {
    *owner = runtime->Marshal(sink.Get(), ILxBusTestSinkItf::kIid, recipient).busName;
  } catch (const lx::bus::CallFailure&) {
    return false;
  }
  return SUCCEEDED(CoDisconnectObject(sink.Get(), 0));
}
