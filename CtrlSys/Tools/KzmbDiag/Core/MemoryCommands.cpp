/*
 * Carries each request through a fixed order: the location is parsed first, then the value, count
 * or grid, and only when these pass does the document exchange words with the module. The parsers
 * of MemoryValues return a refusal text instead of showing it, so showing it is done here. Results
 * come back as an empty optional or false, which lets the caller leave its window unchanged.
 */
#include "KzmbDiag/Core/MemoryCommands.h"

namespace lx::kzmbdiag {

namespace {
constexpr std::uint32_t kMemoryTimeoutMs = 5000;
constexpr const char* kReadFailed = "Unable to read the memory location.";
}  // namespace

void MemoryCommands::Show(const std::string& text) {
  m_doc.Messages().Show(kToolTitle, text, lx::omniconfig::MessageIcon::kExclamation);
}

// Shows the refusal itself, so callers just return when nothing comes back.
std::optional<std::uint32_t> MemoryCommands::Address(const std::string& text) {
  std::string error;
  const std::optional<std::uint32_t> address = ParseMemoryAddress(text, error);
  if (!address) Show(error);
  return address;
}

std::optional<std::string> MemoryCommands::ReadOne(const std::string& location,
                                                   bool hexadecimal) {
  const std::optional<std::uint32_t> address = Address(location);
  if (!address) return std::nullopt;
  std::vector<std::uint32_t> values;
  // The document shows nothing when the module stays silent, so this message is then the only sign
  // of the failure.
  if (!m_doc.ReadMemory(*address, 1, values, kMemoryTimeoutMs) || values.empty()) {
    Show(kReadFailed);
    return std::nullopt;
  }
  return MemoryValueText(values.front(), hexadecimal);
}

bool MemoryCommands::WriteOne(const std::string& location, const std::string& value,
                              bool hexadecimal) {
  const std::optional<std::uint32_t> address = Address(location);
  if (!address) return false;
  std::string error;
  const std::optional<std::uint32_t> word = ParseMemoryValue(value, hexadecimal, error);
  if (!word) {
    Show(error);
    return false;
  }
  // The span views the single word inside the optional, which lives until the call returns.
  if (!m_doc.WriteMemory(*address, {&*word, 1}, kMemoryTimeoutMs)) {
    Show("Unable to write the memory location.");
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint32_t>> MemoryCommands::ReadRange(
    const std::string& start, const std::string& wordCount) {
  const std::optional<std::uint32_t> address = Address(start);
  if (!address) return std::nullopt;
  std::string error;
  const std::optional<std::size_t> count = ParseWordCount(wordCount, error);
  if (!count) {
    Show(error);
    return std::nullopt;
  }
  std::vector<std::uint32_t> values;
  // A count of 0 skips the module and gives an empty list, which differs from the empty optional
  // of a failure. A read that brought fewer words than asked for counts as failed.
  if (*count > 0 && (!m_doc.ReadMemory(*address, *count, values, kMemoryTimeoutMs) ||
                     values.size() < *count)) {
    Show(kReadFailed);
    return std::nullopt;
  }
  return values;
}

bool MemoryCommands::WriteRange(const std::string& start, const GridRows& rows,
                                bool hexadecimal) {
  const std::optional<std::uint32_t> address = Address(start);
  if (!address) return false;
  std::string error;
  const std::optional<std::vector<std::uint32_t>> values = CollectGrid(rows, hexadecimal, error);
  if (!values) {
    Show(error);
    return false;
  }
  // This is the one refusal without a message: false here means there was nothing to send.
  if (values->empty()) return false;
  if (!m_doc.WriteMemory(*address, *values, kMemoryTimeoutMs)) {
    Show("Unable to write the memory locations.");
    return false;
  }
  return true;
}

}  // namespace lx::kzmbdiag
