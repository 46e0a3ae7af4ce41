// A private dbus-daemon with the system's own configuration: a socket in a folder of the
// caller's choosing and the service directory of the install root, so that D-Bus activation
// starts the registered local servers. Tests and the run command use it; the address reaches
// the programs through LX_BUS_ADDRESS.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

namespace lx::bus {

class PrivateBus {
 public:
  // Starts the daemon listening on <runDir>/bus with `serviceDir` as its service directory.
  // Null (with the reason in *error) when it does not come up. The daemon also ends when the
  // calling thread does. With `outputFile`, the daemon's standard output and error (and so those
  // of the servers it starts on demand) are appended to that file instead of being the caller's.
  static std::unique_ptr<PrivateBus> Start(const std::string& runDir, const std::string& serviceDir,
                                           std::string* error, const std::string& outputFile = "");
  ~PrivateBus();  // stops the daemon
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& Address() const { return m_address; }
  pid_t Pid() const { return m_pid; }

  // The configuration file's text for a socket and a service directory.
  static std::string Configuration(const std::string& socketPath, const std::string& serviceDir);

 private:
  PrivateBus(pid_t pid, std::string address) : m_pid(pid), m_address(std::move(address)) {}
  pid_t m_pid;
  std::string m_address;
};

}  // namespace lx::bus
