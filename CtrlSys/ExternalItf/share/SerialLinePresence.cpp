/*
 * Remembers whether the last try to open the port failed, and looks up the port's device.
 */
#include "SerialLinePresence.h"

#include <filesystem>
#include <system_error>

#include "Platform/Serial/SerialPort.h"

namespace lx::extitf {

void SerialLinePresence::Tried(bool opened) {
  // exchange returns the old value, so repeated failures tell the listener once; a first success
  // changes nothing, as the flag starts false.
  if (m_absent.exchange(!opened) != !opened && m_listener) m_listener();
}

bool SerialLinePresence::HostHasDevice(int port) {
  std::error_code ec;
  return std::filesystem::exists(lx::SerialDeviceForPort(port), ec);
}

}  // namespace lx::extitf
