// The serial connection the command line asks for: "COM2" to "COM8" (searched in this order,
// so "COM2" wins over "COM3"; "COM1" and "COM12" are not names searched, and leave port 1),
// "B9600" to "B115200" (9600 when none), "DESC" for the description column, any of them in any
// case. On Linux a COM<n> port is the device /dev/ttyS<n-1>; an argument that is a device path
// ("/dev/ttyUSB0", a pseudo-terminal) names the device itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::omniconfig {

struct ConnectionArgs {
  int port = 1;
  std::uint32_t baud = 9600;
  bool showDescription = false;
  std::string devicePath;  // the device to open: the port's device unless a path was given
  bool devicePathGiven = false;  // a path names the device, rather than a COM port
  bool serialNamed = false;  // an argument names a COM port or a device
};

ConnectionArgs ParseConnectionArgs(const std::vector<std::string>& args);

// The device of COM<port> as the platform maps it (its registry value, else
// "/dev/ttyS<port-1>"); empty for port 0 (no port).
std::string SerialDeviceOfPort(int port);

}  // namespace lx::omniconfig
