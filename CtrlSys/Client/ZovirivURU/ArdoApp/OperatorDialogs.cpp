/*
 * Routes every box through one shared pair of functions, which a caller can swap.
 */
#include "OperatorDialogs.h"

#include <utility>

namespace lx::ardo {

namespace {

OperatorDialogs& Current() {
  // Built on first use, so a presenter can be set before any box was shown.
  static OperatorDialogs dialogs = MessageBoxDialogs();
  return dialogs;
}

}  // namespace

OperatorDialogs MessageBoxDialogs() {
  return {[](QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon) {
            lx::client::ShowMessageBox(owner, icon, caption, text);
          },
          lx::client::AskYesNoBox};
}

// The returned presenter lets the caller restore it later. Both functions must be filled, since
// calling an empty std::function throws.
OperatorDialogs SetOperatorDialogs(OperatorDialogs dialogs) { return std::exchange(Current(), std::move(dialogs)); }

void Inform(QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon) {
  Current().inform(owner, caption, text, icon);
}

bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) {
  return Current().askYesNo(owner, caption, text);
}

}  // namespace lx::ardo
