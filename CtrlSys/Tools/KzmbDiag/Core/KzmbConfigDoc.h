// The module tool's document: one module reached over one serial line (LXSP) at the fixed
// module address, with no Ethernet transport at all. Every operation answers true only when
// the module answered; a failed exchange is shown through the message sink with the tool's
// name as caption (no reply shows nothing).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "OmniConfig/Core/CardSerialLink.h"
#include "OmniConfig/Core/CommResults.h"

namespace lx::kzmbdiag {

inline constexpr const char* kToolTitle = "KzmbDiag";
inline constexpr std::uint32_t kModuleBaud = 115200;

class KzmbConfigDoc {
 public:
  explicit KzmbConfigDoc(lx::omniconfig::IMessageSink& sink) : m_sink(sink) {}

  // Opens the module's line (a COM port's device or a pseudo-terminal) at 115200 baud.
  bool OpenSerial(const std::string& path);
  // Reads `count` 32-bit words from `start` and appends them to `values`; nothing is
  // appended when the read fails.
  bool ReadMemory(std::uint32_t start, std::size_t count, std::vector<std::uint32_t>& values,
                  std::uint32_t timeoutMs);
  bool WriteMemory(std::uint32_t start, std::span<const std::uint32_t> values,
                   std::uint32_t timeoutMs);

 private:
  bool Report(int status);

  lx::omniconfig::IMessageSink& m_sink;
  lx::omniconfig::CardSerialLink m_serial;
};

}  // namespace lx::kzmbdiag
