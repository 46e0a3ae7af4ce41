/*
 * Turns PIN + tick into eight table positions, and gets the sum back by looking the positions up.
 * SetPIN fills tick, value and code bytes, then has WritePinFile write the members as they stand;
 * ReadPinFile refills the same members, and GetPIN takes their difference. Reader and writer must
 * agree on the byte order.
 */
#include "ArdoPin.h"

#include <fcntl.h>
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Core/SystemPath.h"

namespace {

constexpr std::uint32_t kBuiltInDefaultPin = 1234;
constexpr std::size_t kFileBytes = 12;

// The nibble values in table order: position row * 4 + column holds the value.
constexpr std::array<std::uint8_t, 16> kTable = {0x9, 0x4, 0xE, 0x1, 0x7, 0xC, 0x0, 0xB,
                                                  0x3, 0xF, 0x6, 0x8, 0xD, 0x2, 0xA, 0x5};

std::uint8_t CodeOf(std::uint8_t nibble) {
  // kTable holds each nibble value once, so one position matches: 8 sits at index 11, row 2 and
  // column 3, and becomes 0x23.
  for (std::uint8_t i = 0; i < kTable.size(); ++i) {
    if (kTable[i] == nibble) return static_cast<std::uint8_t>((i / 4) * 16 + i % 4);
  }
  return 0;
}

// A byte whose row or column lies outside 0 to 3 decodes as its position modulo the table.
std::uint8_t NibbleOf(std::uint8_t code) { return kTable[((code >> 4) & 3) * 4 + (code & 3)]; }

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string CArdoPIN::DefaultPath() { return GetSystemPath(kLxPathData, IsPredecessorProduct()) + "ArdoPin.dat"; }

std::uint32_t CArdoPIN::DefaultPIN() {
  return lx::RegistryKey::Open(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey, KEY_READ)
      .ReadDword("PanelDefaultPIN")
      .value_or(kBuiltInDefaultPin);
}

bool CArdoPIN::ReadPinFile() {
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<std::uint8_t, kFileBytes> bytes{};
  const bool read = ReadAll(fd, bytes.data(), bytes.size());
  ::close(fd);
  // A short file is refused before any member changes.
  if (!read) return false;
  std::copy_n(bytes.begin(), m_code.size(), m_code.begin());
  m_tick = std::uint32_t{bytes[8]} | (std::uint32_t{bytes[9]} << 8) | (std::uint32_t{bytes[10]} << 16) |
           (std::uint32_t{bytes[11]} << 24);
  m_value = 0;
  for (std::size_t i = 0; i < m_code.size(); ++i) {
    m_value += NibbleOf(m_code[i]);
    // No shift follows the last nibble: seven shifts bring the first one to the top four bits.
    if (i + 1 < m_code.size()) m_value <<= 4;
  }
  return true;
}

bool CArdoPIN::SetPIN(std::uint32_t pin) {
  m_tick = ::GetTickCount();
  // The sum may wrap at 32 bits; GetPIN's subtraction wraps back. PIN 1234 at tick 1000 gives
  // 2234, 0x8BA, whose last three codes are 0x23, 0x13 and 0x32.
  m_value = pin + m_tick;
  for (std::size_t i = 0; i < m_code.size(); ++i) {
    m_code[i] = CodeOf(static_cast<std::uint8_t>((m_value >> (28 - 4 * i)) & 0xF));
  }
  return WritePinFile();
}

bool CArdoPIN::WritePinFile() {
  const int fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  std::array<std::uint8_t, kFileBytes> bytes{};
  std::copy(m_code.begin(), m_code.end(), bytes.begin());
  for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<std::uint8_t>(m_tick >> (8 * i));
  // An existing file keeps its mode through O_TRUNC: make it owner-only too.
  const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                  ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close stands first so that it runs even when the write failed.
  return ::close(fd) == 0 && ok;
}
