// The Configuration window's commands, free of any GUI: Read All gathers the module's software
// lines and the address and mask of its 10/100BaseT port; Write All sets that port's address
// and mask after the operator agreed, reads them back and only then offers the reset.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "KzmbDiag/Core/KzmbConfigDoc.h"

namespace lx::kzmbdiag {

using AddressBytes = std::array<std::uint8_t, 4>;

struct ModuleReadout {
  std::vector<std::string> versionLines;
  AddressBytes address{};  // 0.0.0.0 unless the module reported its port 0
  AddressBytes mask{};
};

// "10.0.0.5".
std::string DottedText(const AddressBytes& bytes);

class ModuleConfiguration {
 public:
  // `settle` is how long the module is given to take new settings before they are read back.
  explicit ModuleConfiguration(KzmbConfigDoc& doc,
                               std::chrono::milliseconds settle = std::chrono::milliseconds(5000))
      : m_doc(doc), m_settle(settle) {}

  // Whatever could be read; each failed read is reported with its own message.
  ModuleReadout ReadAll(bool withDescriptions);
  // True when the module reports the address and mask written on its port 0.
  bool WriteAll(const AddressBytes& address, const AddressBytes& mask);

 private:
  void Show(const std::string& text);

  KzmbConfigDoc& m_doc;
  std::chrono::milliseconds m_settle;
};

}  // namespace lx::kzmbdiag
