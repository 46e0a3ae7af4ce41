// lx::SerialPortHandle: a serial port opened by its Windows name ("\\.\COM3" or "COM3") as the
// terminal device that the registry maps it to, with Windows-shaped settings and read/write
// time-outs in milliseconds. Not locked: one thread at a time, or the caller serialises.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>

// Setting codes as the Windows device-control block has them.
inline constexpr std::uint8_t NOPARITY = 0;
inline constexpr std::uint8_t ODDPARITY = 1;
inline constexpr std::uint8_t EVENPARITY = 2;
inline constexpr std::uint8_t MARKPARITY = 3;
inline constexpr std::uint8_t SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0;
inline constexpr std::uint8_t TWOSTOPBITS = 2;
inline constexpr std::uint8_t DTR_CONTROL_DISABLE = 0;
inline constexpr std::uint8_t DTR_CONTROL_ENABLE = 1;
inline constexpr std::uint8_t RTS_CONTROL_DISABLE = 0;
inline constexpr std::uint8_t RTS_CONTROL_ENABLE = 1;
inline constexpr std::uint8_t RTS_CONTROL_HANDSHAKE = 2;  // hardware flow control (RTS/CTS)
inline constexpr std::uint8_t RTS_CONTROL_TOGGLE = 3;     // RTS raised only while sending

namespace lx {

// The registry key whose REG_SZ values "COM<n>" name the device of each port; a port without a
// value is /dev/ttyS<n-1>.
inline constexpr const char* kSerialPortsKey = "SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG\\SerialPorts";

struct SerialSettings {
  std::uint32_t baudRate = 9600;  // 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200
  std::uint8_t byteSize = 8;      // data bits, 5 to 8
  std::uint8_t parity = NOPARITY;
  std::uint8_t stopBits = ONESTOPBIT;
  bool parityCheck = false;  // received bytes with a parity error are read as 0
  std::uint8_t dtrControl = DTR_CONTROL_ENABLE;
  std::uint8_t rtsControl = RTS_CONTROL_ENABLE;
};

// A read returns when `count` bytes arrived or readTotalMultiplier * count + readTotalConstant
// milliseconds passed, with what arrived by then; both 0: at once, with what had arrived. A
// write gives up after writeTotalMultiplier * count + writeTotalConstant milliseconds; both 0:
// no limit.
struct SerialTimeouts {
  std::uint32_t readTotalMultiplier = 0;
  std::uint32_t readTotalConstant = 0;
  std::uint32_t writeTotalMultiplier = 0;
  std::uint32_t writeTotalConstant = 0;
};

// n of "\\.\COM<n>" or "COM<n>" (any case, n from 1 to 255), or nullopt.
std::optional<int> ParseSerialPortName(std::string_view name);

// The device path of COM<n>: the registry's value for it, else /dev/ttyS<n-1>.
std::string SerialDeviceForPort(int portNumber);

// Puts the line settings (baud, data bits, parity, stop bits, parity check, RTS handshake) into
// a terminal's attributes; false, with the reason, for a setting that cannot be expressed.
bool ToTermios(const SerialSettings& settings, termios& tio, std::string& error);
// Reads those line settings back; the DTR and RTS modes other than handshake are not in them.
void FromTermios(const termios& tio, SerialSettings& settings);

class SerialPortHandle {
 public:
  SerialPortHandle() = default;
  ~SerialPortHandle() { Close(); }
  SerialPortHandle(const SerialPortHandle&) = delete;
  SerialPortHandle& operator=(const SerialPortHandle&) = delete;

  // Opens a port by name (see ParseSerialPortName). Every operation returning false leaves
  // the reason in LastError().
  bool Open(std::string_view portName);
  // Opens a terminal device by path, for this process alone (a second open fails while this one
  // holds it), in raw mode with its line settings kept and all time-outs 0.
  bool OpenDevice(const std::string& devicePath);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& DevicePath() const { return devicePath_; }

  // A device without modem lines (a pseudo-terminal) takes the line settings alone. A device
  // may not support every setting (a pseudo-terminal keeps 8 data bits and no parity);
  // GetSettings reads what the device holds.
  bool SetSettings(const SerialSettings& settings);
  bool GetSettings(SerialSettings& settings);
  void SetTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
  const SerialTimeouts& GetTimeouts() const { return timeouts_; }

  // False only when the device failed; a time-out gives true with fewer bytes.
  bool Read(void* buffer, std::size_t count, std::size_t& received);
  bool Write(const void* data, std::size_t count, std::size_t& written);

  // Modem lines: fail on a device without them (a pseudo-terminal, some USB adapters).
  bool SetDtr(bool on);
  bool SetRts(bool on);
  bool SetBreak(bool on);
  // Discards bytes received but not read, and/or bytes written but not yet sent.
  bool Purge(bool input, bool output);

  const std::string& LastError() const { return lastError_; }

 private:
  bool Fail(std::string text);
  bool FailErrno(const char* what);
  bool SetModemLine(int line, bool on);

  // Read by IsOpen without the owner's lock (a sender asks while its reader reopens the line);
  // every other use is under the owner's lock.
  std::atomic<int> fd_{-1};
  std::string devicePath_;
  SerialTimeouts timeouts_;
  SerialSettings settings_;
  bool modemLines_ = false;  // known after SetSettings; RTS toggling needs them
  std::string lastError_;
};

}  // namespace lx
