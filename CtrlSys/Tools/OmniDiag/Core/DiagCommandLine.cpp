/*
 * Joins the arguments into one line, takes port and baud from the first table entry found in it,
 * and derives the device path from the port unless a /dev/ argument replaces it.
 */
#include "OmniDiag/Core/DiagCommandLine.h"

#include <utility>

#include "Platform/Serial/SerialPort.h"

namespace lx::omnidiag {

namespace {

constexpr std::pair<const char*, int> kPorts[] = {{"COM2", 2}, {"COM3", 3}, {"COM4", 4}};
constexpr std::pair<const char*, std::uint32_t> kBauds[] = {
    {"b19200", 19200}, {"b38400", 38400}, {"b57600", 57600}, {"b115200", 115200}};

}  // namespace

DiagConnection ParseDiagCommandLine(const std::vector<std::string>& args) {
  std::string line;
  // The blank keeps two arguments from forming a name together: "COM" and "2" select nothing.
  for (const std::string& arg : args) line += arg + " ";
  DiagConnection connection;
  for (const auto& [name, port] : kPorts) {
    if (line.find(name) != std::string::npos) {
      connection.port = port;
      break;
    }
  }
  for (const auto& [name, baud] : kBauds) {
    if (line.find(name) != std::string::npos) {
      connection.baud = baud;
      break;
    }
  }
  connection.devicePath = lx::SerialDeviceForPort(connection.port);
  // The last such argument wins; port keeps its number.
  for (const std::string& arg : args) {
    if (arg.rfind("/dev/", 0) == 0) connection.devicePath = arg;
  }
  return connection;
}

}  // namespace lx::omnidiag
