/*
 * Logs each warning first, so that it is recorded even where no QApplication exists and the modal
 * box is skipped.
 */
#include "WarningBox.h"

#include <QApplication>

#include "ClientLog.h"
#include "MessageBoxes.h"

namespace lx::kc5300 {

void ShowWarningBox(const std::string& caption, const std::string& text) {
  LogWarning(caption, text);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  lx::client::ShowMessageBox(nullptr, lx::client::BoxIcon::Warning, caption, text);
}

}  // namespace lx::kc5300
