/*
 * Forwards both prompts unchanged to the client programs' shared message boxes, so that callers
 * depend on the Prompts interface alone.
 */
#include "Prompts.h"

namespace lx::statusdeck {

void MessageBoxPrompts::Tell(QWidget* owner, Icon icon, const std::string& caption, const std::string& text) {
  lx::client::ShowMessageBox(owner, icon, caption, text);
}

bool MessageBoxPrompts::AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) {
  return lx::client::AskYesNoBox(owner, caption, text);
}

}  // namespace lx::statusdeck
