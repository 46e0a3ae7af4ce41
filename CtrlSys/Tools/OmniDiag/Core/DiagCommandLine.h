// The serial line the diagnostic tool's command line asks for: "COM2", "COM3" or "COM4"
// (searched in this order, case-sensitive, anywhere in the line; port 1 when none) and
// "b19200", "b38400", "b57600" or "b115200" (in this order; 9600 when none). A COM<n> port is
// the device the system maps it to (/dev/ttyS<n-1> unless configured); an argument that is a device path (a
// pseudo-terminal, a USB adapter) names the device itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lx::omnidiag {

struct DiagConnection {
  int port = 1;
  std::uint32_t baud = 9600;
  std::string devicePath;
};

DiagConnection ParseDiagCommandLine(const std::vector<std::string>& args);

}  // namespace lx::omnidiag
