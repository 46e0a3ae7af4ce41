#include "RtrProtocolFramework/SerialRouterPort.h"

#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"

bool CSerialRouterPort::Open(const CRtrProtocolBaseSerial& settings) {
  return m_comm.Open(settings.comPort, settings.baudRate, settings.dataBits, settings.stopBits, settings.parity,
                     m_readTimeoutMs);
}

bool CSerialRouterPort::StartTrace(const std::string& fileName) { return m_comm.OpenLog(fileName); }

bool CSerialRouterPort::Send(std::string_view bytes) {
  return m_comm.Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool CSerialRouterPort::Read(std::size_t maxBytes, std::string& reply, std::uint32_t timeoutMs) {
  reply.assign(maxBytes, '\0');
  std::size_t received = 0;
  const bool ok = m_comm.ReceiveWithTimeout(reinterpret_cast<std::uint8_t*>(reply.data()), maxBytes, received,
                                            timeoutMs, true);
  reply.resize(received);
  return ok;
}
