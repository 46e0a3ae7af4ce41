/*
 * Turns a Windows port name into a terminal device path, opens that device locked and in raw mode,
 * and moves bytes through it under total time-outs. Open parses the name, looks the device up in
 * the registry and hands the path to OpenDevice; ToTermios and FromTermios translate settings
 * between the two forms. The descriptor is non-blocking, so Read and Write do their waiting in
 * poll, against one deadline per call. Failures go through Fail, which stores the text for
 * LastError and returns false. SetSettings also finds out whether the device has modem lines,
 * which Write must know before it toggles RTS.
 */
#include "Platform/Serial/SerialPort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "Platform/Registry/RegistryKey.h"

namespace lx {

namespace {

using Clock = std::chrono::steady_clock;

struct BaudRate {
  std::uint32_t rate;
  speed_t speed;
};

// Searched by rate in ToTermios and by speed code in FromTermios, so one row serves both
// directions.
constexpr BaudRate kBaudRates[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

// Indexed by data bits minus 5, so the order matters: 7 data bits take entry 2, CS7. FromTermios
// turns the position back into the number.
constexpr tcflag_t kDataBits[] = {CS5, CS6, CS7, CS8};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Milliseconds left until the deadline, rounded up so that a wait never ends early.
int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap of 2^30 ms, about 12 days, keeps the value within the int that poll takes. Read and
  // Write ask again after a wait, so a later deadline still holds.
  return static_cast<int>(std::min<decltype(ms)>(ms, 1 << 30));
}

// When a read or write of `count` bytes must end.
Clock::time_point DeadlineFor(std::uint32_t multiplier, std::uint32_t constant, std::size_t count) {
  // Widened before multiplying, since the product can exceed 32 bits. Multiplier 5, constant 20
  // and 16 bytes give 100 ms.
  const std::uint64_t ms = static_cast<std::uint64_t>(multiplier) * count + constant;
  // The cap of 2^40 ms, about 35 years, keeps the sum within the range of a clock that counts
  // 64-bit nanoseconds.
  return Clock::now() + std::chrono::milliseconds(std::min<std::uint64_t>(ms, 1ull << 40));
}

}  // namespace

std::optional<int> ParseSerialPortName(std::string_view name) {
  if (name.starts_with("\\\\.\\")) name.remove_prefix(4);
  // Three letters and one to three digits: stoi below sees 999 at most and cannot overflow, and
  // digits[0] exists.
  if (name.size() < 4 || name.size() > 6 || !EqualsIgnoringCase(name.substr(0, 3), "COM")) return std::nullopt;
  const std::string_view digits = name.substr(3);
  // Refusing a leading zero rules out both COM0 and COM01.
  if (digits[0] == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(digits));
  if (number > 255) return std::nullopt;
  return number;
}

std::string SerialDeviceForPort(int portNumber) {
  const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, kSerialPortsKey);
  if (key) {
    // An empty value counts as none, so the port falls back to its default path, as it does when
    // the key cannot be opened.
    if (auto device = key.ReadString("COM" + std::to_string(portNumber)); device && !device->empty()) return *device;
  }
  return "/dev/ttyS" + std::to_string(portNumber - 1);
}

bool SerialPortHandle::Fail(std::string text) {
  lastError_ = std::move(text);
  return false;
}

bool SerialPortHandle::FailErrno(const char* what) {
  // Saved first, because building the message may itself change errno.
  const int error = errno;
  return Fail(std::string(what) + " " + devicePath_ + ": " + std::strerror(error));
}

bool SerialPortHandle::Open(std::string_view portName) {
  const std::optional<int> number = ParseSerialPortName(portName);
  if (!number) {
    Close();
    return Fail("\"" + std::string(portName) + "\" is not a serial port name (\\\\.\\COM<n> or COM<n>, n from 1 to 255)");
  }
  if (OpenDevice(SerialDeviceForPort(*number))) return true;
  // OpenDevice has left its reason in lastError_; the port is put in front, as in "COM10:
  // /dev/null is not a terminal device".
  return Fail("COM" + std::to_string(*number) + ": " + lastError_);
}

bool SerialPortHandle::OpenDevice(const std::string& devicePath) {
  Close();
  devicePath_ = devicePath;
  // O_NOCTTY keeps the line from becoming the controlling terminal, O_NONBLOCK keeps the open from
  // waiting for a carrier, and O_CLOEXEC keeps a program started by exec from inheriting the
  // descriptor and, with it, the lock.
  fd_ = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return FailErrno("cannot open");
  termios tio{};
  if (!isatty(fd_)) {
    Close();
    return Fail(devicePath + " is not a terminal device");
  }
  // flock belongs to the open file, so a second handle in this same process is refused too. It
  // binds other programs only if they also use flock.
  if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const bool inUse = errno == EWOULDBLOCK;
    // The reason is recorded before Close, which could overwrite errno.
    FailErrno("cannot lock");
    Close();
    if (inUse) lastError_ = devicePath + " is in use by another program";
    return false;
  }
  if (tcgetattr(fd_, &tio) != 0) {
    FailErrno("cannot read the settings of");
    Close();
    return false;
  }
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // With both 0, a read returns at once with whatever is there; the waiting is left to poll in
  // Read.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) {
    FailErrno("cannot set raw mode on");
    Close();
    return false;
  }
  // A reopened handle does not inherit time-outs. With modemLines_ false, Write leaves RTS alone
  // until SetSettings has probed the device, even if settings_ still says toggle.
  timeouts_ = {};
  modemLines_ = false;
  GetSettings(settings_);
  return true;
}

