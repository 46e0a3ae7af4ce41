// The setup text of a Probel interface's control point: a serial line or a TCP listener. The
// interface reads it so, and the setup program reads the TCP port from it for the firewall.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What a control point's setup text asks for.
struct ProbelSerialSetup {
  int port = 0;
  std::uint32_t baud = 0;
  std::uint8_t parity = 0;
  std::uint8_t dataBits = 8;
  std::uint8_t stopBits = 0;
};
struct ProbelTcpSetup {
  std::uint32_t allowedAddress = 0;  // host order
  std::string allowedText;
  std::uint16_t port = 0;
};
struct ProbelSetup {
  std::optional<ProbelSerialSetup> serial;
  std::optional<ProbelTcpSetup> tcp;
};
// "S,<COM port>,<baud>,<parity><data bits><stop bits>..." or "E,<allowed IPv4 address>:<port>...";
// neither set when the text is neither.
ProbelSetup ParseProbelSetup(const std::string& setupText);
