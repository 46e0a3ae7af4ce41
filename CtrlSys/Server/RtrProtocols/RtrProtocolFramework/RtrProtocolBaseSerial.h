// A second base for protocols that drive a serial port: the serial part of the init string
// ("S,<port>,<baud>,<parity><data bits><stop bits>", options after it are the protocol's).
#pragma once

#include <cstdint>
#include <string>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;

class CRtrProtocolBaseSerial {
 public:
  // Parse failures are reported to `log` (not owned; may be null).
  explicit CRtrProtocolBaseSerial(CLogFileManager2* log) : m_log(log) {}
  virtual ~CRtrProtocolBaseSerial() = default;

  // Sets the five settings; sLxInvalidArgument, with "Invalid Init String for Router Control
  // Point" in the log, when the string has no valid serial part.
  virtual LxStatus ParseInitString(const std::string& initString);

  int comPort = 0;
  std::uint32_t baudRate = 0;
  std::uint8_t parity = 0;    // 0 none, 1 odd, 2 even
  std::uint8_t dataBits = 0;
  std::uint8_t stopBits = 0;  // 0 one, 2 two

 private:
  CLogFileManager2* m_log;
};
