// The operator's warnings as the library shows them: a modal warning box with an OK button and
// no owner window in a program with a Qt application (the operator client); logged otherwise.
#pragma once

#include <string>

namespace lx::kc5300 {

// Logs the warning, and shows it when the process has a QApplication; returns when it is closed.
void ShowWarningBox(const std::string& caption, const std::string& text);

}  // namespace lx::kc5300
