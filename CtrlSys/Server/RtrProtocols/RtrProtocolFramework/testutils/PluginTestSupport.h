// What the plug-in tests do alike: register a plug-in file's classes, bring a protocol object up
// in the router server's order, and make one take.
#pragma once
#include <cstdint>
#include <string>

#include "Interfaces/LxRtrProtocol.h"

namespace lx::rtrprotocol::testing {

// Loads the plug-in file and registers its classes: "" or what went wrong.
std::string RegisterPlugin(const char* path);

// Initialize, OpenCommChannel, PerformDetectRouter and PerformInitializeRouter, as far as `last`:
// "" or the first call that did not succeed, with its status.
enum class StartUpTo { Open, Detect, InitializeRouter };
std::string StartProtocol(ILxRtrProtocol4Itf& protocol, const std::string& initString, std::int32_t controlPoint,
                          StartUpTo last);

// One take through SetOutputXPT (user 1): its status, sLxUnknownSWError when the call failed.
LxStatus TakeOne(ILxRtrProtocol4Itf& protocol, std::int32_t level, std::int32_t input, std::int32_t output);

}  // namespace lx::rtrprotocol::testing
