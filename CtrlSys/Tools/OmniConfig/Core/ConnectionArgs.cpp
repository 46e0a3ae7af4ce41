/*
 * Joins the arguments into one upper-case line and searches it for port, rate and option names, so
 * their order and case do not matter. Device paths are picked out beforehand from the untouched
 * arguments, because Linux paths are case-sensitive. The first path found wins over the device of
 * a COM port.
 */
#include "OmniConfig/Core/ConnectionArgs.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "Platform/Serial/SerialPort.h"

namespace lx::omniconfig {

namespace {

constexpr std::pair<const char*, int> kPorts[] = {{"COM2", 2}, {"COM3", 3}, {"COM4", 4},
                                                  {"COM5", 5}, {"COM6", 6}, {"COM7", 7},
                                                  {"COM8", 8}};
constexpr std::pair<const char*, std::uint32_t> kRates[] = {
    {"B9600", 9600}, {"B19200", 19200}, {"B38400", 38400}, {"B57600", 57600},
    {"B115200", 115200}};

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

std::string SerialDeviceOfPort(int port) {
  return port > 0 ? lx::SerialDeviceForPort(port) : std::string();
}

ConnectionArgs ParseConnectionArgs(const std::vector<std::string>& args) {
  ConnectionArgs result;
  std::string line;
  for (const std::string& a : args) {
    if (a.rfind("/dev/", 0) == 0 && result.devicePath.empty()) result.devicePath = a;
    result.serialNamed |= a.rfind("/dev/", 0) == 0 || Upper(a).rfind("COM", 0) == 0;
    // The space keeps neighbouring arguments apart: "COM" and "2" do not merge into "COM2".
    line += Upper(a) + ' ';
  }
  const auto contains = [&line](const char* text) { return line.find(text) != std::string::npos; };
  for (const auto& [name, port] : kPorts) {
    if (contains(name)) {
      result.port = port;
      break;
    }
  }
  for (const auto& [name, baud] : kRates) {
    if (contains(name)) {
      result.baud = baud;
      break;
    }
  }
  result.showDescription = contains("DESC");
  // Must be noted before the next line fills an empty path from the port; afterwards the two cases
  // look alike.
  result.devicePathGiven = !result.devicePath.empty();
  if (!result.devicePathGiven) result.devicePath = SerialDeviceOfPort(result.port);
  return result;
}

}  // namespace lx::omniconfig
