#include "Utilities/Comm/SerialComm.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "Utilities/Comm/TrafficLog.h"

namespace {

constexpr std::size_t kDiscardBlock = 512;

bool ParseDecimal(const std::string& s, std::uint32_t& value) {
  if (s.empty() || s.size() > 9) return false;
  value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// Splits "S,<port>,<baud>,<rest>"; false unless the form has its three commas.
bool SplitInitString(const std::string& text, int& port, std::uint32_t& baud, std::string& rest) {
  if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != ',') return false;
  const std::size_t c2 = text.find(',', 2);
  if (c2 == std::string::npos) return false;
  const std::size_t c3 = text.find(',', c2 + 1);
  if (c3 == std::string::npos) return false;
  std::uint32_t p;
  if (!ParseDecimal(text.substr(2, c2 - 2), p) || p > 255 ||
      !ParseDecimal(text.substr(c2 + 1, c3 - c2 - 1), baud)) {
    return false;
  }
  constexpr std::array<std::uint32_t, 5> kBauds{9600, 19200, 38400, 57600, 115200};
  if (std::find(kBauds.begin(), kBauds.end(), baud) == kBauds.end()) return false;
  port = static_cast<int>(p);
  rest = text.substr(c3 + 1);
  return true;
}

}  // namespace

void SerialComm::PortLock::lock() {
  std::unique_lock guard(m_mutex);
  const std::thread::id self = std::this_thread::get_id();
  if (m_depth > 0 && m_owner == self) {
    ++m_depth;
    return;
  }
  const std::uint64_t ticket = m_nextTicket++;
  m_turnChanged.wait(guard, [&] { return m_turn == ticket; });
  m_owner = self;
  m_depth = 1;
}

void SerialComm::PortLock::unlock() {
  std::lock_guard guard(m_mutex);
  if (--m_depth > 0) return;
  m_owner = std::thread::id();
  ++m_turn;
  m_turnChanged.notify_all();
}

SerialComm::~SerialComm() {
  Close();
  CloseLog();
}

bool SerialComm::Open(int port, std::uint32_t baud) {
  try {
    Close();
    return OpenFull(port, baud, 0, 0, 0, 0, 8, ONESTOPBIT, NOPARITY, 6, 5, 1);
  } catch (...) {
    return false;
  }
}

void SerialComm::Close() {
  std::lock_guard lock(m_lock);
  if (!m_handle.IsOpen()) return;
  m_handle.Close();
  if (m_log.is_open()) m_log << "Closed port: COMM" << m_port << '\n';
}

bool SerialComm::IsOpen() const { return m_handle.IsOpen(); }

std::string SerialComm::LastError() {
  std::lock_guard lock(m_lock);
  return m_handle.LastError();
}

bool SerialComm::ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs) {
  std::size_t received;
  return ReceiveFrame(buffer, size, received, timeoutMs);
}

int SerialComm::ReceiveFrameStatus(std::uint8_t* buffer, std::size_t size,
                                   std::uint32_t timeoutMs) {
  std::size_t received;
  return ReceiveFrameWithTimeout(buffer, size, received, timeoutMs);
}

bool SerialComm::IsLogging() const { return m_log.is_open(); }
void SerialComm::LogTimeStamp() { lx::comm::LogTrafficTimeStamp(m_log); }
bool SerialComm::OpenLog(const std::string& fileName) {
  return lx::comm::OpenTrafficLog(m_log, fileName);
}
void SerialComm::CloseLog() { lx::comm::CloseTrafficLog(m_log); }

bool SerialComm::Send(const std::uint8_t* bytes, std::size_t count) {
  const bool ok = WriteRaw(bytes, count);
  if (bytes != nullptr) LogTraffic(ok ? kSent : kFailedToSend, bytes, count);
  return ok;
}

bool SerialComm::SetReadTimeout(std::uint32_t timeoutMs) {
  lx::SerialTimeouts t = m_handle.GetTimeouts();
  m_configuredReadTimeout = t.readTotalConstant;
  if (t.readTotalConstant != timeoutMs) {
    t.readTotalConstant = timeoutMs;
    m_handle.SetTimeouts(t);
  }
  return m_handle.IsOpen();
}

