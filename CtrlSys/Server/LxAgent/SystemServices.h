// The system's services, as the build installs their units: each has a service name (its
// systemd unit, and the name peers ask for) and a program in the program folder (the name the
// supervisor runs it by). The two differ for the native-protocol interface.
#pragma once

#include <string_view>

#include "Platform/Service/ServiceStateQuery.h"

namespace lx::agent {

struct SystemService {
  std::string_view service;
  std::string_view program;
};

// The service that `requested` names, by its service name or its program; null for any other.
const SystemService* FindSystemService(std::string_view requested);

// The name the back end knows the service by.
std::string_view BackEndName(const SystemService& service, lx::ServiceBackEnd backEnd);

}  // namespace lx::agent
