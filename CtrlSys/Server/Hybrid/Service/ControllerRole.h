// Whether this system controller, or its partner, is the active one: asked of the controller-
// state service (Utilities/CtrlState) by the router objects.
#pragma once

#include <memory>
#include <string>

namespace lx::hybrid {

class IControllerRole {
 public:
  virtual ~IControllerRole() = default;
  virtual bool ThisControllerActive() = 0;
  // The partner controller at `address`: whether it answered, and whether it is active.
  virtual bool QueryPartner(const std::string& address, bool& active) = 0;
};

// The controller-state client of this host, under the client name given.
std::unique_ptr<IControllerRole> MakeControllerRole(const std::string& clientName);

}  // namespace lx::hybrid
