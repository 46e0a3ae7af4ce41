/*
 * Collects typed digits into a number, checks it once and remembers a refusal. Each check uses up
 * the entry, so another attempt starts from nothing typed.
 */
#include "PinGate.h"

#include <algorithm>

namespace lx::panel {

namespace {

constexpr std::int64_t kTypedLimit = 100000000;  // the last kMaxDigits digits

}  // namespace

CPinGate::CPinGate(RefusalLog log, Refusal refusal) : m_log(std::move(log)), m_refusal(refusal) {}

CPinGate::CPinGate(const CLx470xPanel& panel, Refusal refusal)
    : CPinGate([&panel](const std::string& text) { panel.Log(llmLxWarnings, text); }, refusal) {}

void CPinGate::Open() {
  ClearTyped();
  m_refused = false;
}

void CPinGate::ClearTyped() {
  m_typed = 0;
  m_digits = 0;
}

void CPinGate::Type(std::int32_t digit) {
  if (digit < 0 || digit > 9) return;
  // The modulo drops the oldest digit: 12345678 followed by 9 becomes 23456789, while the digit
  // count stays at 8.
  m_typed = (m_typed * 10 + digit) % kTypedLimit;
  m_digits = std::min(m_digits + 1, kMaxDigits);
  if (m_refusal == Refusal::kShownUntilNextDigit) m_refused = false;
}

bool CPinGate::Check(std::int32_t systemPin, std::string_view change, std::int64_t otherCode) {
  // The test for 0 keeps an empty entry from matching the default `otherCode` of 0.
  const bool accepted = IsSystemPin(systemPin, m_typed) || (m_typed != 0 && m_typed == otherCode);
  ClearTyped();
  m_refused = !accepted;
  if (!accepted && m_log) {
    m_log("The " + std::string(change) + " was refused: the PIN typed is not the system PIN.");
  }
  return accepted;
}

}  // namespace lx::panel