bool SerialComm::RestoreReadTimeout() {
  lx::SerialTimeouts t = m_handle.GetTimeouts();
  if (t.readTotalConstant != m_configuredReadTimeout) {
    t.readTotalConstant = m_configuredReadTimeout;
    m_handle.SetTimeouts(t);
  }
  return m_handle.IsOpen();
}

bool SerialComm::ReceiveWithTimeout(std::uint8_t* buffer, std::size_t count,
                                    std::size_t& received, std::uint32_t timeoutMs, bool log) {
  received = 0;
  std::lock_guard lock(m_lock);
  if (!SetReadTimeout(timeoutMs)) return false;
  const bool ok = Receive(buffer, count, received, log);
  return RestoreReadTimeout() && ok;
}

bool SerialComm::Receive(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                         bool log) {
  const bool ok = ReadRaw(buffer, count, received);
  if (ok && log && received > 0) LogTraffic(kReceived, buffer, received);
  return ok;
}

void SerialComm::DiscardInput(std::uint32_t timeoutMs) {
  std::lock_guard lock(m_lock);
  if (!SetReadTimeout(timeoutMs)) return;
  std::array<std::uint8_t, kDiscardBlock> block;
  std::size_t got = 0;
  while (ReadRaw(block.data(), block.size(), got) && got > 0) {
  }
  RestoreReadTimeout();
}

bool SerialComm::Open(int port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                      std::uint8_t parity, std::uint32_t readTimeoutMs) {
  try {
    Close();
    return OpenFull(port, baud, readTimeoutMs, 0, 0, 0, dataBits, stopBits, parity, 6, 5, 1);
  } catch (...) {
    return false;
  }
}

bool SerialComm::ReadRaw(std::uint8_t* buffer, std::size_t count, std::size_t& received) {
  received = 0;
  try {
    std::lock_guard lock(m_lock);
    return m_handle.IsOpen() && m_handle.Read(buffer, count, received);
  } catch (...) {
    return false;
  }
}

bool SerialComm::WriteRaw(const std::uint8_t* bytes, std::size_t count) {
  if (bytes == nullptr) return false;
  try {
    std::lock_guard lock(m_lock);
    std::size_t written = 0;
    return m_handle.IsOpen() && m_handle.Write(bytes, count, written) && written == count;
  } catch (...) {
    return false;
  }
}

void SerialComm::LogTraffic(int kind, const std::uint8_t* bytes, std::size_t count) {
  if (m_log.is_open()) lx::comm::WriteByteDump(m_log, kind, bytes, count);
}

bool SerialComm::OpenFull(int port, std::uint32_t baud, std::uint32_t readConstant,
                          std::uint32_t readMultiplier, std::uint32_t writeConstant,
                          std::uint32_t writeMultiplier, std::uint8_t dataBits,
                          std::uint8_t stopBits, std::uint8_t parity,
                          std::uint32_t headerLength, std::uint32_t lengthIndex,
                          std::int32_t lengthAdjustment) {
  const lx::SerialTimeouts timeouts{readMultiplier, readConstant, writeMultiplier, writeConstant};
  return OpenDevice(lx::SerialDeviceForPort(port), port, baud, timeouts, dataBits, stopBits,
                    parity, headerLength, lengthIndex, lengthAdjustment);
}

bool SerialComm::OpenFullDevice(const std::string& devicePath, int port, std::uint32_t baud,
                                std::uint32_t readConstant, std::uint8_t dataBits,
                                std::uint8_t stopBits, std::uint8_t parity,
                                std::uint32_t headerLength, std::uint32_t lengthIndex,
                                std::int32_t lengthAdjustment) {
  Close();
  return OpenDevice(devicePath, port, baud, lx::SerialTimeouts{0, readConstant, 0, 0}, dataBits,
                    stopBits, parity, headerLength, lengthIndex, lengthAdjustment);
}

