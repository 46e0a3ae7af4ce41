// The Configuration window's commands, free of any GUI: Read All gathers the module's software
// lines and the address and mask of its 10/100BaseT port; Write All sets that port's address
// and mask and, once the module has had its time, offers the reset that makes it take them (a
// module applies new settings at its restart, so reading them back before it would tell
// nothing).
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
  // `settle` is how long the module is given to store new settings before the reset question.
  explicit ModuleConfiguration(KzmbConfigDoc& doc,
                               std::chrono::milliseconds settle = std::chrono::milliseconds(5000))
      : m_doc(doc), m_settle(settle) {}

  // Whatever could be read; each failed read is reported with its own message.
  ModuleReadout ReadAll(bool withDescriptions);
  // True when the module acknowledged the address and mask for its port 0.
  bool WriteAll(const AddressBytes& address, const AddressBytes& mask);

 private:
  void Show(const std::string& text);

  KzmbConfigDoc& m_doc;
  std::chrono::milliseconds m_settle;
};

}  // namespace lx::kzmbdiag
