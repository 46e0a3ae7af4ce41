// The stamp of the system's registration on a host, as text: what it reads (each program with a
// registration switch and each module: its path, the switch, size, modification time and inode)
// and what it wrote (every key and value under the registry's classes, and each service file of
// the bus's service folder with its size, time and inode), and whether the servers are cut to
// their capabilities (the service files then start them through the capability launcher). Any change to one of them changes the
// stamp, so a registration whose stamp is the one saved after the last is not needed again.
#pragma once

#include <string>

namespace lx::run {

std::string RegistrationStamp(const std::string& binDir, const std::string& moduleDir, const std::string& servicesDir);

}  // namespace lx::run
