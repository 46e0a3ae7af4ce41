// The Memory Read/Write window's module commands, free of any GUI: they take the texts the
// operator typed, check them, talk to the module through the document and show every failure
// with the tool's caption. Nothing is sent when a text is refused.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "KzmbDiag/Core/KzmbConfigDoc.h"
#include "KzmbDiag/Core/MemoryValues.h"

namespace lx::kzmbdiag {

class MemoryCommands {
 public:
  explicit MemoryCommands(KzmbConfigDoc& doc) : m_doc(doc) {}

  // The text of the word at the location, or nothing when refused or unread.
  std::optional<std::string> ReadOne(const std::string& location, bool hexadecimal);
  bool WriteOne(const std::string& location, const std::string& value, bool hexadecimal);
  // Exactly the number of words asked for, or nothing.
  std::optional<std::vector<std::uint32_t>> ReadRange(const std::string& start,
                                                      const std::string& wordCount);
  // Writes the grid's values to consecutive words from the start; a grid without values sends
  // nothing and answers false.
  bool WriteRange(const std::string& start, const GridRows& rows, bool hexadecimal);

 private:
  std::optional<std::uint32_t> Address(const std::string& text);
  void Show(const std::string& text);

  KzmbConfigDoc& m_doc;
};

}  // namespace lx::kzmbdiag