void SerialPortHandle::Close() {
  // Swapping in -1 before closing makes IsOpen false first and a repeated Close harmless.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) close(fd);
}

bool ToTermios(const SerialSettings& s, termios& tio, std::string& error) {
  const auto baud = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                 [&s](const BaudRate& b) { return b.rate == s.baudRate; });
  // The checks run before tio is touched, so a refused setting leaves the caller's attributes
  // unchanged. The first bad setting gives the error text.
  if (baud == std::end(kBaudRates)) {
    error = "baud rate " + std::to_string(s.baudRate) + " is not supported (1200 to 115200)";
  } else if (s.byteSize < 5 || s.byteSize > 8) {
    error = std::to_string(s.byteSize) + " data bits are not supported (5 to 8)";
  } else if (s.parity > SPACEPARITY) {
    error = "parity code " + std::to_string(s.parity) + " is not known";
  } else if (s.stopBits != ONESTOPBIT && s.stopBits != TWOSTOPBITS) {
    error = "stop bits code " + std::to_string(s.stopBits) + " is not supported (one or two)";
  } else if (s.dtrControl > DTR_CONTROL_ENABLE) {
    error = "DTR control " + std::to_string(s.dtrControl) + " is not supported";
  } else if (s.rtsControl > RTS_CONTROL_TOGGLE) {
    error = "RTS control " + std::to_string(s.rtsControl) + " is not known";
  } else {
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= kDataBits[s.byteSize - 5] | CLOCAL | CREAD;
    if (s.parity != NOPARITY) tio.c_cflag |= PARENB;
    if (s.parity == ODDPARITY || s.parity == MARKPARITY) tio.c_cflag |= PARODD;
    // CMSPAR makes the parity bit constant: with PARODD it is 1 (mark), without it 0 (space).
    if (s.parity == MARKPARITY || s.parity == SPACEPARITY) tio.c_cflag |= CMSPAR;
    if (s.stopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
    if (s.rtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
    // With INPCK set and both IGNPAR and PARMRK clear, a byte with a parity error arrives as 0;
    // PARMRK would add marker bytes and ISTRIP would cut off the eighth bit.
    tio.c_iflag &= ~(INPCK | IGNPAR | PARMRK | ISTRIP);
    if (s.parityCheck) tio.c_iflag |= INPCK;
    cfsetispeed(&tio, baud->speed);
    cfsetospeed(&tio, baud->speed);
    return true;
  }
  return false;
}

void FromTermios(const termios& tio, SerialSettings& s) {
  const speed_t speed = cfgetospeed(&tio);
  const auto baud = std::find_if(std::begin(kBaudRates), std::end(kBaudRates),
                                 [speed](const BaudRate& b) { return b.speed == speed; });
  // A speed outside the table reads as 0, which ToTermios refuses.
  s.baudRate = baud == std::end(kBaudRates) ? 0 : baud->rate;
  s.byteSize = static_cast<std::uint8_t>(5 + (std::find(std::begin(kDataBits), std::end(kDataBits), tio.c_cflag & CSIZE) - std::begin(kDataBits)));
  if (!(tio.c_cflag & PARENB)) {
    s.parity = NOPARITY;
  } else if (tio.c_cflag & CMSPAR) {
    s.parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  } else {
    s.parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  }
  s.stopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  s.parityCheck = (tio.c_iflag & INPCK) != 0;
  if (tio.c_cflag & CRTSCTS) {
    // The flag decides for handshake alone. Without it, disable, enable and toggle stay as the
    // caller had them, and a stale handshake becomes enable.
    s.rtsControl = RTS_CONTROL_HANDSHAKE;
  } else if (s.rtsControl == RTS_CONTROL_HANDSHAKE) {
    s.rtsControl = RTS_CONTROL_ENABLE;
  }
}

bool SerialPortHandle::SetSettings(const SerialSettings& s) {
  if (!IsOpen()) return Fail("the port is not open");
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return FailErrno("cannot read the settings of");
  if (std::string error; !ToTermios(s, tio, error)) return Fail(std::move(error));
  if (tcsetattr(fd_, TCSANOW, &tio) != 0) return FailErrno("cannot apply the settings to");
  settings_ = s;

  int lines = 0;
  modemLines_ = ioctl(fd_, TIOCMGET, &lines) == 0;
  // ENOTTY or EINVAL means the device has no modem lines, which counts as success: the line
  // settings are already applied. Other errors fail.
  if (!modemLines_) return errno == ENOTTY || errno == EINVAL || FailErrno("cannot read the modem lines of");
  if (!SetModemLine(TIOCM_DTR, s.dtrControl == DTR_CONTROL_ENABLE)) return false;
  // Under handshake the driver moves RTS, so it is left alone. Toggle lowers it here, ready for
  // Write to raise.
  if (s.rtsControl != RTS_CONTROL_HANDSHAKE && !SetModemLine(TIOCM_RTS, s.rtsControl == RTS_CONTROL_ENABLE)) return false;
  return true;
}

bool SerialPortHandle::GetSettings(SerialSettings& s) {
  if (!IsOpen()) return Fail("the port is not open");
  termios tio{};
  if (tcgetattr(fd_, &tio) != 0) return FailErrno("cannot read the settings of");
  // The device does not report these two modes, so they come from the last settings applied;
  // FromTermios then corrects RTS for handshake.
  s.dtrControl = settings_.dtrControl;
  s.rtsControl = settings_.rtsControl;
  FromTermios(tio, s);
  return true;
}

bool SerialPortHandle::Read(void* buffer, std::size_t count, std::size_t& received) {
  received = 0;
  if (!IsOpen()) return Fail("the port is not open");
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  const bool wait = timeouts_.readTotalMultiplier != 0 || timeouts_.readTotalConstant != 0;
  // Fixed once for the whole call, so bytes that trickle in do not extend the wait.
  const Clock::time_point deadline = DeadlineFor(timeouts_.readTotalMultiplier, timeouts_.readTotalConstant, count);
  bool hungUp = false;
  while (received < count) {
    const ssize_t n = read(fd_, bytes + received, count - received);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return FailErrno("cannot read from");
    // Nothing is waiting. A hang-up keeps the device "readable" with nothing to read.
    if (hungUp) return Fail(devicePath_ + " hung up");
    // Checked after a read attempt, so bytes that have already arrived are taken even when no time
    // is left.
    const int ms = MillisecondsUntil(deadline);
    if (!wait || ms == 0) break;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, ms);
    if (ready < 0 && errno != EINTR) return FailErrno("cannot wait for");
    // Not a failure yet: the loop reads again to collect bytes left in the queue, and fails once a
    // read finds none.
    hungUp = ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }
  return true;
}

