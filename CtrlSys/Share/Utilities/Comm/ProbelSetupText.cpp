/*
 * Reads a control point's setup text, trying the serial form first and the TCP form only when that
 * fails. A TCP setup is stored after its last check, so a bad address or port leaves both members
 * empty.
 */
#include "Utilities/Comm/ProbelSetupText.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "Utilities/Comm/SerialComm.h"

namespace {
constexpr std::size_t kMinEthernetSetupLength = 12;
}  // namespace

ProbelSetup ParseProbelSetup(const std::string& setupText) {
  ProbelSetup setup;
  ProbelSerialSetup serial;
  if (SerialComm::ParseSerialInitString(setupText, serial.port, serial.baud, serial.parity, serial.dataBits,
                                        serial.stopBits)) {
    setup.serial = serial;
    return setup;
  }
  const std::size_t colon = setupText.find(':');
  if (setupText.size() < kMinEthernetSetupLength || setupText.find('E') == std::string::npos ||
      colon == std::string::npos || colon < 2) {
    return setup;
  }
  ProbelTcpSetup tcp;
  // The address lies between the two-character prefix and the colon: a colon at index 10 gives
  // substr(2, 8).
  tcp.allowedText = setupText.substr(2, colon - 2);
  in_addr address{};
  if (inet_pton(AF_INET, tcp.allowedText.c_str(), &address) != 1) return setup;
  const char* digits = setupText.c_str() + colon + 1;
  char* end = nullptr;
  const long port = std::strtol(digits, &end, 10);
  // Text after the digits is ignored, but at least one digit is required.
  if (end == digits || port < 0 || port > 65535) return setup;
  tcp.allowedAddress = ntohl(address.s_addr);
  tcp.port = static_cast<std::uint16_t>(port);
  setup.tcp = tcp;
  return setup;
}
