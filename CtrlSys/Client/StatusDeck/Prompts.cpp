#include "Prompts.h"

#include <QMessageBox>

namespace lx::statusdeck {

void MessageBoxPrompts::Tell(QWidget* owner, Icon icon, const std::string& caption, const std::string& text) {
  const QMessageBox::Icon shown = icon == Icon::Stop      ? QMessageBox::Critical
                                  : icon == Icon::Warning ? QMessageBox::Warning
                                                          : QMessageBox::NoIcon;
  QMessageBox box(shown, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, owner);
  box.exec();
}

bool MessageBoxPrompts::AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) {
  return QMessageBox::question(owner, QString::fromStdString(caption), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lx::statusdeck
