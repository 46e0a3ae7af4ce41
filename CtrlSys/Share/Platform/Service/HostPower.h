// Restarting or powering off this host through its service manager: `systemctl reboot` or
// `systemctl poweroff` where systemd runs; refused elsewhere, where no manager would take the
// services down in order.
#pragma once

#include "Platform/Service/ServiceControl.h"

namespace lx {

enum class HostShutdown { kRestart, kPowerOff };

// Answers once systemctl has taken the request (the host goes down after that), or why not.
ServiceControlResult ShutDownHost(HostShutdown how);

}  // namespace lx