bool SerialComm::OpenDevice(const std::string& path, int port, std::uint32_t baud,
                            const lx::SerialTimeouts& timeouts, std::uint8_t dataBits,
                            std::uint8_t stopBits, std::uint8_t parity,
                            std::uint32_t headerLength, std::uint32_t lengthIndex,
                            std::int32_t lengthAdjustment) {
  std::lock_guard lock(m_lock);
  m_configuredReadTimeout = timeouts.readTotalConstant;
  m_port = 0;
  m_baud = baud;
  // The length byte must lie inside the header the reader has read.
  if (headerLength == 0 || headerLength > 255 || lengthIndex >= headerLength ||
      lengthAdjustment < -128 || lengthAdjustment > 128) {
    return false;
  }
  if (!m_handle.OpenDevice(path)) return false;
  lx::SerialSettings settings;
  settings.baudRate = baud;
  settings.byteSize = dataBits;
  settings.parity = parity;
  settings.stopBits = stopBits;
  settings.parityCheck = parity != NOPARITY;
  settings.dtrControl = DTR_CONTROL_ENABLE;
  settings.rtsControl = RTS_CONTROL_TOGGLE;
  if (!m_handle.SetSettings(settings)) {
    m_handle.Close();
    return false;
  }
  m_handle.SetTimeouts(timeouts);
  m_port = port;
  SetFrameLayout(headerLength, lengthIndex, lengthAdjustment);
  if (m_log.is_open()) m_log << "Opened port: COMM" << port << '\n';
  return true;
}

bool SerialComm::ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::size_t& received,
                              std::uint32_t timeoutMs) {
  return ReceiveFrameWithTimeout(buffer, size, received, timeoutMs) == kFrameOk;
}

bool SerialComm::ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::size_t& received) {
  return ReceiveFrameRaw(buffer, size, received) == kFrameOk;
}

int SerialComm::ReceiveFrameWithTimeout(std::uint8_t* buffer, std::size_t size,
                                        std::size_t& received, std::uint32_t timeoutMs) {
  received = 0;
  std::lock_guard lock(m_lock);
  if (!SetReadTimeout(timeoutMs)) return kFrameTimeoutNotSet;
  const int status = ReceiveFrameRaw(buffer, size, received);
  RestoreReadTimeout();
  return status;
}

int SerialComm::ReceiveFrameRaw(std::uint8_t* buffer, std::size_t size, std::size_t& received) {
  received = 0;
  if (size < m_headerLength || m_headerLength == 0) return kFrameTooBig;
  std::size_t total = 0;
  try {
    std::lock_guard lock(m_lock);
    // Reads until `want` bytes are in the buffer; a read that returns nothing ends it short.
    auto readUpTo = [&](std::size_t want) -> int {
      while (total < want) {
        std::size_t got = 0;
        if (!ReadRaw(buffer + total, want - total, got)) return kFrameReadFailed;
        if (got == 0) return kFrameShort;
        total += got;
        if (m_startCheck && buffer[0] != m_startByte) return kFrameBadStart;
      }
      return kFrameOk;
    };
    if (int s = readUpTo(m_headerLength); s != kFrameOk) return s;
    const std::size_t rest =
        static_cast<std::uint8_t>(buffer[m_lengthIndex] + m_lengthAdjustment);
    if (m_headerLength + rest > size) return kFrameTooBig;
    if (int s = readUpTo(m_headerLength + rest); s != kFrameOk) {
      return s == kFrameShort ? kFrameTailShort : s;
    }
  } catch (...) {
    return kFrameException;
  }
  received = total;
  LogTraffic(kReceived, buffer, total);
  return kFrameOk;
}

bool SerialComm::SendBreak(std::uint32_t milliseconds) {
  std::lock_guard lock(m_lock);
  if (!m_handle.SetBreak(true)) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return m_handle.SetBreak(false);
}

bool SerialComm::ParseSerialInitString(const std::string& text, int& port, std::uint32_t& baud,
                                       std::uint8_t& parity, std::uint8_t& dataBits,
                                       std::uint8_t& stopBits) {
  std::string rest;
  if (!SplitInitString(text, port, baud, rest) || rest.size() < 3) return false;
  switch (rest[0]) {
    case 'E': parity = EVENPARITY; break;
    case 'N': parity = NOPARITY; break;
    case 'O': parity = ODDPARITY; break;
    default: return false;
  }
  if (rest[1] < '0' || rest[1] > '9') return false;
  dataBits = static_cast<std::uint8_t>(rest[1] - '0');
  if (rest[2] == '1') {
    stopBits = ONESTOPBIT;
  } else if (rest[2] == '2') {
    stopBits = TWOSTOPBITS;
  } else {
    return false;
  }
  return true;
}

bool SerialComm::ParseSerialInitStringPortBaud(const std::string& text, int& port,
                                               std::uint32_t& baud) {
  std::string rest;
  return SplitInitString(text, port, baud, rest);
}
