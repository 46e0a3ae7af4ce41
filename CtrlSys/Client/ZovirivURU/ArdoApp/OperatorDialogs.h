// The message boxes through which ArdoApp tells the operator what happened and asks what to do.
// They go through one replaceable presenter, so that a test can read and answer them instead of
// a modal box waiting for a click. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include "MessageBoxes.h"

class QWidget;

namespace lx::ardo {

using BoxIcon = lx::client::BoxIcon;

struct OperatorDialogs {
  // A box with an OK button; returns when it is closed.
  std::function<void(QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon)> inform;
  // A Yes/No box; true for Yes.
  std::function<bool(QWidget* owner, const std::string& caption, const std::string& text)> askYesNo;
};

// Modal Qt message boxes.
OperatorDialogs MessageBoxDialogs();

// The presenter in use (the message boxes until one is set); returns the previous one.
OperatorDialogs SetOperatorDialogs(OperatorDialogs dialogs);

void Inform(QWidget* owner, const std::string& caption, const std::string& text, BoxIcon icon = BoxIcon::None);
bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text);

}  // namespace lx::ardo
