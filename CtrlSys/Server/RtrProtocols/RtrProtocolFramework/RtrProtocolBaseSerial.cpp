/*
 * Lets SerialComm fill the five public settings and turns its yes or no into a status, logging a
 * failure only when a log was given.
 */
#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"

#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Log/LogFileManager2.h"

LxStatus CRtrProtocolBaseSerial::ParseInitString(const std::string& initString) {
  if (SerialComm::ParseSerialInitString(initString, comPort, baudRate, parity, dataBits, stopBits)) {
    return sLxSuccess;
  }
  if (m_log != nullptr) m_log->Log(llmLxErrors, "Invalid Init String for Router Control Point");
  return sLxInvalidArgument;
}