bool SerialPortHandle::Write(const void* data, std::size_t count, std::size_t& written) {
  written = 0;
  if (!IsOpen()) return Fail("the port is not open");
  if (data == nullptr) return Fail("no data to write");
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const bool limited = timeouts_.writeTotalMultiplier != 0 || timeouts_.writeTotalConstant != 0;
  const Clock::time_point deadline = DeadlineFor(timeouts_.writeTotalMultiplier, timeouts_.writeTotalConstant, count);
  // A failure to raise RTS does not stop the write; it only means that RTS is not lowered
  // afterwards.
  const bool toggleRts = settings_.rtsControl == RTS_CONTROL_TOGGLE && modemLines_ && SetModemLine(TIOCM_RTS, true);
  bool ok = true;
  while (written < count) {
    const ssize_t n = write(fd_, bytes + written, count - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      ok = FailErrno("cannot write to");
      break;
    }
    // -1 makes poll wait without limit.
    const int ms = limited ? MillisecondsUntil(deadline) : -1;
    if (ms == 0) break;
    pollfd p{fd_, POLLOUT, 0};
    if (poll(&p, 1, ms) < 0 && errno != EINTR) {
      ok = FailErrno("cannot wait for");
      break;
    }
  }
  if (toggleRts) {
    // RTS must stay up until the last byte has left the device; write returns once the bytes are
    // queued.
    tcdrain(fd_);
    SetModemLine(TIOCM_RTS, false);
  }
  return ok;
}

bool SerialPortHandle::SetModemLine(int line, bool on) {
  if (!IsOpen()) return Fail("the port is not open");
  // TIOCMBIS and TIOCMBIC change just the line given and leave the others as they are.
  if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) return FailErrno("cannot set a modem line of");
  return true;
}

bool SerialPortHandle::SetDtr(bool on) { return SetModemLine(TIOCM_DTR, on); }

bool SerialPortHandle::SetRts(bool on) { return SetModemLine(TIOCM_RTS, on); }

bool SerialPortHandle::SetBreak(bool on) {
  if (!IsOpen()) return Fail("the port is not open");
  if (ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) != 0) return FailErrno("cannot change the break state of");
  return true;
}

bool SerialPortHandle::Purge(bool input, bool output) {
  if (!IsOpen()) return Fail("the port is not open");
  if (!input && !output) return true;
  if (tcflush(fd_, input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH) != 0) return FailErrno("cannot purge");
  return true;
}

}  // namespace lx
