// CArdoPIN: the system PIN that protects the panels' set-up pages, kept scrambled in a 12-byte
// file: eight code bytes (one per nibble of PIN + tick, most significant first, each the nibble's
// position row * 16 + column in a fixed 4 x 4 table) and the tick, little-endian. The file is
// written owner-only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class CArdoPIN {
 public:
  // "ArdoPin.dat" in the installation's data folder.
  static std::string DefaultPath();
  // The PIN used when the file cannot be read: the REG_DWORD setting "PanelDefaultPIN", else 1234.
  static std::uint32_t DefaultPIN();

  explicit CArdoPIN(std::string path) : m_path(std::move(path)) {}

  // True only when all 12 bytes were read.
  bool ReadPinFile();
  std::uint32_t GetPIN() const { return m_value - m_tick; }
  // Encodes `pin` with the current tick and writes the file.
  bool SetPIN(std::uint32_t pin);
  bool WritePinFile();

 private:
  std::string m_path;
  std::uint32_t m_tick = 0;
  std::uint32_t m_value = 0;
  std::array<std::uint8_t, 8> m_code{};
};
