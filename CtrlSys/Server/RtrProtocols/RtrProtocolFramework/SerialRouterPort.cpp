/*
 * Forwards a router's serial exchanges to the SerialComm member. The text forms of Send and Read
 * only recast their characters as bytes and end in the byte forms, so one send call and one
 * receive call carry all the traffic.
 */
#include "RtrProtocolFramework/SerialRouterPort.h"

#include "RtrProtocolFramework/RtrProtocolBaseSerial.h"

bool CSerialRouterPort::Open(const CRtrProtocolBaseSerial& settings) {
  return m_comm.Open(settings.comPort, settings.baudRate, settings.dataBits, settings.stopBits, settings.parity,
                     m_readTimeoutMs);
}

bool CSerialRouterPort::StartTrace(const std::string& fileName) { return m_comm.OpenLog(fileName); }

bool CSerialRouterPort::Send(std::string_view bytes) {
  return Send(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool CSerialRouterPort::Send(std::span<const std::uint8_t> bytes) { return m_comm.Send(bytes.data(), bytes.size()); }

bool CSerialRouterPort::Read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t timeoutMs) {
  received = 0;
  return m_comm.ReceiveWithTimeout(buffer.data(), buffer.size(), received, timeoutMs, true);
}

bool CSerialRouterPort::Read(std::size_t maxBytes, std::string& reply, std::uint32_t timeoutMs) {
  // Sized to the maximum first, so the read can write straight into the string; the later resize
  // cuts it back, so 3 bytes out of 10 leave a reply of length 3.
  reply.assign(maxBytes, '\0');
  std::size_t received = 0;
  const bool ok = Read(std::span(reinterpret_cast<std::uint8_t*>(reply.data()), maxBytes), received, timeoutMs);
  reply.resize(received);
  return ok;
}
