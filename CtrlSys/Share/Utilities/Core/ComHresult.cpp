/*
 * Looks up the system's text for an HRESULT, with a fixed text for values that have no known name,
 * and copies it into strings or caller buffers.
 */
#include "Utilities/Core/ComHresult.h"

#include <cstring>

namespace lx {

bool GetSystemErrorText(HRESULT hr, std::string& text) {
  if (GetHResultName(hr) == nullptr) {
    text = "Unknown Error";
    return false;
  }
  text = GetHResultText(hr);
  return true;
}

}  // namespace lx

void CComHresult::LogIfFailedW(const std::string&, int) {}

void CComHresult::GetErrorText(char* buffer, std::size_t size) const {
  if (buffer == nullptr || size == 0) return;
  const std::string text = GetErrorText();
  // Leaves room for the terminator: with size 8, "Unknown Error" becomes "Unknown".
  const std::size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

std::string CComHresult::GetErrorText() const {
  std::string text;
  lx::GetSystemErrorText(m_hr, text);
  return text;
}
