/*
 * Shared steps for bringing a plug-in protocol object up and making a take. Failures come back as
 * text or status, not as exceptions, so the caller decides how to report them.
 */
#include "PluginTestSupport.h"

#include "Platform/Com/Activation.h"

namespace lx::rtrprotocol::testing {

std::string RegisterPlugin(const char* path) {
  return lx::RegisterPluginLibrary(path) == S_OK ? "" : std::string(path) + " did not register";
}

std::string StartProtocol(ILxRtrProtocol4Itf& protocol, const std::string& initString, std::int32_t controlPoint,
                          StartUpTo last) {
  LxStatus status = sLxUnknownSWError;
  // `status` is captured by reference, and the protocol call runs as an argument before this body
  // does, so the value read here is the one that call has just left.
  const auto failed = [&](HRESULT hr, const char* call) {
    return FAILED(hr) || status != sLxSuccess ? std::string(call) + ": " + std::to_string(status) : std::string();
  };
  std::string error = failed(protocol.Initialize(initString, "CPt_" + std::to_string(controlPoint), llmLxDebug,
                                                 controlPoint, &status),
                             "Initialize");
  if (error.empty()) error = failed(protocol.OpenCommChannel(lxbTrue, &status), "OpenCommChannel");
  // Relies on the order of the enumerators: with `last` at Detect this call runs and
  // PerformInitializeRouter is skipped.
  if (error.empty() && last >= StartUpTo::Detect) error = failed(protocol.PerformDetectRouter(&status), "PerformDetectRouter");
  if (error.empty() && last >= StartUpTo::InitializeRouter)
    error = failed(protocol.PerformInitializeRouter(&status), "PerformInitializeRouter");
  return error;
}

LxStatus TakeOne(ILxRtrProtocol4Itf& protocol, std::int32_t level, std::int32_t input, std::int32_t output) {
  LxStatus status = sLxUnknownSWError;
  return SUCCEEDED(protocol.SetOutputXPT(tmLxAutomatic, 1, level, input, output, &status)) ? status : sLxUnknownSWError;
}

}  // namespace lx::rtrprotocol::testing
