// The hybrid routers of this host as the control database describes them: a control point whose
// setup parameters hold "HR:<listen port>", with a router control whose parameters hold
// "E,<frame address>" and optionally "FS:<free source>", and the physical levels it controls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Server/Hybrid/Model/HybridLogger.h"
#include "Server/Hybrid/Service/HybridRouterObject.h"

namespace lx::hybrid {

// The descriptor of one hybrid control point (levels not yet read); nothing, with the reason in
// `error`, when the parameters do not describe one.
std::optional<HybridRouterDescriptor> ParseHybridControlPoint(const std::string& setupParams,
                                                              const std::string& controlParams, std::string* error);

// Reads this host's hybrid routers from the control database. False when the database cannot be
// read; a control point that describes no usable router is logged and left out.
bool ReadHybridRouterDescriptors(const HybridLogger& log, std::vector<HybridRouterDescriptor>& out);

}  // namespace lx::hybrid
