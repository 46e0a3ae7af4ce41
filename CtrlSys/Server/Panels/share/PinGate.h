// CPinGate: the system PIN a panel asks for before a change only those who know it may make
// (the panel renumbered, force release). It keeps what is typed on the panel's PIN page, checks
// it and says whether the last check was refused; what the page shows and where a refusal leads
// stay the model's. A PIN of 0 is never accepted, also when the system PIN is 0, and the PIN
// itself is never logged or shown (only a star per digit typed).
// Not locked: its model calls it under the panel lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "PanelObject.h"

namespace lx::panel {

class CPinGate {
 public:
  // Where the line of a refused check goes.
  using RefusalLog = std::function<void(const std::string&)>;
  // Whether a refusal stays shown while the next attempt is typed or ends at its first digit.
  enum class Refusal { kShownUntilLeft, kShownUntilNextDigit };
  // The last kMaxDigits digits typed make the PIN.
  static constexpr std::int32_t kMaxDigits = 8;

  explicit CPinGate(RefusalLog log, Refusal refusal = Refusal::kShownUntilLeft);
  // A gate whose refusals go to `panel`'s log as warnings.
  explicit CPinGate(const CLx470xPanel& panel, Refusal refusal = Refusal::kShownUntilLeft);

  // A fresh entry: nothing typed, no refusal shown.
  void Open();
  // Nothing typed; a refusal stays shown.
  void ClearTyped();
  // A digit 0 to 9 typed; any other value is ignored.
  void Type(std::int32_t digit);
  // The PIN typed so far, as a number (leading zeros are no digits of it).
  std::int64_t Typed() const { return m_typed; }
  // The digits typed so far, at most kMaxDigits.
  std::int32_t DigitsTyped() const { return m_digits; }
  // The decimal digits of Typed(), 0 while it is 0: what the pages count that show the typed
  // number's length rather than the keys pressed.
  std::int32_t NumberDigits() const { return m_typed == 0 ? 0 : static_cast<std::int32_t>(std::to_string(m_typed).size()); }
  // A star per digit typed.
  std::string Stars() const { return std::string(static_cast<std::size_t>(m_digits), '*'); }
  bool Refused() const { return m_refused; }
  // Checks the typed PIN against the system PIN (and `otherCode`, when it is not 0) and clears
  // it: true when it is one of them; otherwise the refusal is shown and logged as "The
  // <change> was refused: ...".
  bool Check(std::int32_t systemPin, std::string_view change, std::int64_t otherCode = 0);

 private:
  RefusalLog m_log;
  Refusal m_refusal;
  std::int64_t m_typed = 0;
  std::int32_t m_digits = 0;
  bool m_refused = false;
};

}  // namespace lx::panel
