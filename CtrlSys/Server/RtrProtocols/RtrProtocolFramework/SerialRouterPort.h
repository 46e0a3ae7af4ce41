// The serial port of a router that is driven by short request and reply exchanges on the
// calling thread: opened with the settings of the init string's serial part and a read time-out
// (100 ms unless the protocol needs another), its traffic traced into a file on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Utilities/Comm/SerialComm.h"

class CRtrProtocolBaseSerial;

class CSerialRouterPort {
 public:
  static constexpr std::uint32_t kReadTimeoutMs = 100;

  explicit CSerialRouterPort(std::uint32_t readTimeoutMs = kReadTimeoutMs) : m_readTimeoutMs(readTimeoutMs) {}
  ~CSerialRouterPort() { Close(); }
  CSerialRouterPort(const CSerialRouterPort&) = delete;
  CSerialRouterPort& operator=(const CSerialRouterPort&) = delete;

  // Opens (or opens again) the port the settings name.
  bool Open(const CRtrProtocolBaseSerial& settings);
  void Close() { m_comm.Close(); }
  bool IsOpen() const { return m_comm.IsOpen(); }

  bool StartTrace(const std::string& fileName);
  void StopTrace() { m_comm.CloseLog(); }

  // Drops every byte the port already holds (a late reply to an earlier request).
  void DiscardPendingInput() { m_comm.DiscardInput(0); }
  // True when every byte was written.
  bool Send(std::string_view bytes);
  bool Send(std::span<const std::uint8_t> bytes);
  // Reads until `maxBytes` have arrived or the port's read time-out has passed; `reply` holds
  // what arrived. False only when the read itself fails (an empty reply is silence, not a
  // failure).
  bool Read(std::size_t maxBytes, std::string& reply) { return Read(maxBytes, reply, m_readTimeoutMs); }
  // The same with a time-out of its own.
  bool Read(std::size_t maxBytes, std::string& reply, std::uint32_t timeoutMs);
  // The same into `buffer`, `received` bytes of it filled.
  bool Read(std::span<std::uint8_t> buffer, std::size_t& received, std::uint32_t timeoutMs);

 private:
  std::uint32_t m_readTimeoutMs;
  SerialComm m_comm;
};
