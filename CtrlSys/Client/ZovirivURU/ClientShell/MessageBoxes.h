// The modal message boxes of the client programs. User-interface thread only; each returns when
// the operator has closed the box. `owner` may be null.
#pragma once

#include <string>

class QWidget;

namespace lx::client {

enum class BoxIcon { None, Information, Warning, Stop };

// A box with an OK button.
void ShowMessageBox(QWidget* owner, BoxIcon icon, const std::string& caption, const std::string& text);

// A Yes/No box; true for Yes.
bool AskYesNoBox(QWidget* owner, const std::string& caption, const std::string& text);

}  // namespace lx::client
