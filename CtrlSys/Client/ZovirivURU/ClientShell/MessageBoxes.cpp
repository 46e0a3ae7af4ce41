/*
 * Shows modal Qt boxes and returns once the operator has closed them, turning the UTF-8 texts into
 * QString on the way.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

namespace lx::client {

namespace {

QMessageBox::Icon QtIcon(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::None: break;
  }
  // Reached for None, and for a value outside the enumeration.
  return QMessageBox::NoIcon;
}

}  // namespace

void ShowMessageBox(QWidget* owner, BoxIcon icon, const std::string& caption, const std::string& text) {
  QMessageBox box(QtIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, owner);
  box.exec();
}

bool AskYesNoBox(QWidget* owner, const std::string& caption, const std::string& text) {
  // Anything but Yes is false, so closing the box with Escape counts as No.
  return QMessageBox::question(owner, QString::fromStdString(caption), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace lx::client
