/*
 * Plug-in library with one class for the activation tests; its GetValue answers kPluginValue, or
 * E_POINTER for a null pointer.
 */
#include "Platform/Com/Activation.h"
#include "Platform/Com/tests/TestInterfaces.h"

namespace {
class CPluginValue : public ComObject<ITestValue> {
 public:
  HRESULT GetValue(long* value) override {
    if (!value) return E_POINTER;
    *value = kPluginValue;
    return S_OK;
  }
};
}  // namespace

LX_PLUGIN_CLASSES({kClsidPlugin, "LxComTestPlugin.PluginValue.1", &lx::CreateComInstance<CPluginValue>})
